#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace lantern {
namespace {

bool WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class PosixFiles final : public Files {
 public:
  std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > maxSize) {
      ::close(fd);
      return std::nullopt;
    }
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t got = ::read(fd, data.data() + done, data.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (done != data.size()) return std::nullopt;
    return data;
  }

  std::optional<std::string> ReadAt(const std::string& path, std::uint64_t offset, std::uint64_t size) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return std::nullopt;
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    std::string data(offset >= length ? 0 : static_cast<std::size_t>(std::min(size, length - offset)), '\0');
    std::size_t done = 0;
    bool failed = false;
    while (done < data.size()) {
      ssize_t got = ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (failed) return std::nullopt;
    data.resize(done);
    return data;
  }

  bool WriteAtomic(const std::string& path, std::string_view data) override {
    std::string folder = FolderOf(path);
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // Keep the old file's permissions; a new file gets the user's default.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
      ::fchmod(fd, old.st_mode & 07777);
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
    }
    bool ok = WriteFully(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
      ::unlink(temporary.c_str());
      return false;
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }

  bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) override {
    return WriteWithRollback(path, O_WRONLY | O_CREAT | O_CLOEXEC, offset, false, data);
  }

  bool Append(const std::string& path, std::string_view data) override {
    return WriteWithRollback(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0, true, data);
  }

  std::optional<std::uint64_t> Size(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  static bool WriteWithRollback(const std::string& path, int flags, std::uint64_t offset, bool atEnd,
                                std::string_view data) {
    // Whether this write creates the file: a failed write then removes it
    // again rather than leaving an empty file behind.
    bool created = false;
    int fd = ::open(path.c_str(), flags & ~O_CREAT);
    if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) {
      fd = ::open(path.c_str(), flags | O_EXCL, 0666);
      created = fd >= 0;
    }
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      ::close(fd);
      return false;
    }
    off_t oldLength = info.st_size;
    off_t position = atEnd ? oldLength : static_cast<off_t>(offset);
    bool ok = ::lseek(fd, position, SEEK_SET) == position && WriteFully(fd, data) && ::fsync(fd) == 0;
    if (!ok) {
      if (::ftruncate(fd, oldLength) != 0) { /* nothing more can be done */ }
    }
    ok = (::close(fd) == 0) && ok;
    if (!ok && created) ::unlink(path.c_str());
    return ok;
  }
};

PosixFiles posixFiles;
Files* currentFiles = &posixFiles;

}  // namespace

Files& RealFiles() { return posixFiles; }
Files& TheFiles() { return *currentFiles; }

Files* SetFiles(Files* files) {
  Files* previous = currentFiles == &posixFiles ? nullptr : currentFiles;
  currentFiles = files ? files : &posixFiles;
  return previous;
}

}  // namespace lantern
