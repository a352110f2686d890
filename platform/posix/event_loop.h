// PosixEventLoop: the real user-interface thread loop.
//
// Whoever calls Run owns the user-interface thread. Other threads hand events
// over with Post; the loop sleeps on a condition variable until the next timer
// is due or an event arrives. Timers run on the monotonic clock, so a change
// of the wall-clock time does not stall or rush them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/event_loop.h"

namespace lantern {

class PosixEventLoop final : public EventLoop {
 public:
  void StartTimer(int id, int intervalMs, std::function<void()> onTick) override;
  void StopTimer(int id) override;
  bool TimerRunning(int id) const override;

  void Post(std::function<void()> event) override;
  void Run() override;
  void RunFor(int milliseconds) override;
  void RunUntil(const std::function<bool()>& done) override;
  void Quit() override;
  bool QuitRequested() const override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Timer {
    std::chrono::milliseconds interval{0};
    TimePoint due;
    std::function<void()> onTick;
    unsigned generation = 0;
  };

  // Runs what is ready; sleeps until `until` or the next due timer otherwise.
  void RunOnce(TimePoint until);
  void RunDueTimers();

  // Timers are touched only on the user-interface thread.
  std::map<int, Timer> timers_;
  unsigned nextGeneration_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  bool quit_ = false;
};

}  // namespace lantern
