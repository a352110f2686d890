#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files.h"

namespace lantern {

std::string FileLock::LockPathFor(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path + ".lock";
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait) {
  // A file reached through a symbolic link is locked beside the file itself,
  // where every writer of it, by whatever path, finds the same lock.
  const std::string lockPath = LockPathFor(ResolvedPath(path));
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    error_ = "cannot open " + lockPath + ": " + std::strerror(errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error_ = lockPath + " is not a regular file";
    ::close(fd);
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Polled rather than F_OFD_SETLKW, so that a holder that never lets go
  // gives a clear failure instead of a program that hangs.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int cause = errno;
    const bool busy = cause == EAGAIN || cause == EACCES || cause == EINTR;
    if (!busy || std::chrono::steady_clock::now() >= deadline) {
      error_ = busy ? path + " is being changed by another program"
                    : "cannot lock " + lockPath + ": " + std::strerror(cause);
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lantern
