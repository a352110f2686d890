/*
 * Checks how settings turn into tagged text and back, and how that text is kept on disk beside the
 * user list. ReadSettingsText and SettingsText are first tested as a pair in memory. The file
 * tests then go through SaveSettings, which scrambles the text into mcf.ini, and LoadSettings,
 * which leaves its target alone when it fails. ChangeSettings and ChangeUsers read, alter and
 * write a file in one step, so that two processes can work on the same folder.
 */
#include "shell/settings.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "platform/fake/faulty_files.h"
#include "shell/user_list.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

// The first settings, field by field in the file's order: every number is
// written, an empty text is not, and each flag in its own words.
constexpr std::string_view kFirstSettings =
    "<AmericanDatesTF>0</AmericanDatesTF>"
    "<DisallowOpeningofUnsafeFileTypesTF>1</DisallowOpeningofUnsafeFileTypesTF>"
    "<DisallowAutomaticFeedbacktoServerTF>0</DisallowAutomaticFeedbacktoServerTF>"
    "<LastInstanceFunction>0</LastInstanceFunction>"
    "<VersionNoOfInstanceData>0</VersionNoOfInstanceData>"
    "<DefaultConnectWidth>3</DefaultConnectWidth>"
    "<DefaultConnectColor>#000000</DefaultConnectColor>"
    "<AutoOrganiseWhenAppropriateTF>f</AutoOrganiseWhenAppropriateTF>"
    "<OpenLastChapterandCardOnOpeningTF>t</OpenLastChapterandCardOnOpeningTF>"
    "<ShowShowFlashLogoAtStartupTF>t</ShowShowFlashLogoAtStartupTF>"
    "<ConnectAutoSetting>0</ConnectAutoSetting>"
    "<StudyTipNumber>0</StudyTipNumber>"
    "<StartUpTipNumber>0</StartUpTipNumber>"
    "<RPRL>0</RPRL><RPRT>0</RPRT><RPRR>0</RPRR><RPRB>0</RPRB>"
    "<RPKRL>0</RPKRL><RPKRT>0</RPKRT><RPKRR>0</RPKRR><RPKRB>0</RPKRB>"
    "<RPETAGRL>0</RPETAGRL><RPETAGRT>0</RPETAGRT>"
    "<UserListDir>/home/ann/lantern/</UserListDir>"
    "<ReturnFunctionIndicator>0</ReturnFunctionIndicator>"
    "<MinimumInterval>10</MinimumInterval>"
    "<IntervalModifier>8</IntervalModifier>"
    "<TimeInMinsBetweenBreaks>30</TimeInMinsBetweenBreaks>"
    "<ShowTipsAtStartupTF>true</ShowTipsAtStartupTF>"
    "<MultiUserModeTF>false</MultiUserModeTF>"
    "<InvisibleConnectsStandardTF>true</InvisibleConnectsStandardTF>"
    "<VERSIONNO>2920</VERSIONNO>"
    "<AutoAddConnectsWhenAddaTextTF>false</AutoAddConnectsWhenAddaTextTF>"
    "<ViewedTutorialChapterTF>false</ViewedTutorialChapterTF>"
    "<NoofTimesFeedbackQuestionairreDone>0</NoofTimesFeedbackQuestionairreDone>";

// Serves as UserListDir when the text names none, so it must match the path inside kFirstSettings.
constexpr const char* kHome = "/home/ann/lantern/";

TEST(SettingsTextTest, AnEmptyTextGivesTheDefaultsInTheFilesOrder) {
  Settings first = ReadSettingsText("", kHome);
  // Compares the whole text, so a field that is moved, added or spelled another way fails here.
  EXPECT_EQ(SettingsText(first), kFirstSettings);
  Settings again = ReadSettingsText(SettingsText(first), kHome);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again.MinimumInterval, 10);
  EXPECT_EQ(again.IntervalModifier, 8);
  EXPECT_EQ(again.TimeInMinsBetweenBreaks, 30);
  EXPECT_EQ(again.DefaultConnectWidth, 3);
  EXPECT_EQ(again.UserListDir, kHome);
}

