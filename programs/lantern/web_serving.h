// What the study window's host needs to serve its pages: the web/ folder,
// the copies of stored objects at the server's addresses, the state file
// written off the user-interface thread, the page the browser is started on,
// and which files of the home and of the copy's private folder are served.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "document/file_object_store.h"
#include "document/store_media_copies.h"
#include "platform/files.h"
#include "platform/web/browser_start.h"
#include "platform/web/web_server.h"

namespace lantern {

// One line of the state file: tabs and line ends would split it.
std::string OneLine(std::string text);
// The file as named or, when it is missing, the file below the home whose
// names differ from it only in case.
std::string ExistingPath(const std::string& path, const std::string& home);
// Of the home only the help files are served.
bool ServedFromHome(const std::filesystem::path& relative);
// Of the copy's private folder, all but its lock and the page that starts the browser.
bool ServedFromPrivateFolder(const std::filesystem::path& relative);

// The copies of stored objects that the shell's pages show, served by the
// shell's server while the shell runs.
class ServedMediaCopies {
 public:
  ServedMediaCopies(const std::string& home, const web::WebServer& server)
      : copies_(TheFileObjectStore(), home,
                [home, &server](const std::string& path) {
                  return server.UrlFor(ExistingPath(path, home)).value_or(path);
                }),
        previous_(SetMediaCopies(&copies_)) {}
  ~ServedMediaCopies() { SetMediaCopies(previous_); }
  ServedMediaCopies(const ServedMediaCopies&) = delete;
  ServedMediaCopies& operator=(const ServedMediaCopies&) = delete;

 private:
  StoreMediaCopies copies_;
  MediaCopies* previous_;
};

// Writes the shell's state file on a thread of its own. WriteAtomic syncs
// the file to disk, which takes milliseconds (tens on a busy disk) that the
// user-interface thread must not spend between a card command and its
// answer. Only the newest state is written; the last one before the end.
class StateFileWriter {
 public:
  explicit StateFileWriter(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
  ~StateFileWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  StateFileWriter(const StateFileWriter&) = delete;
  StateFileWriter& operator=(const StateFileWriter&) = delete;

  void Write(std::string state) {
    {
      std::lock_guard lock(mutex_);
      pending_ = std::move(state);
    }
    changed_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (!pending_) return;
      std::string state = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      if (!TheFiles().WriteAtomic(path_, state)) {
        std::fprintf(stderr, "lantern: the shell's state file cannot be written\n");
      }
      lock.lock();
    }
  }

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> pending_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is there
};


}  // namespace lantern
