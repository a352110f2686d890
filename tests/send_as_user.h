// Sends a datagram to a Unix socket with the credentials of another user, as
// only root may: the tests of the instance messages use it to check that a
// message from someone else is dropped.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lantern::testing {

// The bytes sent, or -1 with errno set.
inline ssize_t SendAsUser(const std::string& socketPath, uid_t user, const char* message) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  iovec part{const_cast<char*>(message), std::strlen(message)};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr header{};
  header.msg_name = &address;
  header.msg_namelen = sizeof address;
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  cmsghdr* credentials = CMSG_FIRSTHDR(&header);
  credentials->cmsg_level = SOL_SOCKET;
  credentials->cmsg_type = SCM_CREDENTIALS;
  credentials->cmsg_len = CMSG_LEN(sizeof(ucred));
  ucred sender{::getpid(), user, user};
  std::memcpy(CMSG_DATA(credentials), &sender, sizeof sender);
  ssize_t sent = ::sendmsg(fd, &header, 0);
  int sendError = errno;
  ::close(fd);
  errno = sendError;
  return sent;
}

}  // namespace lantern::testing
