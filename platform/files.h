// Files: whole-file input and output for the core.
//
// Saving is the most dangerous thing the program does, so every whole-file
// save goes through WriteAtomic: the data is written to a temporary file in the
// same folder, flushed, and renamed over the old file; a failure at any step
// leaves the old file as it was. Tests install a Files that fails on the Nth
// write (platform/fake/faulty_files.h) to prove it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lantern {

class Files {
 public:
  virtual ~Files() = default;

  // The whole file, or no value when it cannot be opened or read, or when it is
  // larger than maxSize bytes.
  virtual std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) = 0;

  // Up to `size` bytes from `offset` (fewer at the end of the file), or no
  // value when the file cannot be opened or read.
  virtual std::optional<std::string> ReadAt(const std::string& path, std::uint64_t offset, std::uint64_t size) = 0;

  // Replaces the file's content atomically (temporary file, flush, rename).
  virtual bool WriteAtomic(const std::string& path, std::string_view data) = 0;

  // Writes data at `offset` of an existing file (creating it when absent); on a
  // failure the file is truncated back to its old length (removed when this
  // write created it).
  virtual bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) = 0;

  // Appends data to a file (creating it when absent); on a failure the file is
  // truncated back to its old length (removed when this write created it).
  virtual bool Append(const std::string& path, std::string_view data) = 0;

  // The size of a file, or no value when it does not exist.
  virtual std::optional<std::uint64_t> Size(const std::string& path) = 0;
};

// The program-wide Files; the real file system unless a test installed another.
Files& TheFiles();
// Installs files (nullptr restores the real file system) and returns the previous one.
Files* SetFiles(Files* files);

// The real file system.
Files& RealFiles();

}  // namespace lantern
