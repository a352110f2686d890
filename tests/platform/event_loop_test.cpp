/*
 * Tests the two event loops, which run numbered repeating timers and posted events. The fake one
 * moves only when Advance is called, so exact times can be expected of it. The POSIX one runs in
 * real time, so its tests rely on order and tick counts instead.
 */
#include "platform/posix/event_loop.h"

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fake/fake_event_loop.h"
#include "test_support.h"

namespace lantern {
namespace {

TEST(FakeEventLoopTest, TimersTickInOrderOfTheirDueTimesAndMoveTheClock) {
  FakeClock clock(1000);
  FakeEventLoop loop(&clock);
  std::vector<std::string> ticks;
  loop.StartTimer(9923, 100, [&] { ticks.push_back("study@" + std::to_string(loop.NowMs())); });
  loop.StartTimer(5, 250, [&] { ticks.push_back("bounce@" + std::to_string(loop.NowMs())); });
  loop.Post([&] { ticks.push_back("posted@" + std::to_string(loop.NowMs())); });
  loop.Advance(300);
  // The posted event runs before time moves, and a timer due exactly at the end of the span, at
  // 300, still ticks.
  EXPECT_EQ(ticks, (std::vector<std::string>{"posted@0", "study@100", "study@200", "bounce@250", "study@300"}));
  loop.Advance(2000);
  // 300 and 2000 ms add up to 2300, and the clock counts whole seconds, so 1000 becomes 1002.
  EXPECT_EQ(clock.Now(), 1002);
}

TEST(FakeEventLoopTest, AHandlerMayStopOrRestartTimers) {
  FakeEventLoop loop;
  int first = 0, second = 0;
  loop.StartTimer(1, 10, [&] {
    ++first;
    loop.StopTimer(1);
    loop.StartTimer(2, 50, [&] { ++second; });
  });
  loop.Advance(100);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);  // restarted at 10, due at 60
  EXPECT_FALSE(loop.TimerRunning(1));
  loop.Quit();
  loop.Advance(1000);
  // Without Quit the second timer would tick again at 110.
  EXPECT_EQ(second, 1);
}

TEST(PosixEventLoopTest, RunsTimersAndEventsFromOtherThreadsUntilQuit) {
  PosixEventLoop loop;
  std::atomic<int> ticks{0};
  std::vector<int> events;  // touched only on the loop's thread
  loop.StartTimer(9978, 1, [&] {
    if (++ticks == 3) loop.StopTimer(9978);
  });
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) loop.Post([&events, i] { events.push_back(i); });
    // Posted last from the same thread, so the 50 events before it have run when the loop ends.
    loop.Post([&] { loop.Quit(); });
  });
  loop.Run();
  other.join();
  ASSERT_EQ(events.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(loop.QuitRequested());
}

TEST(PosixEventLoopTest, RunForKeepsTimersGoingAndReturns) {
  PosixEventLoop loop;
  int ticks = 0;
  loop.StartTimer(1, 5, [&] { ++ticks; });
  loop.RunFor(60);
  // About 12 ticks fit into 60 ms, but a busy machine may manage fewer, so one is enough.
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(loop.TimerRunning(1));
  EXPECT_FALSE(loop.QuitRequested());
}

TEST(PosixEventLoopTest, RunUntilKeepsTimersAndPostedEventsGoingUntilDoneOrQuit) {
  PosixEventLoop loop;
  int ticks = 0;
  bool answered = false;
  loop.StartTimer(1, 20, [&] {
    if (++ticks == 4) loop.Post([&] { answered = true; });
  });
  loop.RunUntil([&] { return answered; });
  EXPECT_TRUE(answered);
  EXPECT_EQ(ticks, 4);  // it returned on the event, not a tick later

  // The condition never comes true, so only Quit can end the wait, whether it arrives before or
  // during it.
  std::thread other([&] { loop.Quit(); });
  loop.RunUntil([] { return false; });
  other.join();
  EXPECT_TRUE(loop.QuitRequested());
}

}  // namespace
}  // namespace lantern
