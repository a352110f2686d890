#include "document/delta_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lantern {
namespace {

TEST(DeltaTextTest, EncodesChangeCodes) {
  struct Case {
    std::string oldText;
    std::string newText;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"abcdef", "abXYef", "122XY"},
      {"abc", "xxabc", "103xx"},  // the suffix is the whole old text: no prefix
      {"same", "same", ""},
      {"", "x", "100x"},
      {"abc", "", "100"},
      {"abc", "abcd", "130d"},
      {"aaa", "aa", "102"},     // prefix and suffix overlap in the new text
      {"aa", "aaaa", "120aa"},  // the prefix is the whole old text: no suffix
      {std::string(1234, 'a') + "b", std::string(1234, 'a') + "c", "412340000c"},
  };
  for (const Case& c : cases) {
    const std::string code = DeltaText::Encode(c.oldText, c.newText);
    EXPECT_EQ(code, c.code) << c.oldText << " -> " << c.newText;
    bool ok = false;
    EXPECT_EQ(DeltaText::Apply(c.oldText, code, &ok), c.newText) << code;
    EXPECT_TRUE(ok) << code;
  }
}

TEST(DeltaTextTest, OffsetMovesThePrefixAndShortensTheSuffix) {
  struct Case {
    std::string oldText;
    std::string newText;
    long long k;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"abcdef", "abXYef", 1, "131Ye"},
      {"abcdef", "abXYef", 3, "150f"},  // a suffix of 2 less 3 counts as none
      {"ab", "abcd", 2, "140"},         // the new text only grows: the prefix still moves
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeltaText::Encode(c.oldText, c.newText, c.k), c.code) << c.oldText << " -> " << c.newText << " k " << c.k;
  }
}

TEST(DeltaTextTest, RoundTripsAwkwardPairs) {
  const std::vector<std::string> texts = {"", "a", "ab", "aba", "abab", "abca", "abXbca", "b", "xxab",
                                          "\xE9\xFF<\t>", "aaaaa", "abcabc"};
  for (const std::string& oldText : texts) {
    for (const std::string& newText : texts) {
      bool ok = false;
      EXPECT_EQ(DeltaText::Apply(oldText, DeltaText::Encode(oldText, newText), &ok), newText)
          << oldText << " -> " << newText;
      EXPECT_TRUE(ok);
    }
  }
}

TEST(DeltaTextTest, ApplyRefusesCodesThatDoNotFit) {
  const std::vector<std::string> damaged = {"190x", "109x", "1", "12", "3001", "x12", "-12", "1a2", "99999",
                                            "\xFF" "00"};
  for (const std::string& code : damaged) {
    bool ok = true;
    EXPECT_EQ(DeltaText::Apply("abc", code, &ok), "abc") << code;
    EXPECT_FALSE(ok) << code;
  }
  bool ok = false;
  EXPECT_EQ(DeltaText::Apply("abc", "", &ok), "abc");
  EXPECT_TRUE(ok);
  EXPECT_EQ(DeltaText::Apply("abc", "0whole new", &ok), "whole new");
  EXPECT_TRUE(ok);
  EXPECT_EQ(DeltaText::Apply("abc", "133"), "abcabc");  // prefix and suffix may overlap in the old text
}

}  // namespace
}  // namespace lantern
