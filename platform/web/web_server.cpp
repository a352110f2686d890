/*
 * Serves registered folders, browser scripts and a two-way page channel over HTTP on 127.0.0.1. A
 * request is screened on its head, then passes Admit, which checks the token, and is routed by
 * path to a file, the event stream or a channel handler. Page to program, a handler queues an
 * event and may block in AwaitVerdict until Decide or Reply fills its entry. Program to page, Call
 * puts a message in the outbox, ServeEvents streams it, and the posted answer wakes Call. One
 * mutex guards the queues, and Stop wakes the waiters on all three condition variables before it
 * ends the listening thread.
 */
#include "platform/web/web_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/files.h"
#include "platform/web/web_connections.h"
#include "platform/web/web_security.h"
#include "platform/web/windows1252.h"

namespace lantern::web {
namespace {

// Both names are first path segments that the server routes itself, so AddFolder refuses them as
// folder names.
constexpr std::string_view kScriptsName = "lantern";
constexpr std::string_view kChannelName = "channel";
// How often an idle event stream sends a comment, so that a closed browser is noticed.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// Requests served at the same time. A page holds one for its event stream
// and one for each navigation that waits for the program's verdict; every
// other request is answered at once.
constexpr size_t kWorkers = 16;

// Works byte by byte and keeps the length, so an offset found in the lowered copy is valid in the
// original text; InjectScripts relies on that. The unsigned char parameter keeps bytes above 127
// from reaching tolower as negative values.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string ContentType(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".htm", "text/html; charset=windows-1252"}, {".html", "text/html; charset=windows-1252"},
      {".js", "text/javascript; charset=utf-8"},   {".css", "text/css; charset=windows-1252"},
      {".txt", "text/plain; charset=windows-1252"}, {".png", "image/png"},
      {".gif", "image/gif"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".bmp", "image/bmp"},   {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".wav", "audio/wav"},   {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"},
      {".mid", "audio/midi"},  {".mp4", "video/mp4"}, {".webm", "video/webm"},
      {".avi", "video/x-msvideo"}, {".pdf", "application/pdf"}};
  auto found = kTypes.find(Lower(file.extension().string()));
  // An unlisted extension is sent as plain bytes. Because Start sets nosniff on the responses, the
  // browser goes by this type instead of guessing one from the content.
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

bool IsPage(const std::filesystem::path& file) {
  std::string extension = Lower(file.extension().string());
  return extension == ".htm" || extension == ".html";
}

// Read through Files, which opens without waiting and refuses what is not a
// regular file, so that a FIFO put in a served folder cannot hold a worker.
std::optional<std::string> ReadWhole(const std::filesystem::path& file) {
  // 256 shifted left by 20 bits is 268,435,456 bytes, or 256 MiB. The file is held in memory as a
  // whole, so this also bounds what one request can take.
  constexpr std::uint64_t kLargestServedFile = 256ull << 20;
  return RealFiles().ReadAll(file.string(), kLargestServedFile);
}

void Refuse(httplib::Response& response, int status) {
  response.status = status;
  response.set_content("", "text/plain");
}

}  // namespace

WebServer::WebServer(Options options) : options_(std::move(options)) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Start() {
  // The token must exist before the server does: the screening callback compares against it, and
  // BaseUrl and InjectScripts build addresses from it.
  token_ = NewToken();
  if (token_.empty()) {
    startError_ = "The page server cannot be started: the system gave no randomness for its key.";
    return false;
  }
  // The callback reads port_ when a request comes in, not now. port_ is still unset here, but it
  // gets its value below, before the listening thread starts.
  auto server = std::make_unique<GuardedServer>(
      [this](const RequestHead& head) { return ScreenRequest(head, token_, port_); }, kWorkers);
  server->set_default_headers({{"Cache-Control", "no-store"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"},
                               {"Content-Security-Policy", "frame-ancestors 'self'"}});
  // One pattern catches every path, and HandleGet and HandlePost do the routing themselves,
  // because the token has to be checked before the rest of the path means anything.
  server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    HandleGet(request, response);
  });
  server->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    HandlePost(request, response);
  });
  server->set_payload_max_length(kMaxBodyLength);
  // The channel's messages are small and each is waited for: send them at
  // once instead of holding one back until the previous one is acknowledged
  // (the benchmark saw navigation verdicts wait 40 ms and more for that).
  server->set_tcp_nodelay(true);
  // Only this server may listen on its port: the library's default would let
  // a second program bind the same port and take some of the page's requests.
  // SO_REUSEADDR alone lets a new start take the port while an old
  // connection lingers, and never shares a port that is listened on.
  server->set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  bool bound = false;
  if (options_.port == 0) {
    port_ = server->bind_to_any_port("127.0.0.1");
    // With port 0 the system picks the port and the call returns it; a value that is not positive
    // means that binding failed.
    bound = port_ > 0;
  } else {
    bound = server->bind_to_port("127.0.0.1", options_.port);
    // errno is saved at once, because building the message below may itself change it.
    int error = errno;
    port_ = options_.port;
    if (!bound && error == EADDRINUSE) {
      startError_ = "Port " + std::to_string(port_) +
                    " on 127.0.0.1 is in use by another program. Start with another port, or without "
                    "--port to take a free one.";
    } else if (!bound) {
      startError_ = "The page server cannot listen on 127.0.0.1 port " + std::to_string(port_) + ": " +
                    std::strerror(error) + ".";
    }
  }
  if (!bound) {
    // Reached with an empty message when a free port was asked for and none could be bound; the
    // branch above sets its own text.
    if (startError_.empty()) startError_ = "The page server cannot listen on 127.0.0.1.";
    return false;
  }
  server->WidenBacklog();
  server_ = std::move(server);
  // Set before the thread exists. If the thread set it itself, Stop could see false too early,
  // leave its loop without having stopped anything, and then wait in join for a thread that goes
  // on listening.
  listening_ = true;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    std::lock_guard lock(mutex_);
    listening_ = false;
  });
  return true;
}

