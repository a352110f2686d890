// FakeEventLoop: an event loop whose time moves only when the test moves it.
//
// Advance(ms) runs the posted events, then every timer tick that falls within
// the span in the order of their due times, moving the linked FakeClock along
// so that the core's seconds and its timers agree. RunFor is Advance; Run
// advances tick by tick until Quit (or until nothing is left to run).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "platform/event_loop.h"
#include "platform/fake/fake_clock.h"

namespace lantern {

class FakeEventLoop final : public EventLoop {
 public:
  explicit FakeEventLoop(FakeClock* clock = nullptr);

  void StartTimer(int id, int intervalMs, std::function<void()> onTick) override;
  void StopTimer(int id) override;
  bool TimerRunning(int id) const override;

  void Post(std::function<void()> event) override;
  void Run() override;
  void RunFor(int milliseconds) override { Advance(milliseconds); }
  void Quit() override;
  bool QuitRequested() const override;

  // Moves the time on by `milliseconds`, running what falls due on the way.
  void Advance(std::int64_t milliseconds);
  // Runs the posted events without moving the time.
  void RunPosted();
  std::int64_t NowMs() const { return nowMs_; }
  // The interval of a running timer, or 0.
  int TimerInterval(int id) const;

 private:
  struct Timer {
    int interval = 0;
    std::int64_t due = 0;
    std::function<void()> onTick;
    unsigned generation = 0;
  };
  void MoveTo(std::int64_t ms);

  FakeClock* clock_;
  std::int64_t clockStart_ = 0;
  std::int64_t nowMs_ = 0;
  std::map<int, Timer> timers_;
  unsigned nextGeneration_ = 0;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  bool quit_ = false;
};

}  // namespace lantern
