/*
 * Carries short names between copies of the program as datagrams on Unix sockets in one private
 * folder. Open checks the folder, binds the socket and starts a thread in Receive, which checks
 * each datagram and calls the receiver. Broadcast reads the folder to find the sockets, so no list
 * of copies is kept. The destructor stops the thread through a pipe before it closes anything.
 */
#include "platform/posix/instance_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lantern {
namespace {

// Broadcast refuses longer names and Receive drops them, so both sides must agree on this limit.
constexpr std::size_t kLongestName = 64;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, 107 characters is
  // the longest path.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The folder exists, is a folder of this user and is closed to everyone else.
bool EnsurePrivateFolder(const std::string& folder, std::string* error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make the folder '" + folder + "': " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link standing in the folder's place is refused.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = "'" + folder + "' is not a folder";
    return false;
  }
  if (info.st_uid != ::getuid()) {
    *error = "the folder '" + folder + "' belongs to another user";
    return false;
  }
  // Any group or other bit counts: 0755 leaves 055 after the mask, so the folder is set to 0700.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    *error = "cannot close the folder '" + folder + "' to other users";
    return false;
  }
  return true;
}

}  // namespace

std::string RuntimeFolder(const std::string& home) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored, and the folder in the home is used instead.
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/lantern";
  std::string folder = home;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "run";
}

PosixInstanceBus::PosixInstanceBus(std::string folder, InstanceReceiver receiver)
    : folder_(std::move(folder)), receiver_(std::move(receiver)), ownProcess_(static_cast<int>(::getpid())) {}

std::unique_ptr<PosixInstanceBus> PosixInstanceBus::Open(const std::string& folder, InstanceReceiver receiver,
                                                         std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (!EnsurePrivateFolder(folder, error)) return nullptr;
  // From here on, each early return destroys the bus, and its destructor releases whatever was
  // already opened.
  std::unique_ptr<PosixInstanceBus> bus(new PosixInstanceBus(folder, std::move(receiver)));
  bus->socketPath_ = folder + "/" + std::to_string(bus->ownProcess_) + ".sock";
  sockaddr_un address{};
  if (!MakeAddress(bus->socketPath_, address)) {
    *error = "the socket path '" + bus->socketPath_ + "' is too long";
    return nullptr;
  }
  bus->socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Credentials are switched on before the bind, so no datagram can arrive without them being
  // asked for.
  if (bus->socket_ < 0 || ::setsockopt(bus->socket_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return nullptr;
  }
  // A socket of this process id can only be left over from a copy that died.
  ::unlink(bus->socketPath_.c_str());
  if (::bind(bus->socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = "cannot bind '" + bus->socketPath_ + "': " + std::strerror(errno);
    return nullptr;
  }
  ::chmod(bus->socketPath_.c_str(), 0600);
  if (::pipe2(bus->stopPipe_, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // The thread starts last because Receive uses the socket and the pipe. The raw pointer stays
  // valid because the destructor joins the thread.
  bus->thread_ = std::thread([raw = bus.get()] { raw->Receive(); });
  return bus;
}

PosixInstanceBus::~PosixInstanceBus() {
  if (thread_.joinable()) {
    // One byte makes the pipe readable, which wakes the poll in Receive. The join must come before
    // the closes below, or the thread could poll a descriptor that is closed or already reused.
    char stop = 1;
    while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (socket_ >= 0) {
    ::close(socket_);
    ::unlink(socketPath_.c_str());
  }
  for (int fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
  }
}

// The result tells only whether this copy's own socket took the message; a failure to reach
// another copy is not reported.
bool PosixInstanceBus::Broadcast(std::string_view name) {
  if (name.size() > kLongestName) return false;
  bool reachedSelf = false;
  DIR* dir = ::opendir(folder_.c_str());
  if (!dir) return false;
  // The names are collected first, so that stale sockets are not removed while the folder is still
  // being read.
  std::vector<std::string> sockets;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view file = entry->d_name;
    if (file.size() > 5 && file.substr(file.size() - 5) == ".sock") sockets.emplace_back(file);
  }
  ::closedir(dir);
  for (const std::string& file : sockets) {
    std::string path = folder_ + "/" + file;
    sockaddr_un address{};
    if (!MakeAddress(path, address)) continue;
    // Without waiting, a copy whose queue is full misses this message instead of holding up the
    // sender; its socket stays, since only a refused connection removes one.
    ssize_t sent = ::sendto(socket_, name.data(), name.size(), MSG_DONTWAIT,
                            reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (sent >= 0) {
      if (path == socketPath_) reachedSelf = true;
    } else if (errno == ECONNREFUSED) {
      // Nobody is bound to it any more: the socket of a copy that crashed.
      ::unlink(path.c_str());
    }
  }
  return reachedSelf;
}

void PosixInstanceBus::Receive() {
  const uid_t ownUser = ::getuid();
  for (;;) {
    pollfd waits[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is looked at first, so datagrams still queued cannot delay the shutdown.
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;

    // The spare byte exposes names that are too long: one of 65 bytes arrives whole and fails the
    // length check, and a longer one is also marked MSG_TRUNC.
    char data[kLongestName + 1];
    // The buffer is read through cmsghdr pointers, so it needs that type's alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec part{data, sizeof data};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(socket_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // A failed receive, such as nothing left to read, just leads back to poll.
    if (got < 0) continue;

    const ucred* sender = nullptr;
    for (cmsghdr* part2 = CMSG_FIRSTHDR(&header); part2; part2 = CMSG_NXTHDR(&header, part2)) {
      if (part2->cmsg_level == SOL_SOCKET && part2->cmsg_type == SCM_CREDENTIALS &&
          part2->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        sender = reinterpret_cast<const ucred*>(CMSG_DATA(part2));
      }
    }
    if (!sender || sender->uid != ownUser || (header.msg_flags & MSG_TRUNC) != 0 ||
        static_cast<std::size_t>(got) > kLongestName) {
      // Counts names that are too long and datagrams without credentials as well as those from
      // other users.
      ++refused_;
      continue;
    }
    // This runs on the bus's thread, and the next datagram is not read until the receiver returns.
    receiver_(InstanceMessage{std::string(data, static_cast<std::size_t>(got)), static_cast<int>(sender->pid)});
  }
}

int NoInstanceBus::OwnProcess() const { return static_cast<int>(::getpid()); }

}  // namespace lantern