// The first call does the work; a later one, such as the destructor's after an explicit Stop,
// returns at once. stopping_ is never cleared, so an object serves for one run only.
void WebServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Handlers blocked in AwaitVerdict or in the event stream occupy server threads. They are woken
  // after stopping_ is set, so that their wait conditions see it and they return instead of
  // waiting out their timeouts.
  eventsChanged_.notify_all();
  outboxChanged_.notify_all();
  answersChanged_.notify_all();
  if (server_) {
    // stop() does nothing before the listening thread has begun to listen:
    // ask until it has ended.
    for (;;) {
      server_->stop();
      {
        std::lock_guard lock(mutex_);
        if (!listening_) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The thread uses server_ and mutex_, so it must have ended before the members are destroyed.
  if (thread_.joinable()) thread_.join();
  if (server_) server_->Shutdown();
}

std::string WebServer::BaseUrl() const {
  // Uses the port and token that Start sets, so the address is of use only after Start has
  // succeeded.
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
}

bool WebServer::Folder::Allows(const std::filesystem::path& file) const {
  if (!allow) return true;
  std::error_code error;
  // Both paths are resolved before they are compared, so a link inside the folder that leads out
  // of it yields a relative path beginning with ".." and is refused. For the folder /a, the file
  // /a/b/c.htm reaches the filter as b/c.htm, while /x/c.htm becomes ../x/c.htm and never gets
  // there.
  auto root = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  auto relative = std::filesystem::weakly_canonical(file, error).lexically_relative(root);
  return !error && !relative.empty() && *relative.begin() != ".." && allow(relative);
}

bool WebServer::AddFolder(const std::string& name, const std::filesystem::path& folder, FileFilter allow) {
  // UrlFor puts the name into addresses unescaped and ServeFile cuts the path at the first slash,
  // so a name holding a slash, or a character with a meaning of its own in a URL, could not be
  // found again. Duplicates are refused below, since a lookup goes by name alone.
  if (name.empty() || name == kScriptsName || name == kChannelName ||
      name.find_first_of("/%?#") != std::string::npos) {
    return false;
  }
  std::lock_guard lock(mutex_);
  for (const Folder& existing : folders_) {
    if (existing.name == name) return false;
  }
  folders_.push_back({name, folder, std::move(allow)});
  return true;
}

std::optional<std::string> WebServer::UrlFor(const std::filesystem::path& file) const {
  std::error_code error;
  auto target = std::filesystem::weakly_canonical(file, error);
  if (error) return std::nullopt;
  // The lock is held while the folders' filters run through Allows. The mutex is not recursive, so
  // a filter that called AddFolder or UrlFor would block itself.
  std::lock_guard lock(mutex_);
  for (const Folder& folder : folders_) {
    auto root = std::filesystem::weakly_canonical(folder.path, error);
    if (error) continue;
    auto relative = target.lexically_relative(root);
    // The first registered folder that contains the file and lets it be served gives the address;
    // a refusal by one folder still leaves the later ones to be tried.
    if (relative.empty() || *relative.begin() == ".." || !folder.Allows(target)) continue;
    std::string url = BaseUrl() + folder.name;
    for (const auto& part : relative) {
      url += '/';
      for (unsigned char c : part.string()) {
        // These characters may stand unescaped in a path segment; other bytes become a percent
        // sign and two hexadecimal digits. A space is 0x20, with high half 2 and low half 0, so "a
        // b.htm" becomes "a%20b.htm". ServeFile decodes this again.
        if (std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                                    std::string_view::npos) {
          url += static_cast<char>(c);
        } else {
          static constexpr char kDigits[] = "0123456789ABCDEF";
          url += '%';
          url += kDigits[c >> 4];
          url += kDigits[c & 0xF];
        }
      }
    }
    return url;
  }
  return std::nullopt;
}

// Both handlers call this first. When it returns no value the response is already filled in, and
// the caller must just return.
std::optional<std::string> WebServer::Admit(const httplib::Request& request, httplib::Response& response) {
  // Host, Origin and the body's length were checked on the request's head
  // (ScreenRequest) before anything else was read.
  auto path = PathAfterToken(request.target, token_);
  if (!path) {
    Refuse(response, 403);
    return std::nullopt;
  }
  return std::string(*path);
}

void WebServer::HandleGet(const httplib::Request& request, httplib::Response& response) {
  auto path = Admit(request, response);
  if (!path) return;
  // A page that navigates plainly to a command reaches here; it must stay.
  auto decoded = PercentDecode(request.target);
  // Checked before any routing, so command text is never looked up as a file. The decoded target
  // is used where decoding works, and the raw one otherwise. Status 204 has no content, which
  // makes a browser stay on its present page.
  if (IsCommandText(decoded ? *decoded : request.target)) {
    response.status = 204;
    return;
  }
  if (*path == std::string(kChannelName) + "/events") {
    ServeEvents(response);
    return;
  }
  ServeFile(*path, response);
}

void WebServer::ServeFile(const std::string& relative, httplib::Response& response) {
  auto decoded = PercentDecode(relative);
  if (!decoded) {
    Refuse(response, 404);
    return;
  }
  // The path is decoded once and then split at the first slash: "help/a%20b.htm" gives the folder
  // name "help" and the rest "a b.htm". A path without a slash names no file.
  size_t slash = decoded->find('/');
  if (slash == std::string::npos) {
    Refuse(response, 404);
    return;
  }
  std::string name = decoded->substr(0, slash);
  std::string rest = decoded->substr(slash + 1);
  std::optional<std::filesystem::path> file;
  if (name == kScriptsName) {
    if (!options_.scriptFolder.empty()) file = ResolveInside(options_.scriptFolder, rest);
  } else {
    // The folder is copied under the lock, so that resolving the path, running the filter and
    // reading the file happen without holding up other threads.
    std::optional<Folder> folder;
    {
      std::lock_guard lock(mutex_);
      for (const Folder& candidate : folders_) {
        if (candidate.name == name) folder = candidate;
      }
    }
    if (folder) file = ResolveInside(folder->path, rest);
    if (file && !folder->Allows(*file)) file.reset();
  }
  auto content = file ? ReadWhole(*file) : std::nullopt;
  // An unknown folder, a path that did not resolve, a filter's refusal and a failed read end in
  // the same 404, so the answer does not tell which it was.
  if (!content) {
    Refuse(response, 404);
    return;
  }
  if (IsPage(*file)) content = InjectScripts(std::move(*content));
  response.set_content(std::move(*content), ContentType(*file));
}

// The channel script and the VML renderer go first into the head, before the
// page's own scripts, so that window.navigate exists when those run. The page
// keeps no DOCTYPE: it is laid out in the quirks mode it was written for.
std::string WebServer::InjectScripts(std::string page) const {
  std::string scripts;
  for (std::string_view script : {"channel.js", "vml.js"}) {
    scripts += "<script data-lantern-injected src=\"/" + token_ + "/" + std::string(kScriptsName) + "/" +
               std::string(script) + "\"></script>";
  }
  std::string lower = Lower(page);
  // The scripts go after the opening head tag, else after the opening html tag, else at the very
  // start. In "<html><head><title>" the head tag opens at 6 and closes at 11, so they are inserted
  // at 12.
  size_t at = 0;
  for (std::string_view tag : {"<head", "<html"}) {
    size_t open = lower.find(tag);
    if (open == std::string::npos) continue;
    size_t close = lower.find('>', open);
    if (close != std::string::npos) {
      at = close + 1;
      break;
    }
  }
  page.insert(at, scripts);
  return page;
}

void WebServer::ServeEvents(httplib::Response& response) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // The newest page connection wins; an older stream ends.
    generation = ++streamGeneration_;
    streamOpen_ = true;
  }
  // Wakes an older stream that is waiting, so that it ends now and not at its next keep-alive.
  outboxChanged_.notify_all();
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, generation, first = true](size_t, httplib::DataSink& sink) mutable {
        std::string chunk;
        {
          std::unique_lock lock(mutex_);
          if (!first) {
            outboxChanged_.wait_for(lock, kKeepAlive, [&] {
              return stopping_ || generation != streamGeneration_ || !outbox_.empty();
            });
          }
          if (stopping_ || generation != streamGeneration_) {
            // A page of another tab took over: this one is told, so that it stops asking.
            constexpr std::string_view kReplaced = "event: replaced\ndata: \n\n";
            if (!stopping_) sink.write(kReplaced.data(), kReplaced.size());
            sink.done();
            return true;
          }
          if (first) chunk = ": open\n\n";
          while (!outbox_.empty()) {
            // In an event stream a "data:" line carries the message and the blank line after it
            // ends the event, so several queued messages can share one chunk.
            chunk += "data: " + outbox_.front() + "\n\n";
            outbox_.pop_front();
          }
          // Nothing was queued during the whole wait. A line that begins with a colon is a comment
          // which the browser ignores, but writing it shows whether the connection still stands.
          if (chunk.empty()) chunk = ": alive\n\n";
        }
        first = false;
        return sink.write(chunk.data(), chunk.size());
      },
      [this, generation](bool) {
        std::lock_guard lock(mutex_);
        // Only the current stream may mark the page as gone. If stream 1 ends after stream 2 has
        // opened, the numbers differ and the page stays connected.
        if (generation == streamGeneration_) streamOpen_ = false;
      });
}

