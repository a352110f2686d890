/*
 * Passes each accepted connection between three holders: the listening thread puts it in waiting_,
 * the reception thread (Receive) collects its bytes until a head is there, and a worker (Serve)
 * screens and answers it, then returns it through Wait, sends it through Drain or closes it.
 * Whoever holds a Connection owns its descriptor and must close it or pass it on. waiting_ and
 * stopping_ are shared by these threads under mutex_; a byte in the wake pipe tells Receive to
 * look at them again.
 */
#include "platform/web/web_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace lantern::web {
namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection's further bytes are read and thrown away
// before it is closed, and how many at most.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr size_t kMaxDrain = 256 * 1024;
// How long one wait for a socket lasts before the server looks whether it is stopping.
constexpr auto kWaitSlice = std::chrono::milliseconds(200);

// Runs each task at once on the listening thread: the only task is handing a
// new connection to the reception, which does not block.
class HandOver final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// A negative time-out would make poll wait without end, so a deadline already past becomes 0.
// Fractions are cut off: 1.7 ms gives 1.
int Milliseconds(Clock::duration duration) {
  auto count = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::clamp<long long>(count, 0, 60'000));
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process. send may take only part of the bytes, hence the loop.
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;  // includes the socket's send time-out
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void Address(int fd, bool remote, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  int got = remote ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                   : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  char text[INET_ADDRSTRLEN] = {};
  if (got != 0 || address.sin_family != AF_INET || !inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text))) {
    ip.clear();
    port = 0;
    return;
  }
  ip = text;
  port = ntohs(address.sin_port);
}

// One request as the library reads it: the bytes already received, then the
// socket, up to exactly length bytes (the head and the body); past them the
// stream ends, so the library can never read into the next request or past
// the length that was judged.
class RequestStream final : public httplib::Stream {
 public:
  // received is kept by reference, so it must outlive the stream and stay unchanged while the
  // library reads. length counts from its first byte.
  RequestStream(int fd, const std::string& received, size_t length, Clock::time_point deadline,
                std::function<bool()> stopping)
      : fd_(fd), received_(received), length_(length), deadline_(deadline), stopping_(std::move(stopping)) {}

  bool is_readable() const override { return taken_ < received_.size() || Ready(POLLIN, kWaitSlice); }
  bool is_writable() const override { return Ready(POLLOUT, std::chrono::seconds(5)); }

  ssize_t read(char* ptr, size_t size) override {
    if (consumed_ >= length_) return 0;
    size = std::min(size, length_ - consumed_);
    if (taken_ < received_.size()) {
      // With 400 bytes received and a length of 350, the library gets 350 here and the other 50
      // stay for Rest().
      size_t n = std::min(size, received_.size() - taken_);
      std::memcpy(ptr, received_.data() + taken_, n);
      taken_ += n;
      consumed_ += n;
      return static_cast<ssize_t>(n);
    }
    // Waiting in slices lets a stopping server be noticed within about 200 ms; the last slice
    // shrinks to the time left before the deadline.
    while (!Ready(POLLIN, std::min<Clock::duration>(kWaitSlice, deadline_ - Clock::now()))) {
      if (Clock::now() >= deadline_ || stopping_()) return -1;
    }
    ssize_t got;
    do {
      got = recv(fd_, ptr, size, 0);
    } while (got < 0 && errno == EINTR);
    // A client that closes early gives an error, not an end of stream, so a cut-off body is not
    // mistaken for a whole one.
    if (got <= 0) return -1;
    consumed_ += static_cast<size_t>(got);
    return got;
  }

  ssize_t write(const char* ptr, size_t size) override {
    return SendAll(fd_, std::string_view(ptr, size)) ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  // True when the whole request has been read.
  bool Complete() const { return consumed_ == length_; }
  // The received bytes after this request: the start of the next one.
  std::string Rest() const { return received_.substr(std::min(taken_, received_.size())); }

 private:
  bool Ready(short events, Clock::duration wait) const {
    pollfd entry{fd_, events, 0};
    int ready = poll(&entry, 1, Milliseconds(wait));
    // A hang-up or error counts as ready, so that the next recv reports it at once.
    return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
  }

  int fd_;
  const std::string& received_;
  size_t taken_ = 0;     // bytes of received_ handed out
  size_t consumed_ = 0;  // bytes of this request handed out
  size_t length_;
  Clock::time_point deadline_;
  std::function<bool()> stopping_;
};

}  // namespace

GuardedServer::GuardedServer(std::function<Screening(const RequestHead&)> screen, size_t workers)
    : screen_(std::move(screen)) {
  new_task_queue = [] { return new HandOver; };
  set_keep_alive_max_count(kMaxRequests);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kHeadTime).count());
  int wake[2];
  // Non-blocking at both ends: Receive can empty the pipe without hanging, and a writer does not
  // stall on a full one, which holds a wake-up anyway. Without a pipe, wakeRead_ stays -1 and Wait
  // closes whatever it is given.
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
  }
  workers_ = std::make_unique<httplib::ThreadPool>(workers);
  // Started last, because Receive uses the pipe and workers_.
  reception_ = std::thread([this] { Receive(); });
}

GuardedServer::~GuardedServer() {
  Shutdown();
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

void GuardedServer::WidenBacklog() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

void GuardedServer::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  if (wakeWrite_ >= 0) (void)!::write(wakeWrite_, "x", 1);
  // The reception ends first because it feeds the workers' queue. A worker that still hands a
  // connection back meets stopping_ in Wait, which closes it.
  if (reception_.joinable()) reception_.join();
  workers_->shutdown();
}

