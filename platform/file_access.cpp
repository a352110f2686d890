/*
 * Answers questions about one path from its mode bits or a trial open, without changing the file;
 * symbolic links are followed, so both answers concern the file a link leads to.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lantern {

bool MayReplaceFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  const uid_t person = ::geteuid();
  if (person == info.st_uid) return (info.st_mode & S_IWUSR) != 0;
  // access() would grant the superuser writing whatever the mode, so the bits decide here: 0444
  // gives false, 0464 true.
  if (person == 0) return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::access(path.c_str(), W_OK) == 0;
}

std::string WhyUnreadable(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    switch (errno) {
      case ENOENT: return "it does not exist";
      case EACCES: return "no permission to read it";
      case ENOTDIR: return "a part of its path is not a folder";
      default: return std::strerror(errno);
    }
  }
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!statted) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  return "";
}

}  // namespace lantern