void WebServer::HandlePost(const httplib::Request& request, httplib::Response& response) {
  auto path = Admit(request, response);
  if (!path) return;
  std::string channel = std::string(kChannelName) + "/";
  if (*path == channel + "navigate") {
    ReceiveNavigation(request.body, response);
  } else if (*path == channel + "answer") {
    auto answer = DecodeAnswer(request.body);
    if (!answer) {
      Refuse(response, 400);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      auto waiting = answers_.find(answer->id);
      // An answer whose Call has already given up finds no entry and is dropped; it must not
      // create one, since nobody would remove it.
      if (waiting != answers_.end()) waiting->second = std::move(*answer);
    }
    answersChanged_.notify_all();
    response.status = 204;
  } else if (*path == channel + "dialog") {
    auto verdict = AwaitVerdict(Event::Kind::Dialog, request.body);
    response.set_content(verdict ? verdict->reply : R"({"ok":false})", "application/json");
  } else if (*path == channel + "loaded") {
    {
      std::lock_guard lock(mutex_);
      // Nobody waits for a verdict on a loaded page, so the event has id 0, which AwaitVerdict
      // never hands out as its numbers start at 1.
      events_.push_back({Event::Kind::Loaded, request.body, 0});
    }
    eventsChanged_.notify_all();
    if (eventNotifier_) eventNotifier_();
    response.status = 204;
  } else {
    Refuse(response, 404);
  }
}