TEST(SettingsTextTest, ZeroStandsForTheDefault) {
  // A stored 0 in these four fields ends as 10, 8, 30 and 3, the same as a missing field, so a 0
  // does not survive a round trip.
  Settings s = ReadSettingsText(
      "<MinimumInterval>0</MinimumInterval><IntervalModifier>0</IntervalModifier>"
      "<TimeInMinsBetweenBreaks>0</TimeInMinsBetweenBreaks><DefaultConnectWidth>0</DefaultConnectWidth>",
      kHome);
  EXPECT_EQ(s.MinimumInterval, 10);
  EXPECT_EQ(s.IntervalModifier, 8);
  EXPECT_EQ(s.TimeInMinsBetweenBreaks, 30);
  EXPECT_EQ(s.DefaultConnectWidth, 3);
}

// Each kind of true/false value reads with its own rule.
TEST(SettingsTextTest, FlagsReadByTheirOwnRules) {
  struct Case {
    std::string text;
    bool Settings::*flag;
    bool expected;
  };
  auto field = [](const std::string& key, const std::string& value) { return "<" + key + ">" + value + "</" + key + ">"; };
  // What an unknown value gives depends on the flag. DisallowOpeningofUnsafeFileTypesTF turns
  // false for 0 but stays true for x, while AmericanDatesTF is true for 1 and false for 2. The
  // spelling matters as well: AutoOrganiseWhenAppropriateTF accepts t and not true,
  // MultiUserModeTF accepts true and not t. One shared rule for the flags would silently flip some
  // of them in existing files.
  const Case cases[] = {
      {field("AmericanDatesTF", "1"), &Settings::AmericanDatesTF, true},
      {field("AmericanDatesTF", "2"), &Settings::AmericanDatesTF, false},
      {"", &Settings::DisallowOpeningofUnsafeFileTypesTF, true},
      {field("DisallowOpeningofUnsafeFileTypesTF", "0"), &Settings::DisallowOpeningofUnsafeFileTypesTF, false},
      {field("DisallowOpeningofUnsafeFileTypesTF", "x"), &Settings::DisallowOpeningofUnsafeFileTypesTF, true},
      {field("DisallowAutomaticFeedbacktoServerTF", "1"), &Settings::DisallowAutomaticFeedbacktoServerTF, true},
      {field("AutoOrganiseWhenAppropriateTF", "t"), &Settings::AutoOrganiseWhenAppropriateTF, true},
      {field("AutoOrganiseWhenAppropriateTF", "true"), &Settings::AutoOrganiseWhenAppropriateTF, false},
      {field("OpenLastChapterandCardOnOpeningTF", "x"), &Settings::OpenLastChapterandCardOnOpeningTF, true},
      {field("OpenLastChapterandCardOnOpeningTF", "f"), &Settings::OpenLastChapterandCardOnOpeningTF, false},
      {field("ShowShowFlashLogoAtStartupTF", "f"), &Settings::ShowShowFlashLogoAtStartupTF, false},
      {field("ShowTipsAtStartupTF", "f"), &Settings::ShowTipsAtStartupTF, true},
      {field("ShowTipsAtStartupTF", "false"), &Settings::ShowTipsAtStartupTF, false},
      {field("MultiUserModeTF", "t"), &Settings::MultiUserModeTF, false},
      {field("MultiUserModeTF", "true"), &Settings::MultiUserModeTF, true},
      {field("InvisibleConnectsStandardTF", "false"), &Settings::InvisibleConnectsStandardTF, false},
      {field("AutoAddConnectsWhenAddaTextTF", "true"), &Settings::AutoAddConnectsWhenAddaTextTF, true},
      // The tutorial reminder counts only for data of this version.
      {field("ViewedTutorialChapterTF", "true"), &Settings::ViewedTutorialChapterTF, false},
      {field("ViewedTutorialChapterTF", "true") + field("VersionNoOfInstanceData", "2920"),
       &Settings::ViewedTutorialChapterTF, true},
      // Several users: no reopening of one "last chapter", whatever the file says.
      {field("MultiUserModeTF", "true") + field("OpenLastChapterandCardOnOpeningTF", "t"),
       &Settings::OpenLastChapterandCardOnOpeningTF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadSettingsText(c.text, kHome).*c.flag, c.expected);
  }
}

