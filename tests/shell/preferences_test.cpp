/*
 * Checks the round trip between the settings and the values of the preferences sheet.
 * PreferencesFromSettings fills the sheet, a test edits it, and ApplyPreferences either refuses
 * the values or puts them into both the caller's settings and the file in the folder. LoadSettings
 * then reads that file back, so the tests see what was stored and not just what is in memory. Each
 * test starts from the defaults in a temporary folder of its own.
 */
#include "shell/preferences.h"

#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

class PreferencesTest : public ::testing::Test {
 protected:
  std::string Folder() const { return home.path().string() + "/"; }
  TestEnvironment env;
  TempFolder home;
  // Folder() reads home, so home must be declared above settings: members are initialised in the
  // order of their declaration.
  Settings settings = ReadSettingsText("", Folder());
};

TEST_F(PreferencesTest, OkCopiesEveryValueBackAndSaves) {
  Preferences p = PreferencesFromSettings(settings);
  EXPECT_EQ(p.time.intervalModifier, 8);
  EXPECT_TRUE(p.edit.openLastCard);
  p.edit.autoJoinTextboxes = true;
  p.edit.showTips = false;
  p.edit.showLogo = false;
  p.edit.invisibleConnects = false;
  p.edit.connectWidth = 6;
  p.time.minutesBetweenBreaks = 20;
  p.time.intervalModifier = 4;
  p.time.minimumInterval = 2;
  // The answer has to be queued first; PickConnectColour then puts it into p.
  env.ui.ExpectColour("#12AB34");
  PickConnectColour(p);
  ASSERT_TRUE(ApplyPreferences(p, settings, Folder()));

  Settings saved;
  ASSERT_TRUE(LoadSettings(saved, Folder()));
  EXPECT_EQ(saved, settings);
  EXPECT_TRUE(saved.AutoAddConnectsWhenAddaTextTF);
  EXPECT_FALSE(saved.ShowTipsAtStartupTF);
  EXPECT_FALSE(saved.ShowShowFlashLogoAtStartupTF);
  EXPECT_FALSE(saved.InvisibleConnectsStandardTF);
  EXPECT_EQ(saved.DefaultConnectWidth, 6);
  EXPECT_EQ(saved.DefaultConnectColor, "#12AB34");
  EXPECT_EQ(saved.TimeInMinsBetweenBreaks, 20);
  EXPECT_EQ(saved.IntervalModifier, 4);
  EXPECT_EQ(saved.MinimumInterval, 2);
}

// OK changes only the sheet's values in the file: what another copy wrote
// there since this one read its settings stays.
TEST_F(PreferencesTest, OkKeepsWhatAnotherCopyWroteMeanwhile) {
  Settings other = settings;
  other.LastChapterOpenedFullFilename = "/home/ann/Botany.tkb";
  other.StudyTipNumber = 7;
  // settings keeps its old tip number 0, so saving it whole would wipe out the 7.
  ASSERT_TRUE(SaveSettings(other, Folder()));
  Preferences p = PreferencesFromSettings(settings);
  p.edit.connectWidth = 5;
  ASSERT_TRUE(ApplyPreferences(p, settings, Folder()));
  Settings saved;
  ASSERT_TRUE(LoadSettings(saved, Folder()));
  EXPECT_EQ(saved.DefaultConnectWidth, 5);
  EXPECT_EQ(saved.LastChapterOpenedFullFilename, "/home/ann/Botany.tkb");
  EXPECT_EQ(saved.StudyTipNumber, 7);
}

TEST_F(PreferencesTest, MultiUserModeStopsTheReopeningOfTheLastCard) {
  Preferences p = PreferencesFromSettings(settings);
  p.edit.multiUserMode = true;
  ASSERT_TRUE(ApplyPreferences(p, settings, Folder()));
  EXPECT_TRUE(settings.MultiUserModeTF);
  // The sheet still had openLastCard on, so ApplyPreferences itself turns it off.
  EXPECT_FALSE(settings.OpenLastChapterandCardOnOpeningTF);
}

// Values that would break the schedule keep the sheet open and change nothing.
TEST_F(PreferencesTest, ValuesThatBreakTheScheduleAreRefused) {
  struct Case {
    int breaks, modifier, minimum;
    const char* message;
  };
  const Case cases[] = {
      {30, 1, 10, "interval multiplier must be 2 or more"},
      {30, 0, 10, "interval multiplier must be 2 or more"},
      {30, 8, 0, "at least 1 minute"},
      {4, 8, 10, "Too Extreme a Number (5 mins - 9999999 mins possible)"},
      {10000000, 8, 10, "Too Extreme a Number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Preferences p = PreferencesFromSettings(settings);
    p.time = {c.breaks, c.modifier, c.minimum};
    env.ui.ExpectMessage(c.message);
    const Settings before = settings;
    EXPECT_FALSE(ApplyPreferences(p, settings, Folder()));
    EXPECT_EQ(settings, before);
  }
  // None of the refused rows got as far as writing a file.
  EXPECT_FALSE(std::filesystem::exists(home.File("mcf.ini")));
  Preferences edge = PreferencesFromSettings(settings);
  // The lowest accepted values: 5 minutes between breaks, a multiplier of 2 and an interval of 1
  // minute.
  edge.time = {5, 2, 1};
  EXPECT_TRUE(ApplyPreferences(edge, settings, Folder()));
}

}  // namespace
}  // namespace lantern
