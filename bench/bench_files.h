// Helpers of the benchmarks that touch files: the real file system counting
// the calls that pass through it, and a temporary folder removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace lantern {

// The real file system, counting what passes through it.
class CountingFiles final : public Files {
 public:
  std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) override {
    ++reads;
    return RealFiles().ReadAll(path, maxSize);
  }
  std::optional<std::string> ReadAt(const std::string& path, std::uint64_t offset, std::uint64_t size) override {
    ++reads;
    return RealFiles().ReadAt(path, offset, size);
  }
  bool WriteAtomic(const std::string& path, std::string_view data) override {
    ++writes;
    return RealFiles().WriteAtomic(path, data);
  }
  bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) override {
    ++writes;
    return RealFiles().WriteAt(path, offset, data);
  }
  bool Append(const std::string& path, std::string_view data) override {
    ++writes;
    return RealFiles().Append(path, data);
  }
  std::optional<std::uint64_t> Size(const std::string& path) override {
    ++probes;
    return RealFiles().Size(path);
  }

  long probes = 0;
  long reads = 0;
  long writes = 0;
};

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lantern-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace lantern