// Sets values that differ from the defaults, so a field lost in writing or reading shows up as a
// difference. A new field in Settings belongs here too, or the round trip will not notice its
// loss. Some values depend on each other, because the reader overrules certain combinations.
Settings EveryFieldSet() {
  Settings s;
  s.AmericanDatesTF = true;
  s.DisallowOpeningofUnsafeFileTypesTF = false;
  s.DisallowAutomaticFeedbacktoServerTF = true;
  s.AutoOrganiseWhenAppropriateTF = true;
  // Has to be false beside MultiUserModeTF true: the reader forces it off for several users, so
  // true would not come back.
  s.OpenLastChapterandCardOnOpeningTF = false;
  s.ShowShowFlashLogoAtStartupTF = false;
  s.ShowTipsAtStartupTF = false;
  s.MultiUserModeTF = true;
  s.InvisibleConnectsStandardTF = false;
  s.AutoAddConnectsWhenAddaTextTF = true;
  s.ViewedTutorialChapterTF = true;
  s.LastInstanceFunction = 3;
  // Needed for ViewedTutorialChapterTF, which would read back as false with data of another
  // version.
  s.VersionNoOfInstanceData = 2920;
  s.DefaultConnectWidth = 5;
  s.ConnectAutoSetting = 2;
  s.StudyTipNumber = 101;
  s.StartUpTipNumber = 7;
  s.RPRL = 1, s.RPRT = 2, s.RPRR = 3, s.RPRB = 4;
  s.RPKRL = 5, s.RPKRT = 6, s.RPKRR = 7, s.RPKRB = 8;
  s.RPETAGRL = -9, s.RPETAGRT = 10;
  s.ReturnFunctionIndicator = 2;
  s.MinimumInterval = 5;
  s.IntervalModifier = 3;
  s.TimeInMinsBetweenBreaks = 45;
  s.NoofTimesFeedbackQuestionairreDone = 1;
  s.DefaultConnectColor = "#FF0000";
  // This text and the next hold tags of their own, and the next also a line break and a tab. The
  // reader has to find the field's own closing tag and hand back what lies between unchanged.
  s.OverrideDefaultTextBoxXML = "Default_TextBox_DontOverride_No_or_Position<OT>1</OT>";
  s.OverrideDefaultNewCardXML = "<CN>3</CN>\r\n\t<ON>0</ON>";
  s.sLastCardOpened = "12";
  s.LastChapterOpenedFullFilename = "/home/ann/Botany & Trees.tkb";
  s.WorkingDirectory = "/home/ann/chapters/";
  s.UserListDir = "/srv/lantern/";
  s.RecentFile1 = "/a.tkb", s.RecentFile2 = "/b.tkb", s.RecentFile3 = "/c.tkb", s.RecentFile4 = "/d.tkb";
  s.DateFirstOpenedQUILLSTONE = "200401011200";
  s.DPName = "Dr Ann";
  s.DateLastOpenedOxlo = "200403010905";
  s.DPType = "Patient";
  s.NDataLoc = "/srv/practice/";
  s.NameLocationofThisComputerinLocalNetwork = "desk 2";
  s.ClientOxloEducationLevel = "3";
  s.DateFirstOpenedOxlo = "200001010000";
  s.NumberofTimesOxloOpened = "42";
  s.tLastRemindedToBackup = "200402010000";
  return s;
}

TEST(SettingsTextTest, EveryFieldComesBackAsWritten) {
  Settings s = EveryFieldSet();
  // The text carries UserListDir /srv/lantern/, which must win over kHome.
  EXPECT_EQ(ReadSettingsText(SettingsText(s), kHome), s);
}

class SettingsFileTest : public ::testing::Test {
 protected:
  std::string Folder() const { return home.path().string() + "/"; }
  TestEnvironment env;
  TempFolder home;
};

