/*
 * Tests the patient list that the computers of a practice share through one encoded file,
 * povf.oxl. Two lists on the same setup, here and there, play two computers: one changes the file,
 * and the other is judged by what it lists after loading and by how many patient files it had to
 * read for that. Each entry pairs a folder name with the times of its povd.oxl and ptbd.oxl, so a
 * patient's files must be written before the patient is added or a change is announced. The last
 * test uses two real processes in place of the two objects.
 */
#include "patient/practice_overview.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "practice_fixture.h"

namespace lantern::testing {
namespace {

namespace fs = std::filesystem;

class PracticeOverviewTest : public PracticeFixture {
 public:
  // The fixture shortens the wait for its own list only. The second list needs the same, or a test
  // that meets a held lock would take the full default wait.
  PracticeOverviewTest() { there.lockWait = std::chrono::milliseconds(20); }

  // A set leaves the order of the records out of the comparison.
  std::set<std::string> Listed(const PracticeOverview& list) {
    std::set<std::string> names;
    for (const auto& listed : list.Records()) names.insert(listed.entry.directory);
    return names;
  }
  std::string Povf() const { return setup.dataRoot + "povf.oxl"; }

  PracticeOverview& here = overview;  // this computer
  PracticeOverview there{setup};      // another computer on the same folder
};

TEST_F(PracticeOverviewTest, FileTextIsTheVersionThenEachFolderWithItsTwoTimes) {
  ASSERT_TRUE(here.CreateFile());
  // A new file holds a version and no entries. The first AddPatient writes the whole text anew,
  // which is why the version reads 2.0 further down.
  EXPECT_EQ(Decoded(Povf(), setup.practicePassword), "<VERSION>2920</VERSION>");
  auto lee = Patient("Lee");
  auto moss = Patient("Moss");
  ASSERT_TRUE(here.AddPatient(*lee));
  ASSERT_TRUE(here.AddPatient(*moss));
  EXPECT_FALSE(here.AddPatient(*lee)) << "listed already";
  EXPECT_FALSE(here.IsNewPatient(*lee));
  const std::string leeFolder = setup.dataRoot + "ptdt/Lee#Ann#06-09-1975/";
  const std::string mossFolder = setup.dataRoot + "ptdt/Moss#Ann#06-09-1975/";
  // The expected times are taken from the files themselves, in seconds, so the test does not
  // depend on when it runs.
  EXPECT_EQ(Decoded(Povf(), setup.practicePassword),
            "<VERSION>2.0</VERSION><PD>Lee#Ann#06-09-1975</PD><Tpovd>" +
                std::to_string(FileSeconds(leeFolder + "povd.oxl")) + "</Tpovd><Tptbd>" +
                std::to_string(FileSeconds(leeFolder + "ptbd.oxl")) + "</Tptbd><PD>Moss#Ann#06-09-1975</PD><Tpovd>" +
                std::to_string(FileSeconds(mossFolder + "povd.oxl")) + "</Tpovd><Tptbd>" +
                std::to_string(FileSeconds(mossFolder + "ptbd.oxl")) + "</Tptbd>");
}

TEST_F(PracticeOverviewTest, ReaderTakesEachFolderWithTheTimesThatFollowIt) {
  // A time belongs to the folder named before it, so the 9 ahead of the first folder is dropped. A
  // time that is absent, has trailing letters (1x) or is too large for the number reads as 0,
  // while -3 is kept as it is. A folder tag that is never closed gives no entry.
  struct Case {
    const char* text;
    std::vector<OverviewEntry> entries;
  } cases[] = {
      {"<VERSION>2920</VERSION>", {}},
      {"<PD>A#B#01-01-2000</PD><Tpovd>12</Tpovd><Tptbd>34</Tptbd><PD>C#D#02-02-2001</PD><Tptbd>5</Tptbd>",
       {{"A#B#01-01-2000", 12, 34}, {"C#D#02-02-2001", 0, 5}}},
      {"<Tpovd>9</Tpovd><PD>A#B#01-01-2000</PD><Tpovd>1x</Tpovd><Tptbd>-3</Tptbd>", {{"A#B#01-01-2000", 0, -3}}},
      {"<PD>A#B#01-01-2000</PD><Tpovd>99999999999999999999</Tpovd>", {{"A#B#01-01-2000", 0, 0}}},
      {"<PD>unclosed", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPracticeOverviewText(c.text), c.entries) << c.text;
  const std::vector<OverviewEntry> entries = {{"A#B#01-01-2000", 1, 2}, {"C#D#02-02-2001", 3, 4}};
  EXPECT_EQ(ReadPracticeOverviewText(PracticeOverviewText(entries, "2.0")), entries);
}

TEST_F(PracticeOverviewTest, OtherComputerReReadsOnlyWhatChangedAndDropsDischargedPatients) {
  ListLeeAndMoss();
  auto lee = Named("Lee");
  auto moss = Named("Moss");
  // The records made by ListLeeAndMoss are gone by now, so Lee is read back from disk before it is
  // changed. Moss is only removed later, and for that its name fields are enough.
  ASSERT_TRUE(lee->LoadOverview() && lee->LoadBackground(setup.practicePassword, "", true));

  ASSERT_TRUE(there.Load(false, false));
  EXPECT_EQ(Listed(there), (std::set<std::string>{"Lee#Ann#06-09-1975", "Moss#Ann#06-09-1975"}));
  EXPECT_EQ(there.FindPatient("Lee#Ann#06-09-1975")->overview.presentingComplaint, "cough");
  EXPECT_EQ(there.FindPatient("Lee#Ann#06-09-1975")->background.lastName, "Lee");

  ASSERT_TRUE(there.Load(false, false));
  EXPECT_EQ(there.filesReadByLastLoad, 0) << "an unchanged file is not read again";

  // Within the same second as the first write: the new time must still differ.
  lee->overview.presentingComplaint = "fever";
  ASSERT_TRUE(lee->SaveOverview());
  // The save comes before the notice, so that a computer which sees the changed entry also finds
  // the new text in the patient's file.
  ASSERT_TRUE(here.NotifyChange(*lee));
  ASSERT_TRUE(there.Load(false, false));
  // Four patient files are listed, two each for Lee and Moss. Only Lee's povd.oxl has a new time,
  // so the count is 1.
  EXPECT_EQ(there.filesReadByLastLoad, 1) << "only Lee's overview data is read again";
  EXPECT_EQ(there.FindPatient("Lee#Ann#06-09-1975")->overview.presentingComplaint, "fever");

  ASSERT_TRUE(there.Load(false, true));
  EXPECT_EQ(there.filesReadByLastLoad, 0) << "forced: the file is read, the patients' files are not";

  ASSERT_TRUE(here.RemovePatient(*moss));
  ASSERT_TRUE(there.Load(false, false));
  EXPECT_EQ(Listed(there), (std::set<std::string>{"Lee#Ann#06-09-1975"}));
  // Each message is queued before the call that shows it. This one belongs to NotifyChange, the
  // next to RemovePatient: both refuse a patient that the last Load has dropped.
  env.ui.ExpectMessage("appears to have been discharged");
  EXPECT_FALSE(there.NotifyChange(*moss));
  env.ui.ExpectMessage("TRYING to DELETE appears to have been discharged");
  EXPECT_FALSE(there.RemovePatient(*moss));
  // The refused calls must let go of the shared file too, or the other computers could not change
  // it.
  EXPECT_FALSE(there.HeldOpen());
}

TEST_F(PracticeOverviewTest, PatientWhoseFilesCannotBeReadIsLeftOutButKeptInTheFile) {
  ListLeeAndMoss();
  fs::remove(setup.dataRoot + "ptdt/Moss#Ann#06-09-1975/ptbd.oxl");
  env.ui.ExpectMessage("Unable to add new patient 'Moss#Ann#06-09-1975' found on Network Practice Overview file");
  // One unreadable patient does not fail the whole load. The user is told, and the rest of the
  // list is used.
  ASSERT_TRUE(there.Load(false, false));
  EXPECT_EQ(Listed(there), (std::set<std::string>{"Lee#Ann#06-09-1975"}));

  // A change by this computer writes the entry it could not read back.
  auto nye = Patient("Nye");
  ASSERT_TRUE(there.AddPatient(*nye));
  // The file is decoded directly because the list in memory knows only Lee and Nye. Writing the
  // file from those records alone would delete Moss for every computer.
  const std::vector<OverviewEntry> entries = ReadPracticeOverviewText(*Decoded(Povf(), setup.practicePassword));
  std::set<std::string> names;
  for (const OverviewEntry& entry : entries) names.insert(entry.directory);
  EXPECT_EQ(names, (std::set<std::string>{"Lee#Ann#06-09-1975", "Moss#Ann#06-09-1975", "Nye#Ann#06-09-1975"}));
}

TEST_F(PracticeOverviewTest, FailuresToOpenOrReadTheFile) {
  // There is no file yet. Ok makes Load try again, which brings the same question a second time,
  // and Cancel ends it with the closing message.
  env.ui.ExpectMessage("Not able to Load Overview Data from '" + Povf() + "'", Answer::Ok);
  env.ui.ExpectMessage("Not able to Load Overview Data from", Answer::Cancel);
  env.ui.ExpectMessage("Not able to Load Overview Data.. quitting.");
  EXPECT_FALSE(here.Load(false, false));

  ASSERT_TRUE(here.CreateFile());
  {
    // The lock lasts to the end of this block. The load after the block must find the file free,
    // or it would fail on the lock and never reach the decoding.
    FileLock held(Povf());
    ASSERT_TRUE(held.Held());
    int confirmations = 0;
    // The comma expression counts the call and then answers true, meaning that the data folder can
    // be reached. Load must therefore put the failure down to the file being in use.
    setup.confirmDataRoot = [&] { return ++confirmations, true; };
    env.ui.ExpectMessage("file in use and not freed.\n\nDespite Network apparently functioning !! Suggest Contact "
                         "administrator and Quote error 3128");
    EXPECT_FALSE(here.Load(true, false));
    EXPECT_EQ(confirmations, 6);
    EXPECT_FALSE(here.HeldOpen());
  }
  // The list was built before this assignment and still uses the new password, so it looks at the
  // setup when it loads.
  setup.practicePassword = "another-password";
  env.ui.ExpectMessage("Error Decrypting Patient Overview File (len");
  EXPECT_FALSE(here.Load(false, false));
}

// Two computers (processes) share one practice folder: each adds its own
// patients and changes them again, every change under the file's lock. No
// addition and no change may be lost, and each sees the other's last data.
TEST_F(PracticeOverviewTest, TwoProcessesAddAndChangePatientsWithoutLoss) {
  // The 200 rounds go over 50 names: rounds 0 to 49 add a patient each, and rounds 50 to 199
  // change each of them three times. Round 73, for example, changes number 23.
  constexpr int kRounds = 200;
  ASSERT_TRUE(here.CreateFile());
  auto lastNameFor = [](char who, int i) { return std::string(1, who) + "pat" + std::to_string(i % 50); };
  auto work = [&](char who, PracticeOverview& list) {
    // Both processes compete for the lock all the time, so a change may have to wait its turn.
    // With the fixture's 20 ms a busy machine could make a call fail.
    list.lockWait = std::chrono::milliseconds(5000);
    for (int round = 0; round < kRounds; ++round) {
      auto patient = std::make_unique<PatientRecord>(setup);
      patient->background.lastName = lastNameFor(who, round);
      patient->background.firstName = "Kim";
      patient->background.dateOfBirth = "200001010000";
      patient->overview.presentingComplaint = "round " + std::to_string(round);
      if (!patient->SaveBackground(setup.practicePassword, "", false, false) || !patient->SaveOverview()) return false;
      const bool ok = round < 50 ? list.AddPatient(*patient) : list.NotifyChange(*patient);
      if (!ok) return false;
    }
    return list.Load(false, false) && list.Records().size() == 100;
  };
  // After the fork the two sides share no memory, only the folder. The child builds a list of its
  // own, so what it knows of the other's patients comes from the file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PracticeOverview other(setup);
    // _exit ends the child without running the destructors and exit handlers it inherited from the
    // parent. Failed expectations in the child are unknown to the parent, so they are folded into
    // the exit code.
    _exit(work('b', other) && !::testing::Test::HasFailure() ? 0 : 1);
  }
  const bool mine = work('a', here);
  int status = 0;
  // The final load must come after this wait, since the child may still be writing until then.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(mine);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Each patient's last change is round 150..199 with the same number mod 50;
  // this computer learns the other's last changes by re-reading what changed.
  ASSERT_TRUE(here.Load(false, false));
  ASSERT_EQ(here.Records().size(), 100u);
  for (char who : {'a', 'b'}) {
    for (int i = 0; i < 50; ++i) {
      const PatientRecord* patient = here.FindPatient(lastNameFor(who, i) + "#Kim#01-01-2000");
      ASSERT_NE(patient, nullptr) << who << i;
      // Patient 7, for example, was written in rounds 7, 57, 107 and 157, so its last complaint is
      // "round 157".
      EXPECT_EQ(patient->overview.presentingComplaint, "round " + std::to_string(150 + i));
    }
  }
}

}  // namespace
}  // namespace lantern::testing
