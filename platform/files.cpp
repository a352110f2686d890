#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace lantern {
namespace {

// Writes go to the disk in pieces of this size, so that a disk that fills up
// part-way is met as it would be by a long write.
constexpr std::size_t kWritePiece = 1 << 16;
// Symbolic links followed to reach the file a path names, as the system does.
constexpr int kMaxLinks = 40;
// Attempts at a temporary file that no one else holds.
constexpr int kTemporaryAttempts = 8;
constexpr std::string_view kTemporaryWord = ".tmp-";
constexpr std::size_t kUniqueLength = 6;

DiskFault& InstalledFault() {
  static DiskFault fault;
  return fault;
}

// 0 when the step may go ahead, else the errno value it fails with.
int Fault(DiskStep step, const std::string& path) {
  const DiskFault& fault = InstalledFault();
  return fault ? fault(step, path) : 0;
}

// Runs a step that returns 0 on success; false (with errno set) when it or
// the installed fault fails it.
template <typename Call>
bool Step(DiskStep step, const std::string& path, Call call) {
  if (const int error = Fault(step, path)) {
    errno = error;
    return false;
  }
  return call() == 0;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names after following symbolic links in its last part; the
// path itself when it is no link or names nothing yet. No value for a loop.
std::optional<std::string> ResolveLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    path = target.is_absolute() ? target.string() : FolderOf(path) + "/" + target.string();
  }
  return std::nullopt;
}

// Opens a file that must be a regular file. O_NONBLOCK keeps the open itself
// from waiting on a FIFO or a device; it is cleared once the file is known
// to be regular. -1 (errno set) when it cannot be opened or is not regular;
// else the descriptor, with the file's details in `info`.
int OpenRegular(const std::string& path, int flags, struct stat& info, mode_t mode = 0) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int cause = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = cause;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writes all of data at `position`, piece by piece.
bool WriteFully(int fd, std::string_view data, off_t position, const std::string& path) {
  while (!data.empty()) {
    const std::size_t piece = std::min(data.size(), kWritePiece);
    if (const int error = Fault(DiskStep::Write, path)) {
      errno = error;
      return false;
    }
    ssize_t written = ::pwrite(fd, data.data(), piece, position);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
    position += written;
  }
  return true;
}

// Flushes a folder, so that a new name in it (a rename, a created file)
// survives a crash. A file system that cannot flush folders (EINVAL) has
// nothing more to flush.
bool SyncFolder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = Step(DiskStep::FolderSync, folder, [dir] { return ::fsync(dir); }) || errno == EINVAL;
  ::close(dir);
  return synced;
}

