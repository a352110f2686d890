/*
 * Pins down the twelve-digit stamp, year to minute (YYYYMMDDHHMM), through its life: made from the
 * clock, turned back into a time, typed in by a person, subtracted and displayed. Tests that need
 * the time or the message box build a TestEnvironment first and set its clock before calling
 * TimeStamp, which reads that clock. The pure text functions, Elapsed, Display and PadDigits, run
 * without one.
 */
#include "document/time_stamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace lantern {
namespace {

// Both texts name the same day, 6 September 2001, in the order the person is expected to type it.
// They are compared whole, so spacing and the line break count.
constexpr const char* kRefusal =
    "Date of birth unrecognisable ! \n Please, for example, enter for 6th september 2001 -----> 6/9/2001";
constexpr const char* kAmericanRefusal =
    "Date of birth unrecognisable ! \n Please, for example, enter for 6th september 2001 -----> 9/6/2001";

TEST(TimeStampTest, FromTimeAndNowUseTheClocksLocalTime) {
  testing::TestEnvironment env;
  // The 59 seconds are dropped, not rounded up: the stamp still ends in 0905.
  env.clock.SetLocal(2004, 3, 1, 9, 5, 59);
  EXPECT_EQ(TimeStamp::Now(), "200403010905");
  EXPECT_EQ(TimeStamp::FromTime(env.clock.Now()), "200403010905");
  env.clock.SetLocal(1999, 12, 31, 23, 59);
  EXPECT_EQ(TimeStamp::Now(), "199912312359");
  EXPECT_EQ(TimeStamp::FromTime(0), "197001010000");
}

TEST(TimeStampTest, ToTimeInvertsFromTime) {
  testing::TestEnvironment env;
  env.clock.SetLocal(2004, 3, 1, 9, 5);
  EXPECT_EQ(TimeStamp::ToTime("200403010905"), env.clock.Now());
  EXPECT_EQ(TimeStamp::FromTime(TimeStamp::ToTime("202012312359")), "202012312359");
  // Wrong lengths (0, 4, 11 and 13 characters), then the right length with a character that is no
  // digit.
  for (const char* bad : {"", "2004", "20040301090", "2004030109051", "2004-3010905"}) {
    EXPECT_EQ(TimeStamp::ToTime(bad), -1) << bad;
  }
}

TEST(TimeStampTest, StampsCompareAsStrings) {
  testing::TestEnvironment env;
  env.clock.SetLocal(2004, 3, 1, 9, 5);
  const std::string earlier = TimeStamp::Now();
  // Forty days lead from 1 March to 10 April. Fixed width with the largest unit first is what
  // makes string order time order.
  env.clock.Advance(60 * 60 * 24 * 40);
  EXPECT_LT(earlier, TimeStamp::Now());
}

TEST(ParseDateEntryTest, ReadsTypedDates) {
  struct Case {
    std::string text;
    bool american;
    std::string stamp;
  };
  // A year below 100 gets 1900 added, judged by value and not by length: "75" gives 1975 and
  // "0099" gives 1999.
  const std::vector<Case> cases = {
      {"06-09-1975", false, "197509060000"}, {"06-09-1975", true, "197506090000"},
      {"060975", false, "197509060000"},     {"6/9/2001", false, "200109060000"},
      {"6/9/75", false, "197509060000"},     {"9/6/2001", true, "200109060000"},
      {"31/12/1899", false, "189912310000"}, {"1/1/0099", false, "199901010000"},
  };
  for (const Case& c : cases) {
    testing::TestEnvironment env;
    EXPECT_EQ(TimeStamp::ParseDateEntry(c.text, c.american, false), c.stamp) << c.text;
  }
}

TEST(ParseDateEntryTest, RefusesWithTheMessage) {
  struct Case {
    std::string text;
    bool american;
    bool noFuture;
  };
  // Only the 2005 row sets noFuture, so it relies on the environment's starting clock standing in
  // an earlier year.
  const std::vector<Case> cases = {
      {"31/13/1975", false, false}, {"32/1/1975", false, false}, {"0/1/1975", false, false},
      {"13/31/1975", true, false},  {"6/9/1", false, false},     {"", false, false},
      {"6091975", false, false},    {"abcdef", false, false},    {"6/9/-1975", false, false},
      {"6/9/2005", false, true},    {"1/1/99999", false, false}, {"12ab56", false, false},
      {"06/09/abc", false, false},  {"06/09/ ", false, false},
  };
  for (const Case& c : cases) {
    testing::TestEnvironment env;
    env.ui.ExpectMessage(c.american ? kAmericanRefusal : kRefusal);
    EXPECT_EQ(TimeStamp::ParseDateEntry(c.text, c.american, c.noFuture), "") << c.text;
    // Must stop the test on failure, as the next line indexes the first message.
    ASSERT_EQ(env.ui.messages.size(), 1u) << c.text;
    EXPECT_EQ(env.ui.messages[0], c.american ? kAmericanRefusal : kRefusal);
  }
}

TEST(ParseDateEntryTest, NoFutureAllowsTheCurrentYear) {
  testing::TestEnvironment env;
  env.clock.SetLocal(2004, 3, 1);
  // Ten months ahead of the clock yet accepted, since only the year is compared.
  EXPECT_EQ(TimeStamp::ParseDateEntry("31/12/2004", false, true), "200412310000");
}

TEST(TimeStampTest, ElapsedBorrowsFieldByField) {
  struct Case {
    std::string first;
    std::string second;
    std::string elapsed;
  };
  // First row: hours 11 - 12 borrow a day and give 23, days 10 - 1 - 20 borrow a month of 30 and
  // give 19, months 3 - 1 - 1 leave 1.
  const std::vector<Case> cases = {
      {"200401201200", "200403101100", "000001192300"},
      {"200401201200", "200401201200", "000000000000"},
      {"200312301259", "200401010000", "000000001101"},  // December counts 30 days: no whole day
      {"199001010000", "200401010001", "001400000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeStamp::Elapsed(c.first, c.second), c.elapsed) << c.first << " to " << c.second;
  }
}

TEST(TimeStampTest, DisplayForms) {
  EXPECT_EQ(TimeStamp::Display("200403010905"), "01/03/2004  09:05");
  EXPECT_EQ(TimeStamp::Display("200403010905", true), "03/01/2004  09:05");
  // Leaving out the time keeps one trailing blank.
  EXPECT_EQ(TimeStamp::Display("200403010905", false, true), "01/03/2004 ");
  EXPECT_EQ(TimeStamp::Display("200403010905", true, true), "03/01/2004 ");
  EXPECT_EQ(TimeStamp::Display("2004"), "InvalidTimeString");
  EXPECT_EQ(TimeStamp::Display(""), "InvalidTimeString");
  EXPECT_EQ(TimeStamp::Display("2004030109051"), "InvalidTimeString");
}

TEST(TimeStampTest, PadDigitsKeepsTheLastDigits) {
  EXPECT_EQ(TimeStamp::PadDigits(7, 2), "07");
  EXPECT_EQ(TimeStamp::PadDigits(2004, 4), "2004");
  EXPECT_EQ(TimeStamp::PadDigits(12345, 3), "345");
  EXPECT_EQ(TimeStamp::PadDigits(5, 12), "000000000005");
  EXPECT_EQ(TimeStamp::PadDigits(5, 0), "");
  EXPECT_EQ(TimeStamp::PadDigits(5, 40), std::string(39, '0') + "5");
  // The sign counts as a character, so the zero lands before it.
  EXPECT_EQ(TimeStamp::PadDigits(-5, 3), "0-5");
}

}  // namespace
}  // namespace lantern
