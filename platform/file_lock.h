// FileLock: the advisory lock that every writer of a shared file (a chapter, a
// store, a settings file, a progress file) holds for its whole
// read-modify-write, so that two programs, or the program and lantern-tool,
// never interleave their changes.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLK) on a small
// companion file in the same folder, ".NAME.lock" for NAME: the file itself
// cannot carry it, since a whole-file save renames a new file over it. For a
// path that is a symbolic link the companion lies beside the file it names. The lock
// goes with the descriptor, so a process that dies releases it. Two FileLocks
// on one path conflict even inside one process; a writer takes each lock once.
#pragma once

#include <chrono>
#include <string>

namespace lantern {

class FileLock {
 public:
  // Takes the lock of `path`, waiting up to `wait` while another holder has it.
  // Held() tells whether it was taken; error() says why not.
  explicit FileLock(const std::string& path,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(10000));
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

  // The companion file that carries the lock of `path`.
  static std::string LockPathFor(const std::string& path);

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace lantern
