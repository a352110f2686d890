/*
 * Runs posted events and timers on one thread. Post and Quit change the queue and the quit flag
 * under the mutex and wake the loop; the timers have no lock. Each round of RunOnce sleeps until
 * there is work, runs the waiting events, then the timers that are due.
 */
#include "platform/posix/event_loop.h"

#include <vector>

namespace lantern {

void PosixEventLoop::StartTimer(int id, int intervalMs, std::function<void()> onTick) {
  Timer& timer = timers_[id];
  timer.interval = std::chrono::milliseconds(intervalMs < 1 ? 1 : intervalMs);
  timer.due = std::chrono::steady_clock::now() + timer.interval;
  timer.onTick = std::move(onTick);
  // A fresh number for each start lets RunDueTimers tell a restarted timer from the one it found
  // due under the same id.
  timer.generation = ++nextGeneration_;
}

void PosixEventLoop::StopTimer(int id) { timers_.erase(id); }

bool PosixEventLoop::TimerRunning(int id) const { return timers_.count(id) != 0; }

void PosixEventLoop::Post(std::function<void()> event) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(event));
  }
  wake_.notify_one();
}

void PosixEventLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
}

bool PosixEventLoop::QuitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

void PosixEventLoop::Run() {
  while (!QuitRequested()) RunOnce(TimePoint::max());
}

void PosixEventLoop::RunFor(int milliseconds) {
  TimePoint until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!QuitRequested() && std::chrono::steady_clock::now() < until) RunOnce(until);
}

// The 50 ms limit makes an idle loop check done again even when no event wakes it.
void PosixEventLoop::RunUntil(const std::function<bool()>& done) {
  while (!QuitRequested() && !done()) RunOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
}

void PosixEventLoop::RunOnce(TimePoint until) {
  TimePoint wakeAt = until;
  for (const auto& [id, timer] : timers_) {
    if (timer.due < wakeAt) wakeAt = timer.due;
  }
  std::deque<std::function<void()>> ready;
  {
    std::unique_lock lock(mutex_);
    if (posted_.empty() && !quit_) {
      if (wakeAt == TimePoint::max()) {
        wake_.wait(lock, [this] { return !posted_.empty() || quit_; });
      } else {
        wake_.wait_until(lock, wakeAt, [this] { return !posted_.empty() || quit_; });
      }
    }
    // Taking the whole queue lets events run without the mutex, so they may call Post; what they
    // post waits for the next round.
    ready.swap(posted_);
  }
  for (auto& event : ready) {
    // After Quit the rest of this batch is dropped unrun.
    if (QuitRequested()) return;
    event();
  }
  RunDueTimers();
}

void PosixEventLoop::RunDueTimers() {
  TimePoint now = std::chrono::steady_clock::now();
  // Handlers may change timers_, so the due ones are listed before any runs.
  std::vector<std::pair<int, unsigned>> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= now) due.emplace_back(id, timer.generation);
  }
  for (const auto& [id, generation] : due) {
    if (QuitRequested()) return;
    // A handler that ran before may have stopped or restarted this timer.
    auto found = timers_.find(id);
    if (found == timers_.end() || found->second.generation != generation) continue;
    // Counted from now, so missed ticks are not made up: a 100 ms timer that runs 350 ms late
    // ticks once, then is due 100 ms later.
    found->second.due = std::chrono::steady_clock::now() + found->second.interval;
    std::function<void()> onTick = found->second.onTick;  // the handler may replace it
    onTick();
  }
}

}  // namespace lantern
