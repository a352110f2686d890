/*
 * Tests the practice password from its first choice to its change. Logon proves a typed password
 * against ckpw.ini in the program folder; without that file it has the user choose one, which must
 * also decode any patient list already there. A change encodes the patient files and the list
 * again, and only after success do the setup and the check file take the new password. Where the
 * data lies on another computer, only the check file and the setup change. Each dialog is queued
 * with its answer before the call that shows it, so the tests also fix what the user is asked.
 */
#include "patient/practice_password.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "patient/practice_overview.h"
#include "patient/practice_preferences.h"
#include "practice_fixture.h"

namespace lantern::testing {
namespace {

namespace fs = std::filesystem;

class PracticePasswordTest : public PatientFixture {
 public:
  // The fixture comes with a password set. Emptying it gives the state before a logon, so a test
  // can see that only a successful logon fills it.
  PracticePasswordTest() { setup.practicePassword.clear(); }

  // Every file under the test folder, by content: none may hold the password.
  bool PasswordInAnyFile(const std::string& password) {
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      if (entry.is_regular_file() && ReadFile(entry.path().string()).find(password) != std::string::npos) return true;
    }
    return false;
  }
  std::string Check() const { return setup.programFolder + "ckpw.ini"; }
};

TEST_F(PracticePasswordTest, FirstUseAsksTwiceAndSetsUpThePractice) {
  // An empty first answer means the user cancelled, and then no confirmation is asked for. "abc"
  // is confirmed correctly and still refused, being one character short of four.
  struct Case {
    std::optional<std::string> first, again;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {std::nullopt, std::nullopt, nullptr},
      {"Harbour-Light-7", "harbour-light-7", "Passwords unequal"},
      {"abc", "abc", "Passwords too short (min 4 chars)"},
  };
  for (const Case& c : cases) {
    env.ui.ExpectMessage("No Password allocated... \n\nYou will now need to decide on and enter a password");
    env.ui.ExpectText("Type in a Password.", c.first);
    if (c.first) env.ui.ExpectText("Please confirm Password", c.again);
    if (c.refusal) env.ui.ExpectMessage(c.refusal);
    // However the choice of a password fails, the logon itself ends with this same message.
    env.ui.ExpectMessage("PASSWORD INCORRECT \n\n NB. Password is case sensitive");
    EXPECT_FALSE(PracticeLogon(setup, "typed"));
    // A check file left behind here would make the next logon take the practice as set up, and the
    // user would never be asked to choose a password.
    EXPECT_FALSE(fs::exists(Check()));
    EXPECT_TRUE(setup.practicePassword.empty());
  }

  env.ui.ExpectMessage("No Password allocated");
  env.ui.ExpectText("Type in a Password.", "Harbour-Light-7");
  env.ui.ExpectText("Please confirm Password", "Harbour-Light-7");
  ASSERT_TRUE(PracticeLogon(setup, "typed"));
  EXPECT_EQ(setup.practicePassword, "Harbour-Light-7");
  EXPECT_EQ(Decoded(setup.dataRoot + "povf.oxl", "Harbour-Light-7"), "<VERSION>2920</VERSION>");
  // The check file holds a known text encoded with the password. Decoding it proves a typed
  // password, so the password itself need not be stored, as the search through the files confirms.
  EXPECT_EQ(Decoded(Check(), "Harbour-Light-7"), PasswordCheckText());
  EXPECT_EQ(PasswordCheckText().size(), 221u);
  EXPECT_FALSE(PasswordInAnyFile("Harbour-Light-7"));

  // The next logon checks the typed password.
  setup.practicePassword.clear();
  env.ui.ExpectMessage("PASSWORD INCORRECT");
  EXPECT_FALSE(PracticeLogon(setup, "harbour-light-7")) << "case sensitive";
  // "Ha" has two characters and is turned away with a message of its own. The limit at logon is 3
  // characters, lower than the 4 needed when a password is chosen.
  env.ui.ExpectMessage("Must Type in Password of 3 or more characters.\n\nNB Case Sensitive");
  EXPECT_FALSE(PracticeLogon(setup, "Ha"));
  EXPECT_TRUE(setup.practicePassword.empty());
  EXPECT_TRUE(PracticeLogon(setup, "Harbour-Light-7"));
  EXPECT_EQ(setup.practicePassword, "Harbour-Light-7");
}

TEST_F(PracticePasswordTest, FirstUseOnExistingDataTakesOnlyThePasswordThatDecodesIt) {
  // The practice has data but this program folder has no check file, as on a computer that joins
  // later. The data already fixes which password is right.
  ASSERT_TRUE(Encoded(setup.dataRoot + "povf.oxl", "<VERSION>2.0</VERSION>", "Old-Practice-1"));
  env.ui.ExpectMessage("No Password allocated");
  env.ui.ExpectText("Type in a Password.", "Brand-New-2");
  env.ui.ExpectText("Please confirm Password", "Brand-New-2");
  env.ui.ExpectMessage("PASSWORD INCORRECT");
  EXPECT_FALSE(PracticeLogon(setup, "x"));
  EXPECT_FALSE(fs::exists(Check())) << "a wrong password must not become the practice's";
  // First use without data creates an empty list. Here the existing list must stay as it was,
  // since overwriting it would lose the practice's patients.
  EXPECT_EQ(Decoded(setup.dataRoot + "povf.oxl", "Old-Practice-1"), "<VERSION>2.0</VERSION>");

  env.ui.ExpectMessage("No Password allocated");
  env.ui.ExpectText("Type in a Password.", "Old-Practice-1");
  env.ui.ExpectText("Please confirm Password", "Old-Practice-1");
  ASSERT_TRUE(PracticeLogon(setup, "x"));
  // The check file now carries the password that was chosen and confirmed. The "x" typed at the
  // logon plays no part when there is no check file.
  EXPECT_EQ(CheckPassword("Old-Practice-1", setup.programFolder), PasswordCheck::Right);
  EXPECT_EQ(CheckPassword("Brand-New-2", setup.programFolder), PasswordCheck::Wrong);
}

class PasswordChangeTest : public PracticeFixture {
 public:
  PasswordChangeTest() {
    ListLeeAndMoss();
    for (const char* last : {"Lee", "Moss"}) {
      auto patient = Named(last);
      EXPECT_TRUE(patient->LogOn(false, false));
      EXPECT_TRUE(patient->SignOff());
    }
    EXPECT_TRUE(WriteCheckBlock(setup.practicePassword, setup.programFolder));
    // What the lock and the kept-aside copies leave beside the data.
    WriteFile(setup.dataRoot + "ptdt/Lee#Ann#06-09-1975/.mk.oxl.lock", "");
    // This text is not encoded. A change of password stops at a patient file it cannot decode, so
    // it succeeds only if it passes over such copies.
    WriteFile(setup.dataRoot + "ptdt/Lee#Ann#06-09-1975/phx.oxl.unreadable-1", "damaged");
  }
  // Lists the files that a change must encode again, leaving out names with a leading dot and the
  // copies kept aside. The check file is not among them, as it lies outside the patient folders
  // and is tested through CheckPassword.
  std::vector<std::string> DataFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(setup.dataRoot + "ptdt")) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name[0] != '.' && name.find("unreadable") == std::string::npos) {
        files.push_back(entry.path().string());
      }
    }
    files.push_back(setup.dataRoot + "povf.oxl");
    return files;
  }
  // Queues both prompts with the same answer. Tests in which the entry is cancelled, refused or
  // repeated differently queue their prompts themselves.
  void AskNew(const std::string& password) {
    env.ui.ExpectText("Please Enter New Password", password);
    env.ui.ExpectText("Please Repeat Entry of New Password", password);
  }
};