std::optional<WebServer::PendingNavigation> WebServer::AwaitVerdict(Event::Kind kind, const std::string& body) {
  std::unique_lock lock(mutex_);
  uint64_t id = nextEventId_++;
  events_.push_back({kind, body, id});
  // The entry is made under the same lock as the event, so a Decide that follows at once is sure
  // to find it.
  navigations_[id] = {};
  eventsChanged_.notify_all();
  if (eventNotifier_) {
    // The notifier runs without the lock, so that a thread it wakes can enter NextEvent. A verdict
    // given in the meantime is not lost, because the wait below tests its condition before it
    // sleeps.
    lock.unlock();
    eventNotifier_();
    lock.lock();
  }
  bool decided = eventsChanged_.wait_for(lock, options_.verdictTimeout, [&] {
    return stopping_ || navigations_[id].decided;
  });
  std::optional<PendingNavigation> verdict;
  // The wait also succeeds when the server stops, so stopping_ is tested again: a stop counts as
  // no verdict.
  if (decided && !stopping_) verdict = std::move(navigations_[id]);
  // From here on a late Decide or Reply finds no entry and does nothing.
  navigations_.erase(id);
  return verdict;
}

void WebServer::ReceiveNavigation(const std::string& body, httplib::Response& response) {
  auto verdict = AwaitVerdict(Event::Kind::Navigate, body);
  // No verdict, whether from a timeout or a stop, counts as a refusal.
  bool allow = verdict && verdict->allow;
  response.set_content(allow ? R"({"allow":true})" : R"({"allow":false})", "application/json");
}

