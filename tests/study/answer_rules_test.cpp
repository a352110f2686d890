// The answer rules on one entry: the "known" step with its ten-year cap, the
// right-click cycle with its integer divisions and minimum, 64-bit times past
// 2038 and the guard against a modifier that would divide by zero; the
// alignment of a card's due times.
#include "study/answer_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace lantern {
namespace {

// Times in these tests are in seconds and intervals in minutes, hence the factor 60 wherever a due
// time is derived from an interval.
constexpr std::int64_t kShow = 1078131900;          // CardShowTime
// Larger than 2147483647, the highest value of a signed 32-bit number, so a time cut down to 32
// bits anywhere would fail the row that uses it.
constexpr std::int64_t kAfter2038 = 4102444800;     // 2100-01-01

ProgressEntry Entry(std::int64_t interval, std::int64_t due, std::string card = "1", std::int32_t connect = 2) {
  return {"/c/Heart.tkb", std::move(card), connect, interval, due, false};
}

// A known answer counts only if the entry was due by the time the card was shown. Then the
// interval is multiplied, held at 5256000 minutes (10 * 365 * 24 * 60), and the new due time runs
// from the showing: 10 * 8 = 80 minutes, 80 * 60 = 4800 seconds.
TEST(AnswerRules, KnownStep) {
  struct Case {
    const char* what;
    std::int64_t interval, due, show, modifier;
    bool changed;
    std::int64_t interval2, due2;
  };
  // 657000 * 8 is exactly 5256000, so that row meets the cap without being cut, while 700000 * 8 =
  // 5600000 is brought down. The last row multiplies to about 4.3e18, which still fits into a
  // signed 64-bit number before the cap applies.
  const Case cases[] = {
      {"due: 10 x 8", 10, kShow - 1, kShow, 8, true, 80, kShow + 4800},
      {"due exactly when shown", 10, kShow, kShow, 8, true, 80, kShow + 4800},
      {"not due when shown keeps its schedule", 10, kShow + 1, kShow, 8, false, 10, kShow + 1},
      {"capped at ten years", 700000, kShow - 1, kShow, 8, true, 5256000, kShow + 5256000LL * 60},
      {"just under the cap", 657000, kShow - 1, kShow, 8, true, 5256000, kShow + 5256000LL * 60},
      {"above the cap comes down to it", 6000000, kShow - 1, kShow, 8, true, 5256000, kShow + 5256000LL * 60},
      {"after 2038", 80, kAfter2038 - 1, kAfter2038, 8, true, 640, kAfter2038 + 640 * 60},
      {"largest modifier stays in range", 2000000000, kShow - 1, kShow, 2147483647, true, 5256000,
       kShow + 5256000LL * 60},
  };
  for (const Case& c : cases) {
    ProgressEntry entry = Entry(c.interval, c.due);
    EXPECT_EQ(KnownStep(entry, c.show, Timing::From(c.modifier, 10)), c.changed) << c.what;
    EXPECT_EQ(entry.interval, c.interval2) << c.what;
    EXPECT_EQ(entry.due, c.due2) << c.what;
  }
}

// Each click moves the mark on: Correct, Almost, Incorrect and back to Correct. The first two
// steps divide the interval by the modifier and keep it at or above the minimum; the step back to
// Correct multiplies it. In the changed rows the due time is counted anew from the showing.
TEST(AnswerRules, CycleStep) {
  using S = AnswerState;
  struct Case {
    const char* what;
    S mark;
    std::int64_t interval, due, minimum;
    S mark2;
    std::int64_t interval2, due2;
  };
  // In the row that began after the showing, the due time less 80 minutes gives kShow + 1, so the
  // interval is not divided. Coming from Incorrect, an interval at the minimum is multiplied by 8
  // and a longer one by 8 * 8: 20 becomes 1280. There 2000000000 * 64 would pass the limit, so
  // kLargestInterval is used.
  const Case cases[] = {
      {"corr: 80 / 8", S::Correct, 80, kShow + 4800, 10, S::Almost, 10, kShow + 600},
      {"corr: 85 / 8 truncates", S::Correct, 85, kShow + 85 * 60, 10, S::Almost, 10, kShow + 600},
      {"corr: raised to the minimum", S::Correct, 40, kShow + 2400, 10, S::Almost, 10, kShow + 600},
      {"corr: began after the showing keeps the interval", S::Correct, 80, kShow + 4800 + 1, 10, S::Almost, 80,
       kShow + 4800},
      {"alm: 10 / 8 = 1, raised to 10", S::Almost, 10, kShow + 600, 10, S::Incorrect, 10, kShow + 600},
      {"alm: 800 / 8", S::Almost, 800, 0, 10, S::Incorrect, 100, kShow + 6000},
      {"incorr at the minimum: x 8", S::Incorrect, 10, kShow + 600, 10, S::Correct, 80, kShow + 4800},
      {"incorr above the minimum: x 64", S::Incorrect, 20, 0, 10, S::Correct, 1280, kShow + 1280 * 60},
      {"incorr: no ten-year cap", S::Incorrect, 100000, 0, 10, S::Correct, 6400000, kShow + 6400000LL * 60},
      {"incorr: kept within 32 bits of minutes", S::Incorrect, 2000000000, 0, 10, S::Correct, kLargestInterval,
       kShow + kLargestInterval * 60},
      {"NotM: nothing", S::NotMarked, 80, 123, 10, S::NotMarked, 80, 123},
  };
  for (const Case& c : cases) {
    ProgressEntry entry = Entry(c.interval, c.due);
    const CycleResult result = CycleStep(c.mark, &entry, kShow, Timing::From(8, c.minimum));
    EXPECT_EQ(result.mark, c.mark2) << c.what;
    EXPECT_EQ(result.changed, c.mark != S::NotMarked) << c.what;
    EXPECT_EQ(entry.interval, c.interval2) << c.what;
    EXPECT_EQ(entry.due, c.due2) << c.what;
  }
  // Without an entry the mark still moves on, and nothing is reported changed.
  const CycleResult bare = CycleStep(S::Almost, nullptr, kShow, Timing{});
  EXPECT_EQ(bare.mark, S::Incorrect);
  EXPECT_FALSE(bare.changed);
  EXPECT_EQ(bare.grade, Grade::NotKnown);
}

TEST(AnswerRules, TimingFallsBackWhereItWouldDivideByZeroOrStandStill) {
  struct Case {
    std::int64_t modifier, minimum, modifier2, minimum2;
  };
  // The two values are checked separately. A modifier below 2 becomes 8, since 0 cannot divide and
  // 1 would leave intervals as they are; a minimum below 1 becomes 10. The pair 2 and 1 shows the
  // smallest values that are kept.
  const Case cases[] = {{0, 10, 8, 10}, {1, 10, 8, 10}, {-3, 0, 8, 10}, {2, 1, 2, 1}, {8, -5, 8, 10}, {16, 30, 16, 30}};
  for (const Case& c : cases) {
    const Timing timing = Timing::From(c.modifier, c.minimum);
    EXPECT_EQ(timing.modifier, c.modifier2) << c.modifier;
    EXPECT_EQ(timing.minimum, c.minimum2) << c.minimum;
  }
  // A modifier of 0 from a hand-edited settings file reaches no division.
  ProgressEntry entry = Entry(80, kShow);
  EXPECT_EQ(CycleStep(AnswerState::Correct, &entry, kShow, Timing::From(0, 10)).mark, AnswerState::Almost);
  // The 0 was replaced by 8, so 80 / 8 gives 10.
  EXPECT_EQ(entry.interval, 10);
}

TEST(AnswerRules, DueTimesStayWithinTheLatestDue) {
  EXPECT_EQ(DueAfter(kAfter2038, 10), kAfter2038 + 600);
  // Only 60 seconds remain before the latest due time, so adding the largest interval stops at
  // that limit and does not run past it.
  EXPECT_EQ(DueAfter(kLatestDue - 60, kLargestInterval), kLatestDue);
  ProgressEntry entry;
  // A new entry starts with the minimum as its interval: 15 minutes, due 15 * 60 = 900 seconds
  // later.
  StartEntry(entry, kAfter2038, Timing::From(8, 15));
  EXPECT_EQ(entry.interval, 15);
  EXPECT_EQ(entry.due, kAfter2038 + 900);
}

TEST(AnswerRules, AlignCardDueTimesRaisesOnlyTheReferencesCard) {
  ProgressList list;
  // The pointers are kept while more entries are appended, so the test relies on the list not
  // moving its entries.
  ProgressEntry* reference = list.Append(Entry(10, 5000, "1", 2));
  ProgressEntry* earlier = list.Append(Entry(10, 100, "1", 4));
  ProgressEntry* later = list.Append(Entry(10, 9000, "1", 6));
  ProgressEntry* protectedPast = list.Append(Entry(10, 200, "1", 8));
  ProgressEntry* otherCard = list.Append(Entry(10, 100, "2", 2));
  // Has the same card number as the reference but another chapter path, so comparing the number
  // alone would wrongly raise it.
  ProgressEntry* otherChapter = list.Append({"/c/Lungs.tkb", "1", 4, 10, 100, false});

  // The protected entry is overdue at `now` = 300: it keeps its due time.
  AlignCardDueTimes(list, *reference, protectedPast, false, 300);
  EXPECT_EQ(earlier->due, 5000);
  EXPECT_EQ(later->due, 9000);
  EXPECT_EQ(protectedPast->due, 200);
  EXPECT_EQ(otherCard->due, 100);
  EXPECT_EQ(otherChapter->due, 100);
  // Not yet past at `now` = 150, or with `always`: it is raised too.
  AlignCardDueTimes(list, *reference, protectedPast, false, 150);
  EXPECT_EQ(protectedPast->due, 5000);
  // Put back by hand, because the call before already raised it. Otherwise the last call would
  // have nothing left to change and would prove nothing about `always`.
  protectedPast->due = 200;
  AlignCardDueTimes(list, *reference, protectedPast, true, 300);
  EXPECT_EQ(protectedPast->due, 5000);
}

}  // namespace
}  // namespace lantern
