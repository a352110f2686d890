// Files: whole-file input and output for the core.
//
// Saving is the most dangerous thing the program does, so every whole-file
// save goes through WriteAtomic: the data is written to a temporary file in the
// target's folder, flushed, and renamed over the old file, and the folder is
// flushed; a failure at any step leaves the old file as it was and reports it.
// A path that is a symbolic link is written through to the file it names.
// Temporary files are ".NAME.tmp-XXXXXX" for the file NAME, mode 0600 while
// they are written, and locked by their writer (an open-file-description
// lock), so that one left behind by a writer that died is recognised and
// removed when the file is next written. Tests install a Files that fails on
// the Nth write, or a DiskFault that makes one step of a real write fail
// (platform/fake/faulty_files.h), to prove it.
//
// Every reader and writer refuses a path that is not a regular file (a FIFO,
// a device, a folder) before it reads or writes a byte, so that such a path
// can never block the program.
#pragma once

#include <cstdint>
#include <functional>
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

  // Replaces the file's content atomically (temporary file, flush, rename,
  // flush of the folder). The file keeps its permission bits; a new file gets
  // 0600. False, with the old file as it was, when any step fails.
  virtual bool WriteAtomic(const std::string& path, std::string_view data) = 0;

  // Writes data at `offset` of an existing file (creating it 0600 when
  // absent); on a failure the bytes it overwrote are put back and the file is
  // truncated back to its old length (removed when this write created it).
  virtual bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) = 0;

  // Appends data to a file (creating it 0600 when absent); on a failure the file is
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

// The file a path names after following the symbolic links of its last part:
// the path itself when it is no link, names nothing yet, or loops.
std::string ResolvedPath(const std::string& path);

// Why a path cannot be read as a file ("does not exist", "is not a regular
// file", ...), for messages after a read failed; empty when nothing is seen
// wrong with it.
std::string ReadProblem(const std::string& path);

// The name of a temporary file of WriteAtomic for the file `name` (without
// folder), with the six characters that make it unique: ".NAME.tmp-XXXXXX".
std::string TemporaryNameFor(const std::string& name, std::string_view unique = "XXXXXX");

// The steps of the real file system's writes that a full or failing disk can
// make fail.
enum class DiskStep { Write, FileSync, Rename, FolderSync };
// Tests only: called before each step with the path of the file (or folder)
// the step works on; 0 lets the step go ahead, an errno value makes it fail
// with that error.
using DiskFault = std::function<int(DiskStep step, const std::string& path)>;
// Installs the fault (an empty function: none) and returns the previous one.
DiskFault SetDiskFault(DiskFault fault);

}  // namespace lantern