std::optional<WebServer::Event> WebServer::NextEvent(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // With a wait of zero this is a plain poll. Events still queued when the server stops are handed
  // out before the result becomes empty.
  eventsChanged_.wait_for(lock, wait, [&] { return stopping_ || !events_.empty(); });
  if (events_.empty()) return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void WebServer::Decide(uint64_t id, bool allow) {
  {
    std::lock_guard lock(mutex_);
    auto pending = navigations_.find(id);
    if (pending == navigations_.end()) return;
    pending->second.decided = true;
    pending->second.allow = allow;
  }
  // NextEvent and the waiting handlers share this condition variable, so all are woken and each
  // tests its own condition; waking one might pick the wrong thread.
  eventsChanged_.notify_all();
}

void WebServer::Reply(uint64_t id, std::string reply) {
  {
    std::lock_guard lock(mutex_);
    auto pending = navigations_.find(id);
    if (pending == navigations_.end()) return;
    pending->second.decided = true;
    pending->second.reply = std::move(reply);
  }
  eventsChanged_.notify_all();
}

std::optional<PageAnswer> WebServer::Call(const PageOperation& operation, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (stopping_ || !streamOpen_) return std::nullopt;
  uint64_t id = nextCallId_++;
  // The empty entry marks the call as waiting; HandlePost stores an answer only where such an
  // entry exists. It is made before the message can be sent.
  answers_[id] = std::nullopt;
  outbox_.push_back(operation.Encode(id));
  outboxChanged_.notify_all();
  answersChanged_.wait_for(lock, timeout, [&] { return stopping_ || answers_[id].has_value(); });
  std::optional<PageAnswer> answer = std::move(answers_[id]);
  answers_.erase(id);
  // An operation that was never sent must not reach a later page.
  auto unsent = std::find_if(outbox_.begin(), outbox_.end(), [&](const std::string& message) {
    // The id is part of what is encoded, so encoding the operation again finds this call's own
    // message and not an equal operation of another call.
    return message == operation.Encode(id);
  });
  if (unsent != outbox_.end()) outbox_.erase(unsent);
  return answer;
}

uint64_t WebServer::PageConnection() const {
  std::lock_guard lock(mutex_);
  // Stream numbers start at 1, which leaves 0 free to mean that no page is connected.
  return streamOpen_ && !stopping_ ? streamGeneration_ : 0;
}

bool WebServer::PageConnected() const {
  std::lock_guard lock(mutex_);
  return streamOpen_ && !stopping_;
}

}  // namespace lantern::web
