// WebServer: the loopback HTTP server that shows Lantern's pages in a browser.
//
// It listens on 127.0.0.1 only, puts a fresh random token in front of every
// path, and serves the files of the folders registered with AddFolder (the
// generated pages, the help pages, resources, temporary copies) and the
// browser scripts of web/ under "lantern/". Pages (.htm, .html) are served as
// Windows-1252 with the channel script and the VML renderer linked in.
//
// Addresses, all under http://127.0.0.1:<port>/<token>/:
//   <folder>/<path>           a file of a registered folder
//   lantern/channel.js, ...   the browser scripts
//   channel/events    GET     server-sent events: the program's operations
//   channel/answer    POST    the page's answer to one operation (JSON)
//   channel/navigate  POST    a navigation of the page (the exact text, as
//                             Windows-1252 bytes); answered {"allow": bool}
//                             once the program has decided
//   channel/loaded    POST    the page has loaded (its address)
//   channel/dialog    POST    a request of a dialog shown in the page (JSON:
//                             an answer, a folder to list, a file picked);
//                             answered with the program's reply (JSON) once
//                             the user-interface thread has made it
// A GET of an address that holds a command text answers 204, so a page that
// navigates there plainly stays as it is.
//
// Threads: the server's own threads never touch the core. They queue events
// that the user-interface thread takes with NextEvent() and wait for its
// verdict; Call() is made on the user-interface thread and waits for the
// page's answer. Every public member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/channel_message.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lantern::web {

class GuardedServer;

class WebServer {
 public:
  struct Options {
    int port = 0;                         // 0: any free port
    std::filesystem::path scriptFolder;   // web/: channel.js, vml.js
    // How long a navigation waits for the program's verdict before it is refused.
    std::chrono::milliseconds verdictTimeout{60000};
  };

  // One thing the page told the program.
  struct Event {
    enum class Kind { Navigate, Loaded, Dialog };
    Kind kind = Kind::Navigate;
    // Windows-1252: the navigation text, or the loaded address; a dialog's
    // request as the page sent it (JSON, UTF-8)
    std::string text;
    uint64_t id = 0;   // for Decide() or Reply()
  };

  explicit WebServer(Options options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds 127.0.0.1 and starts serving; false when the port cannot be had
  // (another program listens on it) or no token could be made, and then
  // StartError() tells why, in words for the person who started the program.
  bool Start();
  void Stop();
  const std::string& StartError() const { return startError_; }

  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  // "http://127.0.0.1:<port>/<token>/"
  std::string BaseUrl() const;

  // Decides, from a file's path relative to its folder (links resolved), whether
  // the file may be served; no filter serves every file of the folder.
  using FileFilter = std::function<bool(const std::filesystem::path& relative)>;

  // Serves folder under "<name>/". Names are single path segments; "lantern"
  // and "channel" are the server's own.
  bool AddFolder(const std::string& name, const std::filesystem::path& folder, FileFilter allow = {});
  // The address of a file inside a registered folder, or no value.
  std::optional<std::string> UrlFor(const std::filesystem::path& file) const;

  // Page to program. NextEvent takes the oldest event, waiting up to wait for
  // one. A Navigate event must be answered with Decide(id, allow); until then
  // the page's request waits.
  std::optional<Event> NextEvent(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  void Decide(uint64_t id, bool allow);
  // Answers a Dialog event with reply (JSON); until then the page's request waits.
  void Reply(uint64_t id, std::string reply);
  // Called on a server thread each time an event has been queued, so that the
  // user-interface thread can take it at once (for example by posting
  // NextEvent's caller to its event loop) rather than on its next poll.
  // Set it before Start(); it must not call back into the server.
  void SetEventNotifier(std::function<void()> notifier) { eventNotifier_ = std::move(notifier); }

  // Program to page: sends the operation and waits for the page's answer. No
  // value when no page is connected or it did not answer in time.
  std::optional<PageAnswer> Call(const PageOperation& operation, std::chrono::milliseconds timeout);
  bool PageConnected() const;
  // A number for the page's present connection, 0 when none: it changes when
  // the page goes away or another page takes its place.
  uint64_t PageConnection() const;

 private:
  struct Folder {
    std::string name;
    std::filesystem::path path;
    FileFilter allow;
    // True when the filter lets the resolved file be served.
    bool Allows(const std::filesystem::path& file) const;
  };
  struct PendingNavigation {
    bool decided = false;
    bool allow = false;
    std::string reply;  // a dialog request's
  };

  void HandleGet(const httplib::Request& request, httplib::Response& response);
  void HandlePost(const httplib::Request& request, httplib::Response& response);
  // The path after the token; fills in the refusal and returns no value when
  // the request does not carry the token.
  std::optional<std::string> Admit(const httplib::Request& request, httplib::Response& response);
  void ServeFile(const std::string& relative, httplib::Response& response);
  void ServeEvents(httplib::Response& response);
  void ReceiveNavigation(const std::string& body, httplib::Response& response);
  // Queues a Navigate or Dialog event and waits for the program's verdict;
  // no value when none came in time or the server stops.
  std::optional<PendingNavigation> AwaitVerdict(Event::Kind kind, const std::string& body);
  std::string InjectScripts(std::string page) const;

  Options options_;
  std::function<void()> eventNotifier_;
  std::unique_ptr<GuardedServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string token_;
  std::string startError_;

  mutable std::mutex mutex_;
  std::condition_variable eventsChanged_;   // events_ and pending navigations
  std::condition_variable outboxChanged_;   // outbox_ and the event stream
  std::condition_variable answersChanged_;  // answers_
  bool stopping_ = false;
  bool listening_ = false;  // the listening thread has not yet returned
  std::vector<Folder> folders_;
  std::deque<Event> events_;
  std::map<uint64_t, PendingNavigation> navigations_;
  uint64_t nextEventId_ = 1;
  std::deque<std::string> outbox_;
  uint64_t streamGeneration_ = 0;
  bool streamOpen_ = false;
  std::map<uint64_t, std::optional<PageAnswer>> answers_;  // waiting calls by id
  uint64_t nextCallId_ = 1;
};

}  // namespace lantern::web
