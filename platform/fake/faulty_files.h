// FaultyFiles: the real file system, except that the Nth write from now fails
// (like a full disk), so tests can prove that no save loses the last good file.
// DiskFaults goes further down: one step of a real write (a piece of data, a
// flush, the rename) fails part-way, with the temporary file already made.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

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

// While it lives, the Nth time (from 1) that `step` comes in a real write, it
// fails: a piece of data with ENOSPC (a full disk), a flush, rename or folder
// flush with EIO (nth 0: none fails). `watch`, when given, sees every step
// first.
class DiskFaults {
 public:
  using Watch = std::function<void(DiskStep step, const std::string& path)>;
  explicit DiskFaults(DiskStep step, int nth = 1, Watch watch = {}) {
    previous_ = SetDiskFault([this, step, nth, watch = std::move(watch)](DiskStep now, const std::string& path) {
      if (watch) watch(now, path);
      if (now != step || nth == 0 || ++seen_ != nth) return 0;
      ++failed_;
      return step == DiskStep::Write ? ENOSPC : EIO;
    });
  }
  ~DiskFaults() { SetDiskFault(std::move(previous_)); }
  DiskFaults(const DiskFaults&) = delete;
  DiskFaults& operator=(const DiskFaults&) = delete;

  // How many steps were made to fail (0 when the step never came that often).
  int Failed() const { return failed_; }

 private:
  DiskFault previous_;
  int seen_ = 0;
  int failed_ = 0;
};

}  // namespace lantern
