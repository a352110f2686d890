/*
 * Simulates a loop on a millisecond counter that moves only in MoveTo. Advance drains the posted
 * events, then jumps from one due timer to the next, draining again after each tick; Run repeats
 * this for the nearest due time. The mutex guards the posted queue and the quit flag, while timers
 * and time are used without it.
 */
#include "platform/fake/fake_event_loop.h"

#include <algorithm>

namespace lantern {

FakeEventLoop::FakeEventLoop(FakeClock* clock) : clock_(clock) {
  if (clock_) clockStart_ = clock_->Now();
}

void FakeEventLoop::StartTimer(int id, int intervalMs, std::function<void()> onTick) {
  Timer& timer = timers_[id];
  // An interval of 0 would leave the timer due at the same moment after each tick, and Advance
  // would never get past it.
  timer.interval = intervalMs < 1 ? 1 : intervalMs;
  timer.due = nowMs_ + timer.interval;
  timer.onTick = std::move(onTick);
  timer.generation = ++nextGeneration_;
}

void FakeEventLoop::StopTimer(int id) { timers_.erase(id); }

bool FakeEventLoop::TimerRunning(int id) const { return timers_.count(id) != 0; }

int FakeEventLoop::TimerInterval(int id) const {
  auto found = timers_.find(id);
  return found == timers_.end() ? 0 : found->second.interval;
}

void FakeEventLoop::Post(std::function<void()> event) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(event));
}

void FakeEventLoop::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
}

bool FakeEventLoop::QuitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

void FakeEventLoop::RunPosted() {
  for (;;) {
    std::function<void()> event;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty() || quit_) return;
      event = std::move(posted_.front());
      posted_.pop_front();
    }
    // Runs outside the lock, because the event may itself call Post or Quit, which take the same
    // mutex.
    event();
  }
}

void FakeEventLoop::MoveTo(std::int64_t ms) {
  nowMs_ = ms;
  // The clock counts whole seconds: at 1500 ms it stands 1 second after its start.
  if (clock_) clock_->Set(clockStart_ + nowMs_ / 1000);
}

void FakeEventLoop::Advance(std::int64_t milliseconds) {
  const std::int64_t end = nowMs_ + milliseconds;
  RunPosted();
  while (!QuitRequested()) {
    // The earliest due timer within the span; ties go to the lower id.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    MoveTo(next->second.due);
    // Rescheduled before the tick, so that a handler that restarts or stops its own timer has the
    // last word. The handler is copied because StopTimer would destroy the stored one while it
    // runs.
    next->second.due = nowMs_ + next->second.interval;
    std::function<void()> onTick = next->second.onTick;
    onTick();
    RunPosted();
  }
  // After Quit the time stays where the loop stopped instead of jumping to the end of the span.
  if (!QuitRequested()) MoveTo(end);
}

void FakeEventLoop::Run() {
  RunPosted();
  while (!QuitRequested() && !timers_.empty()) {
    std::int64_t nextDue = timers_.begin()->second.due;
    for (const auto& [id, timer] : timers_) nextDue = std::min(nextDue, timer.due);
    // Advancing exactly to the nearest due time also runs the other timers due at that moment.
    Advance(nextDue - nowMs_);
  }
}

}  // namespace lantern
