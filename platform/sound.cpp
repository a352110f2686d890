/*
 * Recording and playing are done by child processes, and a process id per direction is the only
 * state kept about them. A request builds an argument list with LineFor, Start launches it, and
 * End stops and collects the child before its id is replaced. Id 0 stands for no child throughout,
 * so stopping twice does no harm. Stopping blocks the calling thread, for about two seconds if the
 * program ignores SIGINT.
 */
#include "platform/sound.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/log.h"
#include "platform/shell.h"

namespace lantern {
namespace {

// Splits at white space only; quotes have no meaning, so a word cannot contain a space. A command
// of blanks gives no words, which LineFor treats as not configured.
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // Empty PATH entries are skipped rather than read as the current folder.
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The configured words, else the first installed of the usual programs with
// the arguments that make it write or read a wave file; the path goes last.
std::vector<std::string> LineFor(const std::vector<std::string>& configured,
                                 const std::vector<std::vector<std::string>>& usual, const std::string& path) {
  std::vector<std::string> line;
  if (!configured.empty()) {
    line = configured;
  } else {
    for (const std::vector<std::string>& candidate : usual) {
      if (Installed(candidate.front())) {
        line = candidate;
        break;
      }
    }
  }
  // An empty line stays empty, because a lone path would otherwise be started as the program.
  if (!line.empty()) line.push_back(path);
  return line;
}

int Start(const std::vector<std::string>& line) {
  if (line.empty()) return 0;
  int child = 0;
  const std::vector<std::string> arguments(line.begin() + 1, line.end());
  if (SpawnProgram(line.front(), arguments, true, child) != StartError::None) {
    Log("sound: " + line.front() + " cannot be started");
    return 0;
  }
  return child;
}

// Asks the program to end (a recorder finishes its file on SIGINT), waits a
// little, then ends it for good; the process is collected either way.
void End(int& child) {
  if (child == 0) return;
  // Zero means the child still runs. If it has already exited, this call collects it and no signal
  // is sent to an id the system may reuse.
  if (::waitpid(child, nullptr, WNOHANG) == 0) {
    ::kill(child, SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        // SIGKILL cannot be ignored, so a blocking wait is fine here; it is repeated when a signal
        // interrupts it, or the child would stay uncollected.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  child = 0;
}

ProgramSound realSound;
SoundDevice* currentSound = &realSound;

}  // namespace

ProgramSound::~ProgramSound() {
  End(recording_);
  End(playing_);
}

void ProgramSound::Configure(const std::string& recorderCommand, const std::string& playerCommand) {
  recorder_ = Words(recorderCommand);
  player_ = Words(playerCommand);
}

// With nothing configured and only arecord installed, "a.wav" gives arecord -q -f cd -t wav a.wav.
std::vector<std::string> ProgramSound::RecorderLine(const std::string& path) const {
  return LineFor(recorder_, {{"pw-record"}, {"arecord", "-q", "-f", "cd", "-t", "wav"}}, path);
}

std::vector<std::string> ProgramSound::PlayerLine(const std::string& path) const {
  return LineFor(player_, {{"pw-play"}, {"aplay", "-q"}, {"paplay"}}, path);
}

bool ProgramSound::StartRecording(const std::string& path) {
  End(recording_);
  recording_ = Start(RecorderLine(path));
  return recording_ != 0;
}

void ProgramSound::StopRecording() { End(recording_); }

bool ProgramSound::Play(const std::string& path) {
  End(playing_);
  playing_ = Start(PlayerLine(path));
  return playing_ != 0;
}

void ProgramSound::StopPlaying() { End(playing_); }

SoundDevice& TheSound() { return *currentSound; }

SoundDevice* SetSound(SoundDevice* device) {
  // The real device is reported as nullptr, so passing the result back to SetSound restores
  // whichever device was in place.
  SoundDevice* previous = currentSound == &realSound ? nullptr : currentSound;
  currentSound = device ? device : &realSound;
  return previous;
}

ProgramSound& RealSound() { return realSound; }

}  // namespace lantern
