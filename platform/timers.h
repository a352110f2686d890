// Timers: the window timers by id.
//
// A window starts a timer with an id and an interval; the handler then runs on
// the user-interface thread at each tick until the timer is stopped. Starting
// an id that runs already restarts it with the new interval and handler. Ticks
// never pile up: a tick that comes late is followed by the next one a whole
// interval later, as window timers behave. A handler may start and stop any
// timer, its own included.
//
// The real timers belong to the event loop (platform/event_loop.h); tests use
// FakeEventLoop, whose time moves only when the test moves it.
#pragma once

#include <functional>

namespace lantern {

class Timers {
 public:
  virtual ~Timers() = default;
  virtual void StartTimer(int id, int intervalMs, std::function<void()> onTick) = 0;
  virtual void StopTimer(int id) = 0;
  virtual bool TimerRunning(int id) const = 0;
};

}  // namespace lantern
