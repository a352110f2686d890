// EventLoop: the one user-interface thread of a copy of the program.
//
// The core runs only on this thread: timer ticks and the events that other
// threads hand over with Post (instance messages, the loopback server's
// requests, signals) are run one at a time, in order. Post and Quit are the
// only operations that are safe from other threads.
//
// PosixEventLoop (platform/posix/event_loop.h) is the real one; FakeEventLoop
// (platform/fake/fake_event_loop.h) runs on time that the test moves.
#pragma once

#include <functional>

#include "platform/timers.h"

namespace lantern {

class EventLoop : public Timers {
 public:
  // Hands an event to the user-interface thread; safe from any thread.
  virtual void Post(std::function<void()> event) = 0;
  // Runs events and timers until Quit.
  virtual void Run() = 0;
  // Runs events and timers for `milliseconds`, then returns; returns early
  // once Quit was asked. Used where the program waits and must keep answering.
  virtual void RunFor(int milliseconds) = 0;
  // Runs events and timers until done() is true or Quit was asked; done is
  // checked after every event and timer tick and at least every 50 ms. The
  // nested loop of a modal dialog.
  virtual void RunUntil(const std::function<bool()>& done) {
    while (!QuitRequested() && !done()) RunFor(10);
  }
  // Ends Run; safe from any thread and from a signal-watching thread.
  virtual void Quit() = 0;
  virtual bool QuitRequested() const = 0;
};

}  // namespace lantern