// Takes the lock that marks a temporary file as in use by a live writer.
bool LockTemporary(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether `path` still names the file open on fd.
bool NamesTheOpenFile(const std::string& path, int fd) {
  struct stat named {}, open {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

bool IsTemporaryOf(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kUniqueLength || entry.substr(0, prefix.size()) != prefix) return false;
  entry.remove_prefix(prefix.size());
  return std::all_of(entry.begin(), entry.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Removes the temporary files of `name` in `folder` that no live writer
// holds: those a writer left behind when it died or was killed.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  const std::string prefix = TemporaryNameFor(name, "");
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    const std::string path = folder + "/" + entry->d_name;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info {};
    // The name is checked again under the lock: the file may have been
    // renamed into place, and the name taken by a new writer, meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockTemporary(fd) && NamesTheOpenFile(path, fd)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Creates and locks a new temporary file of `name` in `folder` (mode 0600).
int CreateTemporary(const std::string& folder, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary = folder + "/" + TemporaryNameFor(name);
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Another writer's cleaning may have found the file before it was
    // locked, and removed it (or be about to): then try a new one.
    if (LockTemporary(fd) && NamesTheOpenFile(temporary, fd)) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

class PosixFiles final : public Files {
 public:
  std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) override {
    struct stat info {};
    int fd = OpenRegular(path, O_RDONLY, info);
    if (fd < 0) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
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
    struct stat info {};
    int fd = OpenRegular(path, O_RDONLY, info);
    if (fd < 0) return std::nullopt;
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
    const std::optional<std::string> target = ResolveLinks(path);
    if (!target) return false;
    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    // A FIFO or a device is never replaced by a plain file.
    if (exists && !S_ISREG(old.st_mode)) return false;
    const std::string folder = FolderOf(*target);
    const std::string name = NameOf(*target);
    RemoveStaleTemporaries(folder, name);

    std::string temporary;
    int fd = CreateTemporary(folder, name, temporary);
    if (fd < 0) return false;
    // The temporary stays 0600 until it is complete; a new file keeps that,
    // a replaced one gets the old file's permission bits.
    bool ok = WriteFully(fd, data, 0, temporary) && (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) &&
              Step(DiskStep::FileSync, temporary, [fd] { return ::fsync(fd); }) &&
              // Renamed while still open and locked, so that no one takes it
              // for a temporary that was left behind.
              Step(DiskStep::Rename, temporary, [&] { return ::rename(temporary.c_str(), target->c_str()); });
    if (!ok) ::unlink(temporary.c_str());
    ok = ::close(fd) == 0 && ok;
    return ok && SyncFolder(folder);
  }

  bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) override {
    return WriteWithRollback(path, static_cast<off_t>(offset), false, data);
  }

  bool Append(const std::string& path, std::string_view data) override {
    return WriteWithRollback(path, 0, true, data);
  }

  std::optional<std::uint64_t> Size(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  static bool WriteWithRollback(const std::string& path, off_t offset, bool atEnd, std::string_view data) {
    if (offset < 0) return false;
    const std::optional<std::string> target = ResolveLinks(path);
    if (!target) return false;
    const std::string folder = FolderOf(*target);
    RemoveStaleTemporaries(folder, NameOf(*target));
    // Whether this write creates the file: a failed write then removes it
    // again rather than leaving an empty file behind.
    bool created = false;
    struct stat info {};
    int fd = OpenRegular(*target, O_RDWR | O_NOFOLLOW, info);
    if (fd < 0 && errno == ENOENT) {
      fd = OpenRegular(*target, O_RDWR | O_NOFOLLOW | O_CREAT | O_EXCL, info, 0600);
      created = fd >= 0;
    }
    if (fd < 0) return false;
    const off_t oldLength = info.st_size;
    const off_t position = atEnd ? oldLength : offset;
    // The bytes this write covers within the old length, to put back when
    // it fails part-way.
    std::string overwritten;
    if (position < oldLength) {
      overwritten.resize(static_cast<std::size_t>(std::min<off_t>(oldLength - position, static_cast<off_t>(data.size()))));
      if (::pread(fd, overwritten.data(), overwritten.size(), position) != static_cast<ssize_t>(overwritten.size())) {
        ::close(fd);
        return false;
      }
    }
    bool ok = WriteFully(fd, data, position, *target) &&
              Step(DiskStep::FileSync, *target, [fd] { return ::fsync(fd); }) && (!created || SyncFolder(folder));
    if (!ok) {
      // Nothing more can be done when putting the old state back fails too.
      if (WriteFully(fd, overwritten, position, *target) && ::ftruncate(fd, oldLength) == 0) ::fsync(fd);
    }
    ok = (::close(fd) == 0) && ok;
    if (!ok && created) ::unlink(target->c_str());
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

std::string ResolvedPath(const std::string& path) { return ResolveLinks(path).value_or(path); }

std::string ReadProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "it does not exist" : std::string(std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return "";
}

std::string TemporaryNameFor(const std::string& name, std::string_view unique) {
  std::string temporary = "." + name;
  temporary += kTemporaryWord;
  temporary += unique;
  return temporary;
}

DiskFault SetDiskFault(DiskFault fault) { return std::exchange(InstalledFault(), std::move(fault)); }

}  // namespace lantern
