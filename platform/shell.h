// Shell: starting programs and opening documents.
//
// Programs are started with an argument list (posix_spawn), never through a
// command interpreter, so no part of a path or an address can run a command.
// Documents and web addresses are opened with the desktop's opener
// (xdg-open), the address handed over as one argument.
#pragma once

#include <string>
#include <vector>

namespace lantern {

// Why a program could not be started.
enum class StartError { None, FileNotFound, PathNotFound, BadFormat, OutOfResources, Other };

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts `program` with `arguments` (argv[1] onwards) and does not wait for it.
  virtual StartError StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
  // Opens a document or web address with its default program.
  virtual StartError OpenDocument(const std::string& target) = 0;
};

// Starts `program` with `arguments` (searched on PATH when searchPath) in a
// session of its own, with default signal handling, and gives its process id
// in processId: the caller waits for it (waitpid). Used by the Shell and by
// the sound programs, which must stop what they started.
StartError SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, bool searchPath,
                        int& processId);

// The program-wide Shell; the real one unless a test installed another.
Shell& TheShell();
// Installs shell (nullptr restores the real one) and returns the previous one.
Shell* SetShell(Shell* shell);
// The real one.
Shell& RealShell();

}  // namespace lantern
