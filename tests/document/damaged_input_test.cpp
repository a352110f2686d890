// Damaged and hostile inputs through every reader of the text layer: nothing
// may crash, hang or read outside the text (the sanitised build checks the
// last), and readers give empty values rather than garbage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/delta_text.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "document/time_stamp.h"
#include "test_support.h"

namespace lantern {
namespace {

// Each of the four tests runs this whole list through its readers, so a new entry here reaches all
// of them. The entry built with an explicit length of 8 keeps its zero byte; from a plain literal
// the string would stop after "<A>".
std::vector<std::string> DamagedInputs() {
  std::vector<std::string> inputs = {
      "",
      "<",
      ">",
      "</",
      "<A>",
      "</A>",
      "<A></A",
      "<A>1</A",
      "<A>1</A><",
      "<<<<>>>>",
      "</></></>",
      "<A><A><A>1</A>",
      "\t\t\t>",
      "\t",
      "\tBR ",
      std::string("<A>\0</A>", 8),
      "\x80\xFF\xE9<\xFF>\xFF</\xFF>",
      "&&&&lt;lt&amp",
      "-99999999999999999999",
      "99999999999999999999",
      "9999",
      "0",
      "1",
      "1999",
      "12/31/",
      "//////",
      "------",
      "<a href=\"",
      "<a href='",
      "<a =>",
      "<a b=c d=e f",
      "<script",
      "<SCRIPT>",
      "</script><script>",
      "<p",
      "<P>",
      "</P></P>",
      "<img src",
      "<img src=",
      "<a href=\"&#",
      "<a href=\"&#x;&#99999999999999999999;&#xFFFFFFFFFFFF\">",
  };
  // Large runs that would take quadratic time in a careless reader.
  std::string openings;
  // None of these 20000 fields is closed, so a reader that looks for the end tag afresh from each
  // opening would scan up to 60000 characters every time.
  for (int i = 0; i < 20000; ++i) openings += "<A>";
  inputs.push_back(openings);
  std::string scripts;
  for (int i = 0; i < 20000; ++i) scripts += "<script>x";
  inputs.push_back(scripts);
  std::string tabs;
  // Each tab field gets its own number, "B0", "B1" and so on, so no two names repeat.
  for (int i = 0; i < 20000; ++i) tabs += "\tB" + std::to_string(i) + ">";
  inputs.push_back(tabs);
  std::string attributes = "<b";
  // All the attributes sit inside one tag, which makes removing them one at a time costly if the
  // rest of the text is shifted for each.
  for (int i = 0; i < 20000; ++i) attributes += " onclick=x" + std::to_string(i);
  inputs.push_back(attributes + ">");
  return inputs;
}

TEST(DamagedInputTest, FieldReadersStayInsideTheText) {
  // Every start is paired with every end, including ends before the start. The two values at the
  // top of the range would wrap around if a reader added a length before comparing with the text
  // size.
  const std::vector<std::size_t> positions = {0, 1, 2, 3, 7, 100, kNoPosition - 1, kNoPosition};
  for (const std::string& input : DamagedInputs()) {
    for (std::size_t start : positions) {
      for (std::size_t end : positions) {
        const FieldSpan span = FindField(input, "A", start, end);
        if (span.found) {
          ASSERT_LE(span.valueStart, input.size());
          // The 4 is the length of "</A>". For "<A>1</A>" the value starts at 3, has size 1 and
          // its closing tag is at 4, and 4 + 4 = 8 is exactly the text size.
          ASSERT_LE(span.closingTag + 4, input.size());
          ASSERT_EQ(span.valueStart + span.value.size(), span.closingTag);
        }
        // The result is dropped on purpose: the call only has to return without reading outside
        // the text.
        ReadField(input, "A", start, end, nullptr, true);
      }
      // Walking the fields ends, each step moving forward.
      std::size_t position = start;
      // The limit lies well above the 20000 fields of the longest runs, so reaching it means a
      // walk that is stuck, which then fails instead of hanging.
      for (int steps = 0;; ++steps) {
        ASSERT_LT(steps, 100000) << "walk does not end";
        const NextFieldResult field = NextField(input, position);
        if (field.after == kNoPosition) break;
        ASSERT_GT(field.after, position);
        // A field may end exactly at the end of the text, so the next call can start at
        // input.size() and must then report kNoPosition.
        ASSERT_LE(field.after, input.size());
        position = field.after;
      }
    }
    LeadingText(input);
    FromStoredHtml(ToStoredHtml(input));
    std::string text = input;
    // Both calls change the text in place. Inputs such as "&&&&lt;lt&amp" already look escaped,
    // and must still come back byte for byte.
    EscapeText(text);
    UnescapeText(text);
    EXPECT_EQ(text, input);
    for (int index : {-1, 0, 1, 1000}) QuotedList::ItemAt(input, index);
    QuotedList::Normalise(input);
  }
}

TEST(DamagedInputTest, StringHelpersAcceptAnything) {
  for (const std::string& input : DamagedInputs()) {
    PlainText(input);
    std::string html = input;
    CleanPastedHtml(html);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // Start again from the raw input, since CleanPastedHtml has already altered this copy.
    html = input;
    RemoveAttribute(html, "onclick");
    EXPECT_EQ(html.find(" onclick="), std::string::npos);
    CapitaliseWords(input);
    for (std::size_t position : {std::size_t{0}, std::size_t{5}, kNoPosition}) {
      EXPECT_LE(WordBreak(input, position), input.size());
    }
    IsSafeName(input);
    MediaKind(input);
    IsPictureFile(input);
    ParseInt(input);
    // The damaged text is tried on both sides, as either argument may be the shorter one.
    CommonPrefixRemainder(input, "<A>1</A>");
    CommonPrefixRemainder("<A>1</A>", input);
  }
}

TEST(DamagedInputTest, ChangeCodesThatDoNotFitLeaveTheOldText) {
  const std::string oldText = "The old text";
  for (const std::string& code : DamagedInputs()) {
    bool ok = false;
    const std::string result = DeltaText::Apply(oldText, code, &ok);
    // Some inputs are valid codes, such as the empty one, which means no change, so only refused
    // codes must leave the old text.
    if (!ok) {
      EXPECT_EQ(result, oldText) << code;
    }
  }
  for (const std::string& input : DamagedInputs()) {
    bool ok = false;
    EXPECT_EQ(DeltaText::Apply(input, DeltaText::Encode(input, oldText), &ok), oldText);
    EXPECT_TRUE(ok);
  }
}

TEST(DamagedInputTest, TimeStampsOfAnyText) {
  testing::TestEnvironment env;
  env.ui.onUnexpected = nullptr;  // refused dates show their message; that is expected here
  for (const std::string& input : DamagedInputs()) {
    const std::string elapsed = TimeStamp::Elapsed(input, "200403010905");
    // Twelve characters is the form of "200403010905", and it must hold even when the input is no
    // date at all.
    EXPECT_EQ(elapsed.size(), 12u);
    TimeStamp::Elapsed("200403010905", input);
    TimeStamp::Display(input);
    TimeStamp::Display(input, true, true);
    TimeStamp::ToTime(input);
    const std::string date = TimeStamp::ParseDateEntry(input, false, true);
    EXPECT_TRUE(date.empty() || date.size() == 12u) << input;
  }
  // 1 << 40 seconds is over 34000 years, too far for a four-digit year, yet the result must keep
  // its twelve characters.
  for (std::int64_t seconds : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1} << 40, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(TimeStamp::FromTime(seconds).size(), 12u) << seconds;
  }
}

}  // namespace
}  // namespace lantern
