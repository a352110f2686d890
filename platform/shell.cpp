#include "platform/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace lantern {
namespace {

StartError FromErrno(int error) {
  switch (error) {
    case 0: return StartError::None;
    case ENOENT: return StartError::FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return StartError::PathNotFound;
    case ENOEXEC:
    case EACCES: return StartError::BadFormat;
    case ENOMEM:
    case EAGAIN: return StartError::OutOfResources;
    default: return StartError::Other;
  }
}

class PosixShell final : public Shell {
 public:
  StartError StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
    return Spawn(program, arguments, false);
  }

  StartError OpenDocument(const std::string& target) override {
    // The opener takes one document and a few options of its own: a target that
    // would read as an option is refused rather than passed on.
    if (target.empty() || target[0] == '-') return StartError::FileNotFound;
    return Spawn("xdg-open", {target}, true);
  }

 private:
  static StartError Spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath) {
    int child = 0;
    const StartError error = SpawnProgram(program, arguments, searchPath, child);
    if (error == StartError::None) ReapLater(child);
    return error;
  }

  // The started program is not waited for by the caller: a thread of its own
  // collects it the moment it ends (a browser opener ends at once), so that
  // none stays behind as a zombie.
  static void ReapLater(int child) {
    std::thread([child] {
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
};

PosixShell realShell;
Shell* currentShell = &realShell;

}  // namespace

StartError SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, bool searchPath,
                        int& processId) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child starts with no blocked signals and the default handlers, whatever
  // this program set up for itself (signals waited for by a thread, SIGCHLD ignored).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGCHLD, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t child = 0;
  int error = searchPath ? posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv.data(), environ)
                         : posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  processId = error == 0 ? child : 0;
  return FromErrno(error);
}

Shell& RealShell() { return realShell; }
Shell& TheShell() { return *currentShell; }

Shell* SetShell(Shell* shell) {
  Shell* previous = currentShell == &realShell ? nullptr : currentShell;
  currentShell = shell ? shell : &realShell;
  return previous;
}

}  // namespace lantern
