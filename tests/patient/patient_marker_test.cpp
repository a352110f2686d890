/*
 * Checks how a record's marker file, mk.oxl, decides which computer may use a patient's record.
 * LogOn reads the marker and, if it may, writes this computer's name and host into it; SignOff
 * turns it back into a free marker holding just the record version. The cases run from the exact
 * stored text, through the questions put to the user, to a lock held by another process and
 * several processes competing at once. Messages are scripted through env.ui before the call that
 * raises them, and waits go through setup.pause, which the fixture replaces with a counter.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "patient/patient_record.h"
#include "patient_fixture.h"
#include "platform/file_lock.h"

namespace lantern::testing {
namespace {

namespace fs = std::filesystem;

using PatientMarkerTest = PatientFixture;

// The marker as another computer would have left it.
void MarkAsUsedBy(const std::string& path, const std::string& computer, const std::string& host,
                  const std::string& password) {
  // The patient's folder may not exist yet, and the marker is saved straight into it.
  fs::create_directories(fs::path(path).parent_path());
  Marker marker{"200402181030", computer, host};
  // ASSERT_TRUE returns from the enclosing function, so this helper has to be void, and a failure
  // here does not by itself stop the calling test.
  ASSERT_TRUE(PatientFixture::Encoded(path, MarkerText(marker, "filler"), password));
}

TEST_F(PatientMarkerTest, TakingAndFreeingTheMarkerWritesItsExactText) {
  // The folder exists but holds no mk.oxl, which LogOn accepts for a known patient; a missing
  // folder is refused in a later test.
  fs::create_directories(Folder());
  ASSERT_TRUE(record.LogOn(false, true));
  EXPECT_TRUE(record.LoggedOn());
  const std::optional<std::string> taken = Decoded(Folder() + "mk.oxl", setup.practicePassword);
  ASSERT_TRUE(taken);
  // The clock's time, this computer, its host, then filler of 16 to 63 letters.
  const std::string start =
      "<tLastUse>200403010905</tLastUse><NameLocationComputerUsing>Reception</NameLocationComputerUsing>"
      "<HostOfComputerUsing>host-a</HostOfComputerUsing><bloatstring>";
  ASSERT_EQ(taken->substr(0, start.size()), start);
  // The 14 is the length of the closing bloatstring tag, so this keeps just the letters between
  // the two tags.
  const std::string filler = taken->substr(start.size(), taken->size() - start.size() - 14);
  EXPECT_EQ(taken->substr(taken->size() - 14), "</bloatstring>");
  EXPECT_GE(filler.size(), 16u);
  EXPECT_LE(filler.size(), 63u);
  EXPECT_EQ(filler.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);

  ASSERT_TRUE(record.SignOff());
  EXPECT_FALSE(record.LoggedOn());
  // The computer, host and filler are all gone after SignOff. A file that cannot be decoded gives
  // no value, which also fails this comparison.
  EXPECT_EQ(Decoded(Folder() + "mk.oxl", setup.practicePassword), "<VERSION>2.0</VERSION>");
}

TEST_F(PatientMarkerTest, WhoHoldsTheMarkerDecidesTheQuestions) {
  struct Case {
    const char* name;
    std::string computer, host;   // in the marker; empty computer: a free marker
    bool interactive;
    std::vector<Answer> answers;  // to the three questions, in order
    bool taken;
  };
  const Case cases[] = {
      {"a free marker", "", "", true, {}, true},
      {"this computer's own", "Reception", "host-a", true, {}, true},
      {"own name, marker without host", "Reception", "", true, {}, true},
      {"same name on another host", "Reception", "host-b", false, {}, false},
      {"another computer, no questions", "Ward 4", "host-b", false, {}, false},
      {"another computer, OK waits", "Ward 4", "host-b", true, {Answer::Ok}, false},
      {"Cancel, then OK twice takes over", "Ward 4", "host-b", true, {Answer::Cancel, Answer::Ok, Answer::Ok}, true},
      {"Cancel, then OK and Cancel", "Ward 4", "host-b", true, {Answer::Cancel, Answer::Ok, Answer::Cancel}, false},
      {"Cancel, then Cancel", "Ward 4", "host-b", true, {Answer::Cancel, Answer::Cancel}, false},
  };
  // Indexed by the position of the answer, so a case with one answer sees just the first question.
  // The first text names Ward 4, so a case that asks questions must use that computer name.
  const char* questions[] = {"This Patient's record is marked out as being used \n\nBY - Computer Name: 'Ward 4'",
                             "PLEASE ACKNOWLEDGE", "PLEASE REPEAT ACKNOWLEDGEMENT"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Folder() + "mk.oxl";
    if (c.computer.empty()) {
      fs::create_directories(Folder());
      ASSERT_TRUE(Encoded(path, FreeMarkerText("2.0"), setup.practicePassword));
    } else {
      MarkAsUsedBy(path, c.computer, c.host, setup.practicePassword);
    }
    // Scripted before LogOn, in the order the questions come. Cases with no answers script
    // nothing, because they are settled without asking.
    for (std::size_t i = 0; i < c.answers.size(); ++i) env.ui.ExpectMessage(questions[i], c.answers[i]);
    // A fresh record for each case, so that no logged-on state carries over; the marker file
    // itself is rewritten at the top of the loop. The folder is derived from the background
    // details, so they have to be copied before LogOn.
    PatientRecord other(setup);
    other.background = record.background;
    std::string holder;
    EXPECT_EQ(other.LogOn(false, c.interactive, &holder), c.taken);
    EXPECT_EQ(other.LoggedOn(), c.taken);
    // Nothing may be left over: a scripted question that LogOn skipped would still be waiting here
    // and could answer the next case.
    EXPECT_EQ(env.ui.Pending(), 0u);
    const Marker now = ReadMarkerText(Decoded(path, setup.practicePassword).value_or(""));
    // A refused log-on has to leave the marker as it was, and it hands the name found there back
    // through holder.
    EXPECT_EQ(now.computerName, c.taken ? "Reception" : c.computer);
    if (!c.taken) {
      EXPECT_EQ(holder, c.computer);
    }
  }
}

TEST_F(PatientMarkerTest, SignOffLeavesAMarkerThatAnotherComputerTookOver) {
  fs::create_directories(Folder());
  ASSERT_TRUE(record.LogOn(false, false));
  // Replaces the marker behind the record's back while it still believes it is logged on. SignOff
  // has to read the file again before freeing it, or Ward 4 would lose its claim.
  MarkAsUsedBy(Folder() + "mk.oxl", "Ward 4", "host-b", setup.practicePassword);
  EXPECT_TRUE(record.SignOff());
  EXPECT_EQ(ReadMarkerText(*Decoded(Folder() + "mk.oxl", setup.practicePassword)).computerName, "Ward 4");
}

TEST_F(PatientMarkerTest, ANewPatientOrAMissingFolder) {
  EXPECT_TRUE(record.LogOn(true, true));  // no folder yet: a new patient
  // The first log-on created no folder or marker, so a second record that says the patient is not
  // new finds nothing to read.
  PatientRecord other(setup);
  other.background = record.background;
  env.ui.ExpectMessage("Despite the fact that the patient's marker file was not found");
  EXPECT_FALSE(other.LogOn(false, true));
  env.ui.ExpectMessage("Unable to sign off from using patient's data as network appears down");
  EXPECT_FALSE(other.SignOff());
  // From here the folder exists but the marker cannot be decoded. That is refused too, rather than
  // being treated as free.
  std::filesystem::create_directories(Folder());
  WriteFile(Folder() + "mk.oxl", "damaged");
  env.ui.ExpectMessage("Unable to decrypt mk.oxl at...");
  EXPECT_FALSE(other.LogOn(false, true));
  // The record refers to the fixture's set-up, so this change reaches the existing object. Without
  // a name there is nothing to put in a marker, and even a new patient is refused.
  setup.computerName.clear();
  env.ui.ExpectMessage("This computer has no name in the local network");
  EXPECT_FALSE(other.LogOn(true, true));
}

TEST_F(PatientMarkerTest, ANewerRecordVersionIsWrittenBackBySignOff) {
  fs::create_directories(Folder());
  // The history carries version 2.1 while the fixture starts at 2.0. Loading it raises the version
  // in use, and SignOff then writes that into the marker. The fixture's destructor sets 2.0 again
  // so that later tests are not affected.
  ASSERT_TRUE(Encoded(Folder() + "phx.oxl", "<VERSION>2.1</VERSION>", setup.practicePassword));
  ASSERT_TRUE(record.LogOn(false, false));
  env.ui.ExpectMessage("is newer than the one on this computer");
  ASSERT_TRUE(record.LoadHistory(false));
  ASSERT_TRUE(record.SignOff());
  EXPECT_EQ(Decoded(Folder() + "mk.oxl", setup.practicePassword), "<VERSION>2.1</VERSION>");
}

// Another process holds the marker's lock: ten pauses, then the log-on gives up.
TEST_F(PatientMarkerTest, AMarkerLockedByAnotherProcessIsWaitedForThenRefused) {
  fs::create_directories(Folder());
  ASSERT_TRUE(Encoded(Folder() + "mk.oxl", FreeMarkerText("2.0"), setup.practicePassword));
  // Two pipes set the order: the child reports on ready once it has tried for the lock, then keeps
  // it until a byte arrives on release.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock held(Folder() + "mk.oxl");
    const char byte = held.Held() ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    char done;
    (void)!::read(release[0], &done, 1);
    ::_exit(0);
  }
  char byte = 0;
  // Blocks until the child has reported, so LogOn cannot run before the lock is taken.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_FALSE(record.LogOn(false, true));
  EXPECT_EQ(pauses, 10);
  // Signing off asks after ten tries whether to go on.
  env.ui.ExpectMessage("Trying to mark patient's file as NOW NOT being used", Answer::Ok);
  // OK to the first question buys ten more tries and Cancel to the second ends them: 10 pauses
  // from LogOn plus 2 times 10 make the 30 below.
  env.ui.ExpectMessage("Trying to mark patient's file as NOW NOT being used", Answer::Cancel);
  EXPECT_FALSE(record.SignOff());
  EXPECT_EQ(pauses, 30);
  (void)!::write(release[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  // The child has been waited for, so its lock went with it and the same record can now log on.
  EXPECT_TRUE(record.LogOn(false, true));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// Several processes, each a computer of its own, log on to one record at the
// same moment: exactly one gets it, and the marker names that one.
TEST_F(PatientMarkerTest, ContendingProcessesLetExactlyOneTakeTheRecord) {
  fs::create_directories(Folder());
  constexpr int kComputers = 4;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Every round starts from a free marker, since the previous winner ended without signing off.
    ASSERT_TRUE(Encoded(Folder() + "mk.oxl", FreeMarkerText("2.0"), setup.practicePassword));
    int results[2], start[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kComputers; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Changes the child's own copy of the set-up after fork, so the parent and the other
        // children are untouched.
        setup.computerName = "Computer " + std::to_string(i);
        setup.hostIdentity = "host-" + std::to_string(i);
        // A real wait is needed here: with the fixture's counting pause, a child could use up its
        // tries before another process releases the lock.
        setup.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
        char go;
        (void)!::read(start[0], &go, 1);
        PatientRecord mine(setup);
        mine.background = record.background;
        // Reports one character, the child's number or '-' for a refusal, so the number must stay
        // a single digit and kComputers at most 10.
        const char byte = mine.LogOn(false, false) ? static_cast<char>('0' + i) : '-';
        (void)!::write(results[1], &byte, 1);
        ::_exit(0);
      }
      children.push_back(child);
    }
    // One byte for each child waiting on the start pipe, written together so that they are let go
    // at nearly the same moment.
    const std::string go(kComputers, 'g');
    ASSERT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    std::string winners;
    for (int i = 0; i < kComputers; ++i) {
      char byte = 0;
      ASSERT_EQ(::read(results[0], &byte, 1), 1);
      if (byte != '-') winners += byte;
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    for (int fd : {results[0], results[1], start[0], start[1]}) ::close(fd);
    // The results may arrive in any order, but one digit must remain. If child 2 wins, winners is
    // "2" and the marker must name "Computer 2".
    ASSERT_EQ(winners.size(), 1u);
    EXPECT_EQ(ReadMarkerText(*Decoded(Folder() + "mk.oxl", setup.practicePassword)).computerName,
              "Computer " + winners);
  }
}

}  // namespace
}  // namespace lantern::testing