TEST_F(PasswordChangeTest, EveryFileOfThePracticeIsScrambledAgain) {
  // The paths are collected before the change and used again after it, so the test also fails if a
  // file ends up under another name.
  const std::vector<std::string> files = DataFiles();
  ASSERT_EQ(files.size(), 7u);  // two patients' ptbd, povd, mk and the overview
  env.ui.ExpectMessage("all computers on the network being unable to decrypt notes", Answer::Ok);
  AskNew("Second-Secret-9");
  env.ui.ExpectMessage("Password Successfully Changed");
  // Of the two flags, the first says that the network is down and the second that the data folder
  // is on this computer. Only false and true together lead to the patient files being encoded
  // again.
  ASSERT_TRUE(ChangePassword(setup, overview, setup.dataRoot, false, true));
  EXPECT_EQ(setup.practicePassword, "Second-Secret-9");
  for (const std::string& path : files) {
    EXPECT_TRUE(Decoded(path, "Second-Secret-9")) << path;
    // A file that was skipped would still open with the old password, so both directions are
    // tested.
    EXPECT_FALSE(Decoded(path, "practice-secret")) << path;
  }
  EXPECT_TRUE(fs::exists(setup.dataRoot + "ptdt")) << "renamed back";
  EXPECT_FALSE(fs::exists(setup.dataRoot + "ptdt2"));
  EXPECT_EQ(CheckPassword("Second-Secret-9", setup.programFolder), PasswordCheck::Right);
  // Every record was freed again and the list still reads.
  PatientRecord lee(setup);
  lee.background = record.background;
  ASSERT_TRUE(lee.LogOn(false, false));
  EXPECT_TRUE(lee.SignOff());
  // A fresh list remembers nothing from before the change, so it has to decode povf.oxl and the
  // patients' files with the new password.
  PracticeOverview other(setup);
  ASSERT_TRUE(other.Load(false, true));
  EXPECT_EQ(other.Records().size(), 2u);
}

