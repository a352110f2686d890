// The temporary plain copies of stored objects.
//
// Copies are plain bytes of protected data, so they live in a folder that only
// this user can enter: "<home>/temp/copies-XXXXXX" (0700, one per process), or
// "lantern-copies-XXXXXX" in the system's temporary folder until the home is
// known. Inside it every store gets its own numbered folder, and a copy is
// named by object number, checksum and extension, so two stores or two
// objects never share a copy. Copies go when their object is deleted, when
// the store's copies are released, and at exit. A folder in the home holds a
// lock file that its process keeps locked while it runs; a folder whose lock
// nobody holds was left by a copy that ended without tidying up (a crash), and
// the next copy to make its own folder there removes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "document/store_temp_copies.h"

#include "document/file_object_store.h"

namespace lantern {

namespace fs = std::filesystem;

namespace {

class TemporaryCopies {
 public:
  ~TemporaryCopies() { RemoveAll(); }

  void SetRoot(const std::string& root) {
    if (root == root_) return;
    RemoveAll();
    root_ = root;
  }

  // The private folder, made on first use; empty when it cannot be made.
  const std::string& Folder() {
    if (!folder_.empty()) return folder_;
    std::string pattern;
    std::error_code error;
    if (root_.empty()) {
      pattern = (fs::temp_directory_path(error) / "lantern-copies-XXXXXX").string();
      if (error) return folder_;
    } else {
      const std::string parent = root_ + (root_.back() == '/' ? "" : "/") + "temp";
      if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return folder_;
      struct stat info {};
      // The parent must be this user's own folder and closed to others.
      if (::lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return folder_;
      if ((info.st_mode & 077) != 0 && ::chmod(parent.c_str(), 0700) != 0) return folder_;
      pattern = parent + "/copies-XXXXXX";
    }
    if (::mkdtemp(pattern.data()) == nullptr) return folder_;  // mkdtemp makes it 0700
    folder_ = pattern;
    if (!root_.empty()) {
      lockFd_ = LockedFile(folder_ + "/" + std::string(kLockName), true);
      RemoveAbandonedFolders(fs::path(folder_).parent_path());
    }
    return folder_;
  }

  // The folder of one store's copies; empty when it cannot be made.
  std::string StoreFolder(const std::string& storePath, bool make) {
    std::error_code error;
    const std::string key = fs::weakly_canonical(storePath, error).string();
    auto found = stores_.find(key);
    if (found == stores_.end()) {
      if (!make) return "";
      found = stores_.emplace(key, nextStore_++).first;
    }
    if (Folder().empty()) return "";
    const std::string folder = folder_ + "/store" + std::to_string(found->second);
    if (make && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return folder;
  }

  void RemoveStore(const std::string& storePath) {
    const std::string folder = StoreFolder(storePath, false);
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
  }

  void RemoveAll() {
    std::error_code error;
    if (!folder_.empty()) fs::remove_all(folder_, error);
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    folder_.clear();
    stores_.clear();
  }

 private:
  static constexpr std::string_view kLockName = ".lock";

  // The file opened and write-locked (an open-file-description lock, released
  // when the descriptor closes, also when the process dies); -1 when it cannot
  // be opened or another process holds the lock.
  static int LockedFile(const std::string& path, bool create) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Copy folders beside ours whose lock file nobody holds. A folder without a
  // lock file may be one that another copy has only just made: it stays.
  void RemoveAbandonedFolders(const fs::path& parent) const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("copies-") || entry.path() == fs::path(folder_) || !entry.is_directory(error) ||
          entry.is_symlink(error)) {
        continue;
      }
      int fd = LockedFile((entry.path() / std::string(kLockName)).string(), false);
      if (fd < 0) continue;
      std::error_code removeError;
      fs::remove_all(entry.path(), removeError);
      ::close(fd);
    }
  }

  int lockFd_ = -1;
  std::string root_;
  std::string folder_;
  std::map<std::string, int> stores_;
  int nextStore_ = 1;
};

TemporaryCopies& Copies() {
  static TemporaryCopies copies;
  return copies;
}

std::string CopyName(std::string_view number, std::string_view checksumText, std::string_view extension) {
  std::string name = "BiFi";
  name += number;
  name += '_';
  name += checksumText;
  name += extension;
  return name;
}

}  // namespace

std::string TemporaryCopyPath(const std::string& storePath, std::int32_t number, std::uint32_t checksum,
                              std::string_view extension, bool makeFolder) {
  if (!IsSafeStoreExtension(extension)) return "";
  const std::string folder = Copies().StoreFolder(storePath, makeFolder);
  if (folder.empty()) return "";
  return folder + "/" + CopyName(std::to_string(number), std::to_string(checksum), extension);
}

void RemoveTemporaryCopy(const std::string& storePath, std::string_view number, std::string_view checksumText,
                         std::string_view extension) {
  if (!IsSafeStoreExtension(extension)) return;
  for (char c : std::string(number) + std::string(checksumText)) {
    if (c < '0' || c > '9') return;  // never a name that these records could not have made
  }
  const std::string folder = Copies().StoreFolder(storePath, false);
  if (folder.empty()) return;
  std::error_code error;
  fs::remove(folder + "/" + CopyName(number, checksumText, extension), error);
}

void RemoveStoreCopies(const std::string& storePath) { Copies().RemoveStore(storePath); }

void SetTemporaryCopiesRoot(const std::string& root) { Copies().SetRoot(root); }
std::string TemporaryCopiesFolder() { return Copies().Folder(); }
void RemoveTemporaryCopies() { Copies().RemoveAll(); }

}  // namespace lantern