TEST_F(SettingsFileTest, SettingsAndUsersAreSavedScrambledAndLoadedBack) {
  Settings s = EveryFieldSet();
  // LoadUsers below is given the loaded UserListDir, so it has to point into the temporary folder
  // instead of /srv/lantern/.
  s.UserListDir = Folder();
  UserList users;
  users.users.push_back({"_Anonymous_User", "", "", Folder() + "users/"});
  users.users.push_back({"ann", "", "/home/ann/", "/home/ann/progress/"});
  // Files that others could read before are the owner's alone after a save.
  for (const char* name : {"mcf.ini", "mul.ini"}) {
    // With the old files at 0644, a save that merely wrote into them would keep that mode and fail
    // the check for 0600.
    testing::WriteFile(home.File(name), "old");
    ::chmod(home.File(name).c_str(), 0644);
  }
  ASSERT_TRUE(SaveSettings(s, Folder(), &users));
  for (const char* name : {"mcf.ini", "mul.ini"}) {
    struct stat info {};
    ASSERT_EQ(::stat(home.File(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }

  std::ifstream raw(home.File("mcf.ini"), std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(raw)), {});
  EXPECT_EQ(stored.find("IntervalModifier"), std::string::npos);  // not in the clear

  Settings loaded;
  ASSERT_TRUE(LoadSettings(loaded, Folder()));
  EXPECT_EQ(loaded, s);
  UserList loadedUsers;
  ASSERT_TRUE(LoadUsers(loadedUsers, loaded.UserListDir));
  EXPECT_EQ(loadedUsers.users, users.users);
}

TEST_F(SettingsFileTest, AnUnreadableFileLeavesTheSettingsAsTheyWere) {
  Settings before = ReadSettingsText("", Folder());
  // Unlike the default 8, a 4 reveals a failed load that resets the settings to their defaults.
  before.IntervalModifier = 4;
  Settings settings = before;
  EXPECT_FALSE(LoadSettings(settings, Folder()));  // missing

  std::ofstream(home.File("mcf.ini")) << "";  // empty
  EXPECT_FALSE(LoadSettings(settings, Folder()));

  // Written under another key: a foreign installation's file.
  {
    // Scrambled the same way as a good file, so the key is what gives it away.
    Scrambler scrambler;
    scrambler.AppendText(SettingsText(EveryFieldSet()));
    ASSERT_TRUE(scrambler.Encode("another installation's key"));
    ASSERT_EQ(scrambler.SaveFile(home.File("mcf.ini")), Scrambler::kWritten);
  }
  EXPECT_FALSE(LoadSettings(settings, Folder()));
  EXPECT_EQ(settings, before);
}

TEST_F(SettingsFileTest, AFailedSaveKeepsTheLastGoodFile) {
  Settings good = ReadSettingsText("", Folder());
  ASSERT_TRUE(SaveSettings(good, Folder()));
  FaultyFiles files(1);
  // files lives on this test's stack, so the previous object has to be put back before the test
  // ends. The checks up to that point are EXPECT and not ASSERT, because a failed ASSERT would
  // return and leave a dangling pointer behind.
  Files* previous = SetFiles(&files);
  Settings changed = good;
  changed.IntervalModifier = 3;
  EXPECT_FALSE(SaveSettings(changed, Folder()));

  // The user list fails too: the message says so.
  files.FailOnWrite(2);
  env.ui.ExpectMessage("Unable to save User List");
  UserList users;
  users.users.push_back({"_Anonymous_User", "", "", Folder() + "users/"});
  EXPECT_FALSE(SaveSettings(good, Folder(), &users));
  SetFiles(previous);

  Settings loaded;
  ASSERT_TRUE(LoadSettings(loaded, Folder()));
  // Still the modifier 8 of the first save, not the 3 of the failed one.
  EXPECT_EQ(loaded, good);
}

// Two programs changing the settings and the user list at once: each change
// is made on the file as the other left it, so none is lost.
TEST_F(SettingsFileTest, TwoProcessesChangingTheFilesLoseNothing) {
  constexpr int kRounds = 50;
  Keys();  // loaded before the processes part
  pid_t writers[2] = {};
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] != 0) continue;
    // The child reports through its exit status, since a failed check recorded in its own memory
    // would not reach the parent. _exit ends it there, so it does not return into the test runner
    // and go on with the remaining tests.
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
      // The new number depends on the one just read, so a change built on stale data would leave
      // the total below 100.
      ok = ChangeSettings(Folder(), [](Settings& s) { ++s.StudyTipNumber; });
      // Gives a0 to a49 in one child and b0 to b49 in the other, so the names do not collide.
      const std::string name = std::string(1, static_cast<char>('a' + w)) + std::to_string(round);
      ok = ok && ChangeUsers(Folder(), [&](UserList& list) { list.users.push_back({name, "", "", ""}); }) ==
                     UsersChange::Done;
    }
    ::_exit(ok ? 0 : 1);
  }
  // Both writers must have ended before the files are read, or the totals could still be growing.
  for (pid_t writer : writers) {
    int status = -1;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Settings settings;
  ASSERT_TRUE(LoadSettings(settings, Folder()));
  EXPECT_EQ(settings.StudyTipNumber, 2 * kRounds);
  UserList users;
  ASSERT_TRUE(LoadUsers(users, Folder()));
  EXPECT_EQ(users.users.size(), 2u * kRounds);
}

}  // namespace
}  // namespace lantern