// Despite the name, the socket stays open on return: its descriptor now belongs to waiting_.
bool GuardedServer::process_and_close_socket(socket_t sock) {
  Connection connection;
  connection.fd = sock;
  connection.deadline = Clock::now() + kHeadTime;
  Wait(std::move(connection));
  return true;
}

void GuardedServer::Wait(Connection connection) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || wakeRead_ < 0) {
      close(connection.fd);
      return;
    }
    if (waiting_.size() >= kMaxWaiting) {
      // The earliest deadline goes first, which can be a draining connection: one put to drain at
      // second 5 expires at 7, before a head awaited since second 0, which has until 10.
      auto oldest = std::min_element(waiting_.begin(), waiting_.end(), [](const Connection& a, const Connection& b) {
        return a.deadline < b.deadline;
      });
      close(oldest->fd);
      waiting_.erase(oldest);
    }
    waiting_.push_back(std::move(connection));
  }
  (void)!::write(wakeWrite_, "x", 1);
}

void GuardedServer::Drain(Connection connection) {
  shutdown(connection.fd, SHUT_WR);
  connection.received.clear();
  connection.draining = true;
  connection.drained = 0;
  connection.deadline = Clock::now() + kDrainTime;
  Wait(std::move(connection));
}

void GuardedServer::Receive() {
  std::vector<pollfd> entries;
  std::vector<char> chunk(16 * 1024);
  for (;;) {
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    entries.assign(1, pollfd{wakeRead_, POLLIN, 0});
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      auto now = Clock::now();
      std::erase_if(waiting_, [now](const Connection& connection) {
        if (connection.deadline > now) return false;
        close(connection.fd);
        return true;
      });
      for (const Connection& connection : waiting_) {
        entries.push_back(pollfd{connection.fd, POLLIN, 0});
        next = std::min(next, connection.deadline);
      }
    }
    // The added millisecond makes up for the cut fraction: with 0.4 ms left, poll would get 0 and
    // the loop would spin until the deadline. The lock is not held here, so Wait can add or drop
    // connections meanwhile.
    if (poll(entries.data(), entries.size(), Milliseconds(next - Clock::now()) + 1) <= 0) continue;
    if (entries[0].revents != 0) {
      char discard[64];
      while (::read(wakeRead_, discard, sizeof(discard)) > 0) {
      }
    }
    for (size_t i = 1; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      std::unique_lock lock(mutex_);
      // Looked up again because Wait may have dropped this connection during the poll, and its
      // number may already belong to a newer one. MSG_DONTWAIT then keeps recv from blocking on a
      // socket with nothing to read.
      auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                [fd = entries[i].fd](const Connection& connection) { return connection.fd == fd; });
      if (found == waiting_.end()) continue;
      ssize_t got = recv(found->fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      bool ended = got <= 0;
      if (!ended && found->draining) {
        found->drained += static_cast<size_t>(got);
        ended = found->drained > kMaxDrain;
      } else if (!ended) {
        found->received.append(chunk.data(), static_cast<size_t>(got));
        if (HeadEnd(found->received) != std::string::npos || found->received.size() > kMaxHeadLength) {
          // Taken out of waiting_ before it is queued, so that Receive no longer polls a socket
          // that a worker is reading.
          Connection ready = std::move(*found);
          waiting_.erase(found);
          lock.unlock();
          workers_->enqueue([this, ready]() { Serve(ready); });
          continue;
        }
      }
      if (ended) {
        close(found->fd);
        waiting_.erase(found);
      }
    }
  }
  std::lock_guard lock(mutex_);
  for (const Connection& connection : waiting_) close(connection.fd);
  waiting_.clear();
}

void GuardedServer::Serve(Connection connection) {
  for (;;) {
    size_t end = HeadEnd(connection.received);
    RequestHead head;
    if (end == std::string::npos) {
      head.status = 431;  // the head outgrew its bound before it ended
    } else {
      head = ReadRequestHead(std::string_view(connection.received).substr(0, end));
    }
    // The views in head point into connection.received, which must stay unmoved until the answer
    // is built. screen must refuse a head whose status is not 0, since end may then be npos.
    Screening screening = screen_(head);
    if (screening.status != 0) {
      SendAll(connection.fd, ScreenedAnswer(screening.status, head.method == "HEAD"));
      Drain(std::move(connection));
      return;
    }
    // A head of 420 bytes with Content-Length 1000 gives 1420.
    const size_t length = end + static_cast<size_t>(head.contentLength.value_or(0));
    const bool last = connection.served + 1 >= kMaxRequests;
    bool closed = false;
    // svr_sock_ becomes invalid when the library's stop() runs, so a worker waiting for a body
    // gives up early and Shutdown need not wait out kBodyTime.
    RequestStream stream(connection.fd, connection.received, length, Clock::now() + kBodyTime,
                         [this] { return svr_sock_ == INVALID_SOCKET; });
    bool ok = process_request(stream, last, closed, nullptr);
    ++connection.served;
    if (!stream.Complete()) {
      // The library stopped before the body's end: the connection cannot
      // carry another request.
      Drain(std::move(connection));
      return;
    }
    if (!ok || closed || last) {
      close(connection.fd);
      return;
    }
    connection.received = stream.Rest();
    // A whole head that is already here must be served now: poll reports only new bytes, so in
    // waiting_ it could sit until its deadline.
    if (HeadEnd(connection.received) == std::string::npos && connection.received.size() <= kMaxHeadLength) {
      connection.deadline = Clock::now() + kHeadTime;
      Wait(std::move(connection));
      return;
    }
  }
}

}  // namespace lantern::web
