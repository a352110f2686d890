// A raw connection to the loopback server, for the tests that talk to it
// byte by byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace lantern::web {

// One raw connection to 127.0.0.1:port.
class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // A small send buffer, so that what the client could send is close to
    // what the server took.
    int sendBuffer = 64 * 1024;
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
    timeval wait{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }

  // Sends bytes, then total bytes of filler; returns how many bytes the
  // connection took before it failed (all of them when it did not).
  size_t Send(std::string_view bytes, size_t filler = 0) {
    size_t sent = 0;
    while (!bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return sent;
      sent += static_cast<size_t>(n);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    const std::string chunk(64 * 1024, 'x');
    for (size_t left = filler; left > 0;) {
      ssize_t n = send(fd_, chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
      if (n <= 0) return sent;
      sent += static_cast<size_t>(n);
      left -= static_cast<size_t>(n);
    }
    return sent;
  }

  // Everything the server sends until it closes the connection (or falls
  // silent for the receive time-out).
  std::string Receive() {
    std::string received;
    char buffer[16 * 1024];
    for (;;) {
      ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
      if (n <= 0) return received;
      received.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

inline std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

inline std::string Body(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace lantern::web
