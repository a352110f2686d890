// Review log lines: written and read back with texts that hold the
// separators, and lines that cannot be read are named, not guessed at.
#include "study/review_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace lantern {
namespace {

// Turns ReviewLine values into log text with ReviewLineText and back with ReadReviewLog, then
// appends them to a real file with AppendReviewLine. A line is nine fields parted by tabs. Reading
// returns the good lines in order and puts the numbers of the others in a separate list, so one
// bad line doesn't lose the rest.
TEST(ReviewLog, LinesReadBackAsWritten) {
  const ReviewLine lines[] = {
      {1078132560, "Heart.tkb", "3", 4, Grade::Known, 10, 80, 1078132500, 1078137360},
      {4102444800, "Odd\tname\\with\nbreaks\r.tkb", "12", 0, Grade::NotKnown, kLargestInterval, 10, kLatestDue, 0},
      {0, "", "", 2, Grade::Almost, 0, 0, 0, 0},
  };
  std::string log;
  for (const ReviewLine& line : lines) log += ReviewLineText(line);
  EXPECT_EQ(ReviewLineText(lines[0]), "1078132560\tHeart.tkb\t3\t4\tknown\t10\t80\t1078132500\t1078137360\n");
  // The second name holds a tab, a backslash, an LF and a CR. Three line ends for three reviews
  // show that its breaks were escaped; written raw, they would split the line.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
  std::vector<std::size_t> bad;
  EXPECT_EQ(ReadReviewLog(log, &bad), std::vector<ReviewLine>(std::begin(lines), std::end(lines)));
  EXPECT_TRUE(bad.empty());
}

TEST(ReviewLog, LinesThatCannotBeReadAreNamed) {
  const std::string good = "1\tHeart.tkb\t3\t4\tknown\t10\t80\t2\t3";
  const std::string log = good + "\n" +                                  // 1
                          "1\tHeart.tkb\t3\t4\tknown\t10\t80\t2\n" +     // 2: a field short
                          good + "\t9\n" +                               // 3: a field too many
                          "1\tHeart.tkb\t3\t4\tguessed\t10\t80\t2\t3\n" +  // 4: unknown grade
                          "1\tHeart.tkb\t3\t-4\tknown\t10\t80\t2\t3\n" +   // 5: negative connect
                          "1\tHe\\xrt\t3\t4\tknown\t10\t80\t2\t3\n" +      // 6: unknown escape
                          "+1\tHeart.tkb\t3\t4\tknown\t10\t80\t2\t3\n" +   // 7: a sign
                          good;                                          // 8, no final LF
  std::vector<std::size_t> bad;
  // The two good lines are the first and the eighth. A last line without its LF still counts when
  // all its fields are there.
  EXPECT_EQ(ReadReviewLog(log, &bad).size(), 2u);
  // Line numbers start at 1.
  EXPECT_EQ(bad, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ReviewLogPath("/u/ann"), "/u/ann/reviews.log");
  EXPECT_EQ(ReviewLogPath("/u/ann/"), "/u/ann/reviews.log");
}

TEST(ReviewLog, AppendsLineByLine) {
  testing::TempFolder folder;
  const std::string path = ReviewLogPath(folder.path().string());
  const ReviewLine line{7, "Heart.tkb", "1", 2, Grade::Almost, 80, 10, 5, 607};
  EXPECT_TRUE(AppendReviewLine(path, line));
  EXPECT_TRUE(AppendReviewLine(path, line));
  EXPECT_EQ(testing::ReadFile(path), ReviewLineText(line) + ReviewLineText(line));
  // The folder doesn't exist and isn't made here: the append reports false.
  EXPECT_FALSE(AppendReviewLine(folder.File("missing/reviews.log"), line));
}

}  // namespace
}  // namespace lantern