TEST_F(PasswordChangeTest, RefusalsLeaveEverythingUnderTheOldPassword) {
  // This refusal comes before any question, so no prompt for a password is queued.
  env.ui.ExpectMessage("Cannot change password when network is down");
  EXPECT_FALSE(ChangePassword(setup, overview, setup.dataRoot, true, true));

  // "ab<cd" is long enough with 5 characters and is refused for its "<". In the first two cases
  // the first entry is turned down at once, so there is no second prompt. Cancelling ends the
  // change without a further message.
  struct Case {
    std::optional<std::string> first, again;
    const char* refusal;
  } cases[] = {
      {"abc", std::nullopt, "Invalid Password (must be > 3 characters"},
      {"ab<cd", std::nullopt, "Invalid Password"},
      {"Fine-Pass-1", "Fine-Pass-2", "Password on repeat entry was not the same as initially."},
      {std::nullopt, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    env.ui.ExpectMessage("Do you wish to continue ??", Answer::Ok);
    env.ui.ExpectText("Please Enter New Password", c.first);
    if (c.again) env.ui.ExpectText("Please Repeat Entry of New Password", c.again);
    if (c.refusal) env.ui.ExpectMessage(c.refusal);
    EXPECT_FALSE(ChangePassword(setup, overview, setup.dataRoot, false, true));
  }

  // A patient in use on another computer stops the change.
  PatientSetup elsewhere = setup;
  elsewhere.computerName = "Ward 2";
  // The host identity differs as well as the name, so that the record counts as held by another
  // computer and not by this one.
  elsewhere.hostIdentity = "host-b";
  PatientRecord taken(elsewhere);
  taken.background = record.background;
  ASSERT_TRUE(taken.LogOn(false, false));
  env.ui.ExpectMessage("Do you wish to continue ??", Answer::Ok);
  AskNew("Second-Secret-9");
  // The list gives the patient and the computer that holds the record, so that the user knows
  // where to sign off. Cancel ends the change.
  env.ui.ExpectMessage("Lee Ward 2\r\n\r\n\r\nAbove is the list of Patients", Answer::Cancel);
  env.ui.ExpectMessage("Some Patient Directories in use... hence quitting");
  EXPECT_FALSE(ChangePassword(setup, overview, setup.dataRoot, false, true));
  // By this point the change may have taken the overview's lock, and giving up must release it
  // again.
  EXPECT_FALSE(overview.HeldOpen());

  // A file that cannot be decoded stops the change before any is rewritten.
  ASSERT_TRUE(taken.SignOff());
  WriteFile(setup.dataRoot + "ptdt/Moss#Ann#06-09-1975/123456.oxl", "not scrambled at all");
  env.ui.ExpectMessage("Do you wish to continue ??", Answer::Ok);
  AskNew("Second-Secret-9");
  env.ui.ExpectMessage("Failed to decrypt file to re-encrypt ...");
  env.ui.ExpectMessage("Re encryption Failed ... Problem!!");
  EXPECT_FALSE(ChangePassword(setup, overview, setup.dataRoot, false, true));

  EXPECT_EQ(setup.practicePassword, "practice-secret");
  EXPECT_EQ(CheckPassword("practice-secret", setup.programFolder), PasswordCheck::Right);
  for (const std::string& path : DataFiles()) {
    // The planted file opens with no password, so it is left out. The others must still open with
    // the old one: had files been rewritten one by one as they were decoded, some would now need
    // the new password.
    if (path.find("123456") == std::string::npos) {
      EXPECT_TRUE(Decoded(path, "practice-secret")) << path;
    }
  }
}

TEST_F(PasswordChangeTest, DataOnAnotherComputerChangesOnlyThisComputer) {
  auto ask = [&](const std::string& password) {
    env.ui.ExpectMessage("Because the Network Data Drive Location given doesn't appear to be on this computer");
    env.ui.ExpectMessage("The Changing of the Network Password must occur on the Network Server First.", Answer::Ok);
    AskNew(password);
  };
  ask("Second-Secret-9");
  // The new password is tried on the shared list before anything is kept. The server has not
  // changed yet, so it does not fit, and this computer stays with the old one.
  env.ui.ExpectMessage("This Password doesn't appear to decrypt network data.");
  EXPECT_FALSE(ChangePassword(setup, overview, setup.dataRoot, false, false));
  EXPECT_EQ(setup.practicePassword, "practice-secret");

  // The server changed it first.
  const std::vector<std::string> files = DataFiles();
  // Encoding only the list again is enough to play the server's change, because the list is what
  // the new password is tried on.
  ASSERT_TRUE(Encoded(setup.dataRoot + "povf.oxl", *Decoded(setup.dataRoot + "povf.oxl", "practice-secret"),
                      "Second-Secret-9"));
  ask("Second-Secret-9");
  env.ui.ExpectMessage("Password Successfully Changed");
  ASSERT_TRUE(ChangePassword(setup, overview, setup.dataRoot, false, false));
  EXPECT_EQ(CheckPassword("Second-Secret-9", setup.programFolder), PasswordCheck::Right);
  EXPECT_TRUE(Decoded(setup.dataRoot + "ptdt/Lee#Ann#06-09-1975/ptbd.oxl", "practice-secret"))
      << "the patient files are the server's to change";
}

TEST_F(PracticePasswordTest, PreferencesOpenWithThePracticePasswordAndTakeAUsableDataDirectory) {
  // Set directly, as after a logon. UnlockPreferences compares the entry with it: another case of
  // letters brings a message, while cancelling just returns false.
  setup.practicePassword = "Harbour-Light-7";
  env.ui.ExpectText("Type in the practice password.", "harbour-light-7");
  env.ui.ExpectMessage("PASSWORD INCORRECT");
  EXPECT_FALSE(UnlockPreferences(setup));
  env.ui.ExpectText("Type in the practice password.", std::nullopt);
  EXPECT_FALSE(UnlockPreferences(setup));
  env.ui.ExpectText("Type in the practice password.", "Harbour-Light-7");
  EXPECT_TRUE(UnlockPreferences(setup));

  EXPECT_EQ(PreferencesFields().size(), 4u);
  EXPECT_TRUE(PreferencesFields()[3].hidden);
  // The directory wanted is the one that contains ptdt. Naming ptdt itself is the mistake tried
  // here, and it is refused.
  PracticePreferences preferences{true, setup.dataRoot + "ptdt", "Front desk", false};
  env.ui.ExpectMessage("will have within it the directory 'ptdt'.");
  EXPECT_FALSE(AcceptPreferences(preferences));
  // The closing slash is cut off, and AcceptPreferences must put it back: paths are made by
  // appending names such as "povf.oxl" straight to the data root.
  preferences.dataDirectory = setup.dataRoot.substr(0, setup.dataRoot.size() - 1);
  ASSERT_TRUE(AcceptPreferences(preferences));
  EXPECT_EQ(preferences.dataDirectory, setup.dataRoot);
}

}  // namespace
}  // namespace lantern::testing
