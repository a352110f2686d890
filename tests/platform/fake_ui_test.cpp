/*
 * Checks the fakes that take the place of the person and the clock in other tests. Answers are
 * scripted first, then questions are asked, and what was shown is read back from public records.
 * The clock is set and advanced by hand.
 */
#include "test_support.h"


namespace lantern {
namespace {

TEST(FakeUiTest, AnswersScriptedQuestionsInOrderAndRecordsTexts) {
  testing::TestEnvironment env;
  // The expected text need only be a part of the question: "Save" matches "Save changes ?".
  env.ui.ExpectMessage("Save", Answer::Yes).ExpectText("Name", std::string("Anna"));
  EXPECT_EQ(ShowMessage("Save changes ?", "Quillstone", Buttons::YesNo), Answer::Yes);
  EXPECT_EQ(TheUi().AskText("Name of the user"), std::optional<std::string>("Anna"));
  EXPECT_EQ(env.ui.messages, std::vector<std::string>{"Save changes ?"});
}

TEST(FakeUiTest, UnscriptedMessageFailsTheTestAndIsRefused) {
  FakeUi ui;
  std::vector<std::string> failures;
  ui.onUnexpected = [&](const std::string& what) { failures.push_back(what); };
  // The refusal depends on the buttons: No for YesNo, Cancel for OkCancel.
  EXPECT_EQ(ui.Message("Delete ?", "", Buttons::YesNo, Icon::None), Answer::No);
  ui.ExpectMessage("Other");
  EXPECT_EQ(ui.Message("Delete ?", "", Buttons::OkCancel, Icon::None), Answer::Cancel);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[1].find("expected message containing \"Other\""), std::string::npos);
}

TEST(FakeUiTest, ProgressWindowsAreRecordedAndCancelledWhereScripted) {
  FakeUi ui;
  // Applies to the window whose title contains "Loading", at its second step; the "Deleting"
  // window is never cancelled.
  ui.CancelProgress("Loading", 2);
  auto plain = ui.OpenProgress({"Deleting from Memory Previous Chapters", "Progress ...", "Deleting Data", "", 3});
  auto loading = ui.OpenProgress({"Loading Chapter(s)", "Progress ...", "Loading Chapters", "Cancel", 5});
  for (int i = 0; i < 5; ++i) plain->Step();
  EXPECT_EQ(plain->Position(), 3);  // held at the window's steps
  EXPECT_FALSE(plain->Cancelled());
  loading->Step();
  EXPECT_FALSE(loading->Cancelled());
  loading->SetText("Botany");
  loading->Step();
  EXPECT_TRUE(loading->Cancelled());
  // Letting go of the handle closes the window, but its record stays in ui.progress, in the order
  // of opening.
  plain.reset();
  ASSERT_EQ(ui.progress.size(), 2u);
  EXPECT_TRUE(ui.progress[0]->closed);
  EXPECT_FALSE(ui.progress[1]->closed);
  EXPECT_EQ(ui.progress[1]->texts, std::vector<std::string>{"Botany"});
}

TEST(FakeClockTest, LocalTimeIsUtcAndRoundTrips) {
  FakeClock clock;
  clock.SetLocal(2004, 3, 1, 9, 5);
  LocalTime local = clock.ToLocal(clock.Now());
  EXPECT_EQ(local.year, 2004);
  EXPECT_EQ(local.month, 3);
  EXPECT_EQ(local.day, 1);
  EXPECT_EQ(local.hour, 9);
  EXPECT_EQ(local.minute, 5);
  // Advances in seconds: 60 of them turn 9:05 into 9:06.
  clock.Advance(60);
  EXPECT_EQ(clock.ToLocal(clock.Now()).minute, 6);
}

}  // namespace
}  // namespace lantern
