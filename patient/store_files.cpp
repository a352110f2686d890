/*
 * Wraps saving, renaming and folder making so that each outcome comes back as a return value,
 * without a message. RenameAside builds on RenameNoReplace; the other functions stand alone.
 */
#include "patient/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "crypto/scrambler.h"

namespace lantern {

int SaveToStore(Scrambler& scrambler, const std::string& path) {
  if (scrambler.SaveFile(path) == Scrambler::kWritten) return Scrambler::kWritten;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return Scrambler::kPathRefused;
  // A false result covers a missing reserve file as well as a failed deletion; either way no room
  // was gained, so no second write is tried.
  if (!std::filesystem::remove(folder / "phb.oxl", error)) return kStoreFull;
  return scrambler.SaveFile(path) == Scrambler::kWritten ? Scrambler::kWritten : kStoreFull;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

std::string RenameAside(const std::string& path, const std::string& suffix) {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    // For "a.oxl" and suffix ".bad" the names tried are "a.oxl.bad", "a.oxl.bad-2" and so on up to
    // "-100". Only a taken name leads to another attempt.
    const std::string target = path + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt));
    const int error = RenameNoReplace(path, target);
    if (error == 0) return target;
    if (error != EEXIST) return {};
  }
  return {};
}

bool EnsureFolder(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A failed mkdir still counts as success when the folder exists by now, for example because
  // another process made it meanwhile.
  return ::mkdir(path.c_str(), 0700) == 0 || std::filesystem::is_directory(folder, error);
}

}  // namespace lantern
