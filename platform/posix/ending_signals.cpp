/*
 * Turns an ending signal into a call of the loop's Quit: the signals stay blocked, and a detached
 * thread takes the first one with sigwait.
 */
#include "platform/posix/ending_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace lantern {
namespace {

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void BlockEndingSignals() {
  sigset_t signals = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void WatchEndingSignals(EventLoop& loop, const std::string& programName) {
  // The name is copied but the loop is held by reference, so the loop must outlive this thread.
  std::thread([&loop, programName] {
    sigset_t signals = EndingSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    if (signal == SIGINT) {
      std::printf("%s%s: ending (Ctrl+C)\n", ::isatty(STDOUT_FILENO) ? "\n" : "", programName.c_str());
    }
    loop.Quit();
  }).detach();
}

}  // namespace lantern
