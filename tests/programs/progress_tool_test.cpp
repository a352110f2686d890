// lantern-tool progress and reviews: the built program on progress files
// and on the review log of a short study session.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "document/chapter.h"
#include "shell/settings.h"
#include "study/progress_store.h"
#include "study/test_scheduler.h"
#include "study/study_cards.h"
#include "tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern {
namespace {

using testing::WriteFile;

// The tool shows local times; the tests read them in UTC.
class ProgressToolTest : public testing::ToolTest {
 protected:
  // The prefix is empty because the tests run both progress and reviews, so each call names its
  // command in full.
  ProgressToolTest() : ToolTest("") {
    // The value is copied into a string because setenv may overwrite the storage that getenv
    // points to.
    if (const char* zone = std::getenv("TZ")) previousZone_ = zone;
    // This changes the environment of the test process; the tool inherits it when Run starts it
    // through the shell.
    setenv("TZ", "UTC", 1);
  }
  ~ProgressToolTest() override {
    if (previousZone_) {
      setenv("TZ", previousZone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  // Empty means TZ was not set at all, which the destructor restores with unsetenv; a TZ set to an
  // empty string is a different state and is put back as such.
  std::optional<std::string> previousZone_;
};

TEST_F(ProgressToolTest, DumpsAndChecksProgressFiles) {
  // A CAN tag opens a card, and the entries after it belong to that card until the next one: two
  // entries for card 3, one for card 5. The due time 4102444800 is past the signed 32-bit range,
  // so it shows that late dates are neither cut nor wrapped.
  const std::string heart = "<CFN>Heart</CFN>\r\n\r\n<CAN>3</CAN>\r\n<C>4</C><I>10</I><T>1078132500</T>\r\n"
                            "<C>6</C><I>80</I><T>4102444800</T>\r\n<CAN>5</CAN>\r\n<C>2</C><I>10</I><T>0</T>";
  WriteFile(folder.File("Heart.usr"), heart);
  ASSERT_EQ(Run("progress dump Heart.usr"), 0) << err;
  EXPECT_EQ(out,
            "chapter Heart\ncard\tconnect\tinterval\tdue\n"
            "3\t4\t10\t2004-03-01 09:15:00 (1078132500)\n"
            "3\t6\t80\t2100-01-01 00:00:00 (4102444800)\n"
            "5\t2\t10\t1970-01-01 00:00:00 (0)\n");
  ASSERT_EQ(Run("progress check Heart.usr"), 0) << err;
  EXPECT_EQ(out, "progress file of chapter Heart\n3 entries on 2 cards\nno problems\n");

  // The same bytes under another file name: the entries are sound, but the CFN tag still says
  // Heart, and that mismatch alone makes the check fail.
  WriteFile(folder.File("Lungs.usr"), heart);
  EXPECT_EQ(Run("progress check Lungs.usr"), 1);
  EXPECT_EQ(out, "progress file of chapter Lungs\nproblem: it belongs to the chapter 'Heart'\n");
  // The text ends inside the interval of its third line. The check reports this as a finding on
  // standard output, while dump fails with it on standard error.
  WriteFile(folder.File("Cut.usr"), "<CFN>Cut</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>1");
  EXPECT_EQ(Run("progress check Cut.usr"), 1);
  EXPECT_NE(out.find("problem: it is cut short at line 3"), std::string::npos) << out;
  EXPECT_EQ(Run("progress dump Cut.usr"), 1);
  EXPECT_NE(err.find("it is cut short"), std::string::npos) << err;
  EXPECT_EQ(Run("progress check Missing.usr"), 1);
  // Usage errors exit 2, as every command of the tool does.
  EXPECT_EQ(Run("progress frobnicate Heart.usr"), 2);
  EXPECT_EQ(Run("progress dump"), 2);
  EXPECT_EQ(Run("progress"), 2);
}

TEST_F(ProgressToolTest, ShowsTheReviewLogOfASession) {
  testing::TestEnvironment env;
  Settings settings;
  ProgressList list;
  // The store's user is the name given to the reviews command below; the log ends up in
  // ann/reviews.log in the test folder.
  ProgressStore store(folder.path().string() + "/", "ann");
  TestScheduler scheduler(list, settings, &store);
  Chapter chapter(folder.File("Heart, Lungs.tkb"));
  scheduler.openChapters = {&chapter};
  Card& card = *testing::AddStudyCard(chapter, "4", 1);
  scheduler.ShowCard(chapter, card, false);  // 2004-03-01 09:05
  env.clock.Advance(3600);
  scheduler.ShowCard(chapter, card, false);
  env.clock.Advance(30);
  // The new due time counts from the second showing at 10:05:00, not from the mark 30 seconds
  // later: 80 minutes on is 11:25:00. Cycling the mark then logs a second line, with 10 minutes
  // from the same showing, 10:15:00.
  scheduler.MarkAllCorrect(false);
  scheduler.CycleTextboxMark(1, false);

  ASSERT_EQ(Run("reviews ann"), 0) << err;
  EXPECT_EQ(out,
            "time                 chapter           card  connect  grade   interval  new interval  due                  "
            "new due\n"
            "2004-03-01 10:05:30  Heart, Lungs.tkb  4     2        known   10        80            2004-03-01 09:15:00  "
            "2004-03-01 11:25:00\n"
            "2004-03-01 10:05:30  Heart, Lungs.tkb  4     2        almost  80        10            2004-03-01 11:25:00  "
            "2004-03-01 10:15:00\n");
  // The chapter name holds a comma, so the CSV form has to quote it to keep nine fields in a row.
  ASSERT_EQ(Run("reviews --csv ann"), 0) << err;
  EXPECT_EQ(out,
            "time,chapter,card,connect,grade,interval_before,interval_after,due_before,due_after\n"
            "2004-03-01 10:05:30,\"Heart, Lungs.tkb\",4,2,known,10,80,2004-03-01 09:15:00,2004-03-01 11:25:00\n"
            "2004-03-01 10:05:30,\"Heart, Lungs.tkb\",4,2,almost,80,10,2004-03-01 11:25:00,2004-03-01 10:15:00\n");

  std::ofstream(folder.File("ann/reviews.log"), std::ios::app) << "garbage\n";
  EXPECT_EQ(Run("reviews ann"), 1);
  EXPECT_EQ(err, "line 3 of the review log cannot be read\n");
  EXPECT_EQ(Run("reviews nobody"), 1);
  EXPECT_EQ(Run("reviews"), 2);
}

}  // namespace
}  // namespace lantern

#endif  // LANTERN_TOOL
