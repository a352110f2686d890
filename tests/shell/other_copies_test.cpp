/*
 * Checks how copies of the program notice one another through broadcasts and a small text file,
 * and how a message ends page and help copies. A copy that asks broadcasts its question, waits,
 * and then goes by what the file says; another copy answers by writing to that file. Messages pass
 * from the fake bus into the fake event loop, so they are handled when the loop runs. The loop
 * shares the test's clock, which lets the waits pass without real time.
 */
#include "shell/other_copies.h"

#include <fstream>

#include "platform/fake/fake_event_loop.h"
#include "platform/fake/fake_instance_bus.h"
#include "platform/fake/faulty_files.h"
#include "shell/start_up_timer.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

constexpr int kOwnProcess = 1000;
constexpr int kOtherProcess = 2000;

class OtherCopiesTest : public ::testing::Test {
 protected:
  OtherCopiesTest() : loop(&env.clock), bus(kOwnProcess), copies(start, bus, loop) {
    start.programFolder = home.path().string() + "/";
    start.startState = StartState::StudyProgram;
    // As in the program: the bus hands each message to the user-interface thread.
    bus.receiver = [this](const InstanceMessage& message) {
      loop.Post([this, message] { copies.OnMessage(message); });
    };
  }
  std::string CheckFile() {
    std::ifstream in(home.File("CheckMultiple.txt"));
    // A file that is missing reads as empty text, which matches neither of the two answers.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The order of these members matters: the loop takes the clock of env, and copies is built from
  // start, bus and loop, so each must exist before it is used.
  TestEnvironment env;
  TempFolder home;
  StartValues start;
  FakeEventLoop loop;
  FakeInstanceBus bus;
  OtherCopies copies;
};

TEST_F(OtherCopiesTest, AloneTheCheckPassesAfterTheWait) {
  const std::int64_t began = env.clock.Now();
  EXPECT_TRUE(copies.CheckOtherCopies(3));
  EXPECT_EQ(bus.broadcasts, std::vector<std::string>{"ISANOTHERCOPYOFQUILLSTONERUNNING"});
  // Its own broadcast came back and was not answered.
  EXPECT_EQ(CheckFile(), "No copies running");
  EXPECT_EQ(env.clock.Now() - began, 4);
}

TEST_F(OtherCopiesTest, AnAnswerDuringTheWaitMeansCopiesAreRunning) {
  // Another copy answers a second into the wait, by writing the file.
  loop.StartTimer(1, 1000, [this] {
    loop.StopTimer(1);
    std::ofstream(home.File("CheckMultiple.txt")) << "Copies running";
  });
  env.ui.ExpectMessage("Unable to proceed... other copies of Quillstone presently running.");
  EXPECT_FALSE(copies.CheckOtherCopies(3));
}

TEST_F(OtherCopiesTest, ACopyAnswersTheQuestionOfAnother) {
  bus.Deliver(kAnotherCopyMessage, kOtherProcess);
  loop.RunPosted();
  EXPECT_EQ(CheckFile(), "Copies running");
}

TEST_F(OtherCopiesTest, ACopyThatCannotAnswerSaysSoAndGoesOn) {
  FaultyFiles files(1);
  Files* previous = SetFiles(&files);
  env.ui.ExpectMessage("Unable to tell another copy");
  bool finished = false;
  // This timer shows that the loop still runs after the failed answer: it fires within the 100
  // milliseconds and no quit is requested.
  loop.StartTimer(7, 100, [&finished] { finished = true; });
  bus.Deliver(kAnotherCopyMessage, kOtherProcess);
  loop.Advance(100);
  EXPECT_FALSE(loop.QuitRequested());
  EXPECT_TRUE(finished);
  SetFiles(previous);
}

TEST_F(OtherCopiesTest, DoubtAboutTheFileCountsAsCopiesRunning) {
  FaultyFiles files(1);
  Files* previous = SetFiles(&files);
  env.ui.ExpectMessage("(error 292)");
  EXPECT_FALSE(copies.CheckOtherCopies(3));
  SetFiles(previous);
  // When the file fails at the start, the check gives up before asking, so no broadcast was sent.
  EXPECT_TRUE(bus.broadcasts.empty());

  // The file disappears during the wait.
  loop.StartTimer(1, 1000, [this] {
    loop.StopTimer(1);
    std::filesystem::remove(home.File("CheckMultiple.txt"));
  });
  env.ui.ExpectMessage("(error 293)");
  EXPECT_FALSE(copies.CheckOtherCopies(3));
}

TEST_F(OtherCopiesTest, GatheredCardsAreNoted) {
  bool told = false;
  copies.onFloatCards = [&told] { told = true; };
  bus.Deliver(kAddFloatCardMessage, kOtherProcess);
  loop.RunPosted();
  // The message is both kept as a flag in the start values and passed on through the callback.
  EXPECT_TRUE(start.floatCardsWaiting);
  EXPECT_TRUE(told);
}

// "FINISHSHOWINGLANTERNFOLD" ends the page and help copies through the
// start-up timer's steps 34 and 35; the study program ignores it.
TEST_F(OtherCopiesTest, FinishShowingEndsOnlyPageAndHelpCopies) {
  for (StartState state : {StartState::HelpBrowser, StartState::TextPage, StartState::PicturePage,
                           StartState::StudyProgram, StartState::SuiteStart}) {
    SCOPED_TRACE(static_cast<int>(state));
    // Each pass has its own timer object, and the callback set below is replaced along with it.
    start.startState = state;
    StartUpTimer timer(start, loop);
    bool closed = false;
    timer.onClose = [&closed] { closed = true; };
    copies.onFinishShowing = [&timer] { timer.FinishShowing(); };
    timer.Start(false);
    loop.Advance(100);
    EXPECT_EQ(timer.Step(), 2);

    bus.Deliver(kFinishShowingMessage, kOtherProcess);
    loop.Advance(500);
    const bool ends = state != StartState::StudyProgram && state != StartState::SuiteStart;
    // Within 500 milliseconds the three page and help states have reached step 35, while the other
    // two remain at step 2.
    EXPECT_EQ(timer.Step(), ends ? 35 : 2);
    EXPECT_FALSE(closed);  // step 35 stands for a second first
    loop.Advance(1500);
    EXPECT_EQ(closed, ends);
    EXPECT_EQ(loop.TimerRunning(kStartUpTimerId), !ends);
    // For the two states that go on, the timer is still running; it must stop before the
    // StartUpTimer of this pass is destroyed.
    loop.StopTimer(kStartUpTimerId);
  }
}

TEST(StartUpTimerTest, StepTwoNamesTheWindowAndRunsTheStudyWindow) {
  TestEnvironment env;
  FakeEventLoop loop(&env.clock);
  StartValues start;
  start.startState = StartState::StudyProgram;
  StartUpTimer timer(start, loop);
  int studyWindowRuns = 0;
  timer.runStudyWindow = [&studyWindowRuns] { ++studyWindowRuns; };
  bool closed = false;
  timer.onClose = [&closed] { closed = true; };
  timer.Start(false);
  EXPECT_EQ(loop.TimerInterval(kStartUpTimerId), 100);
  loop.Advance(100);
  EXPECT_EQ(timer.WindowTitle(), " Quillstone");
  EXPECT_EQ(studyWindowRuns, 1);
  // Step two runs the study window and, when that returns, goes straight to the closing step. The
  // window is therefore not run again on later ticks.
  EXPECT_EQ(timer.Step(), 35);
  loop.Advance(1200);
  EXPECT_TRUE(closed);
  EXPECT_EQ(studyWindowRuns, 1);
}

}  // namespace
}  // namespace lantern
