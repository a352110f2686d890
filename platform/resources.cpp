/*
 * Picks the resource folder from three places in turn: the environment, the executable's folder,
 * the source tree.
 */
#include "platform/resources.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef LANTERN_SOURCE_DIR
#error "LANTERN_SOURCE_DIR must name the source folder"
#endif

namespace lantern {
namespace {

std::string ExecutableFolder() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty result makes ResourceFolder skip the folder beside the executable.
  if (error) return {};
  return executable.parent_path().string();
}

// "/opt/res//" becomes "/opt/res", while "/" alone is kept.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string ResourceFolder() {
  // An empty variable counts as unset; any other value is used without checking that the folder
  // exists.
  if (const char* fromEnvironment = std::getenv("LANTERN_RESOURCES"); fromEnvironment && *fromEnvironment) {
    return WithoutTrailingSlash(fromEnvironment);
  }
  std::string besideExecutable = ExecutableFolder();
  if (!besideExecutable.empty()) {
    std::error_code error;
    std::filesystem::path candidate = std::filesystem::path(besideExecutable) / "resources";
    // With the error argument, a folder that cannot be examined counts as absent instead of
    // throwing.
    if (std::filesystem::is_directory(candidate, error)) return candidate.string();
  }
  return WithoutTrailingSlash(std::string(LANTERN_SOURCE_DIR) + "/resources");
}

}  // namespace lantern
