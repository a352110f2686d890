// GuardedServer: the HTTP server under WebServer, with the library's handling
// of connections replaced by one that a local program cannot wear down.
//
// The library would give every accepted connection a worker thread that reads
// the whole request, head and body, before any handler sees it. Here one
// reception thread waits, for all connections at once, until a request's head
// has arrived; only then does a worker take the connection. The worker judges
// the head (ScreenRequest) before reading any of the body: a refused request
// is answered and its connection closed, so a body is read only from a
// request that carries the token, and only up to its Content-Length. The
// library's own request handling then runs on a stream that yields exactly
// that head and body.
//
// Bounds: a head must arrive, whole, within kHeadTime of the connection
// becoming idle, and be at most kMaxHeadLength bytes; a body must arrive
// within kBodyTime; at most kMaxWaiting connections wait for a head (the one
// waiting longest is dropped for a new one); a connection serves at most
// kMaxRequests requests. An idle or slow connection therefore costs a file
// descriptor, never a worker.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/web_security.h"

namespace lantern::web {

class GuardedServer final : public httplib::Server {
 public:
  static constexpr auto kHeadTime = std::chrono::seconds(10);
  static constexpr auto kBodyTime = std::chrono::seconds(30);
  static constexpr size_t kMaxWaiting = 200;
  static constexpr size_t kMaxRequests = 100;

  // screen decides on a request from its head; it is called on worker
  // threads. workers is the number of requests served at the same time.
  GuardedServer(std::function<Screening(const RequestHead&)> screen, size_t workers);
  ~GuardedServer() override;

  // After binding: lets the kernel queue more than the library's five new
  // connections until they are accepted, so that a burst of connections is
  // not slowed by dropped and repeated connection requests.
  void WidenBacklog();

  // After stop() and the end of listening: closes every waiting connection
  // and waits for the workers to finish their requests.
  void Shutdown();

 protected:
  bool process_and_close_socket(socket_t sock) override;

 private:
  struct Connection {
    int fd = -1;
    std::string received;  // bytes read and not yet taken by a request
    size_t served = 0;     // requests answered on this connection
    std::chrono::steady_clock::time_point deadline;
    bool draining = false;  // answered and half closed: what arrives is discarded
    size_t drained = 0;
  };

  void Receive();
  void Wait(Connection connection);
  void Serve(Connection connection);
  // Half closes a connection whose client may still be sending and lets the
  // reception discard what arrives for a short while, so that the answer is
  // not lost to a reset.
  void Drain(Connection connection);

  std::function<Screening(const RequestHead&)> screen_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<Connection> waiting_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread reception_;
  std::unique_ptr<httplib::ThreadPool> workers_;
};

}  // namespace lantern::web
