// FaultyFiles: the real file system, except that the Nth write from now fails
// (like a full disk), so tests can prove that no save loses the last good file.
#pragma once

#include "platform/files.h"

namespace lantern {

class FaultyFiles final : public Files {
 public:
  // failOnWrite: the 1-based number of the write that fails (0: none fails).
  explicit FaultyFiles(int failOnWrite = 0) : failOnWrite_(failOnWrite) {}
  void FailOnWrite(int n) { failOnWrite_ = n; writes_ = 0; }
  // From the Nth write on, every write fails (a disk that stays full).
  void FailFromWrite(int n) { FailOnWrite(n); failAfter_ = true; }
  int Writes() const { return writes_; }

  std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) override {
    return RealFiles().ReadAll(path, maxSize);
  }
  std::optional<std::string> ReadAt(const std::string& path, std::uint64_t offset, std::uint64_t size) override {
    return RealFiles().ReadAt(path, offset, size);
  }
  bool WriteAtomic(const std::string& path, std::string_view data) override {
    return !Fails() && RealFiles().WriteAtomic(path, data);
  }
  bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) override {
    return !Fails() && RealFiles().WriteAt(path, offset, data);
  }
  bool Append(const std::string& path, std::string_view data) override {
    return !Fails() && RealFiles().Append(path, data);
  }
  std::optional<std::uint64_t> Size(const std::string& path) override { return RealFiles().Size(path); }

 private:
  bool Fails() {
    ++writes_;
    return failOnWrite_ > 0 && (writes_ == failOnWrite_ || (failAfter_ && writes_ > failOnWrite_));
  }
  int failOnWrite_;
  int writes_ = 0;
  bool failAfter_ = false;
};

}  // namespace lantern
