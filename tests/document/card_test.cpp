// Cards: the "<CN>" record read and written byte for byte, the element
// factory's messages for damaged element records, and the card-level helpers.
#include "document/card.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/element_kinds.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TestEnvironment;

constexpr const char* kFirstNotText =
    "An error has occurred and an object that is not text is the first on a card...\n\n will not include that "
    "object in the card";

// The records come from the elements' own writers, so a change to WriteRecord changes these inputs
// along with it; only the literal strings in the tests pin the actual bytes.
std::string TextboxRecord(int number, const std::string& text) {
  return TextElement(number, 40, 60, text, "30").WriteRecord();
}
std::string ConnectRecord(int number, int from, int to) { return ConnectElement(number, from, to).WriteRecord(); }
std::string CircleRecord(int number, int owner) {
  return CircleElement(number, owner, 5, 5, "#FF0000", 2, 30, 20).WriteRecord();
}

// The inside of a "<CN>" record as the card writes it.
std::string Inside(const std::string& number, const std::string& properties, const std::string& elements) {
  // No separator goes between properties and elements, because each element record brings its own
  // leading line break. With both empty, number 5 gives "5\r\n\r\n", which the "no elements" case
  // reads and writes back.
  return number + "\r\n" + properties + elements + "\r\n";
}

TEST(CardRecordTest, WritesTheRecordByteForByte) {
  Card card;
  card.number = "12";
  // The position 15, 26 leaves no trace in the expected bytes below, while the text and the FW
  // flag do.
  card.elements.Append(std::make_unique<TextElement>(0, 15, 26, "What is the Sun?"));
  EXPECT_EQ(card.WriteRecord(),
            "<CN>12\r\n\r\n\t<ON>0\r\n\t\t<#><T>What is the Sun?</T><FW>t</FW>\r\n\t</ON>\r\n</CN>");
  // With true the surrounding <CN> tags are left off, which is the form ReadRecord is given
  // throughout these tests.
  EXPECT_EQ(card.WriteRecord(true), "12\r\n\r\n\t<ON>0\r\n\t\t<#><T>What is the Sun?</T><FW>t</FW>\r\n\t</ON>\r\n");

  card.backgroundColour = "#FFEEDD";
  card.multipleChoice = true;
  card.level = 3;
  // Both sides are cut at 60 characters, so the comparison ends with the line break after the
  // properties: 8 for the number line, 26 for bgcolor, 12 for MCQ, 12 for LEV and 2 for the break.
  // The order of the three tags is therefore fixed here.
  EXPECT_EQ(card.WriteRecord().substr(0, 60),
            std::string("<CN>12\r\n<bgcolor>#FFEEDD</bgcolor><MCQ>t</MCQ><LEV>3</LEV>\r\n\t<ON>0").substr(0, 60));
}

TEST(CardRecordTest, ReadThenWriteGivesTheSameRecord) {
  struct Case {
    const char* name;
    std::string properties;
    std::string elements;
  };
  const std::vector<Case> cases = {
      {"one textbox", "", TextboxRecord(0, "Mercury")},
      {"all properties", "<bgcolor>#102030</bgcolor><MCQ>t</MCQ><LEV>-2</LEV>",
       TextboxRecord(0, "Q") + TextboxRecord(1, "A") + ConnectRecord(2, 0, 1) + CircleRecord(3, 1)},
      {"level only", "<LEV>7</LEV>", TextboxRecord(4, "\tB>bold\t/B> &amp; more")},
      {"no elements", "", ""},
  };
  for (const Case& c : cases) {
    TestEnvironment env;
    const std::string inside = Inside("5", c.properties, c.elements);
    Card card;
    ASSERT_TRUE(card.ReadRecord(inside, {})) << c.name;
    EXPECT_EQ(card.number, "5") << c.name;
    // Comparing with the input text, not with a second read, also catches properties or elements
    // that are dropped on reading.
    EXPECT_EQ(card.WriteRecord(true), inside) << c.name;
    EXPECT_EQ(card.WriteRecord(), "<CN>" + inside + "</CN>") << c.name;
  }
}

TEST(CardRecordTest, ReadsTheProperties) {
  TestEnvironment env;
  Card card;
  ASSERT_TRUE(card.ReadRecord(Inside("9", "<bgcolor>#ABCDEF</bgcolor><MCQ>f</MCQ><LEV>4</LEV>",
                                     TextboxRecord(0, "x")),
                              {}));
  EXPECT_EQ(card.backgroundColour, "#ABCDEF");
  EXPECT_FALSE(card.multipleChoice);
  EXPECT_EQ(card.level, 4);
  ASSERT_EQ(card.elements.Size(), 1u);
}

// A failed read still leaves the elements before the damage in the list, so each case states the
// return value and the surviving count separately.
TEST(ElementFactoryTest, DamagedElementRecords) {
  struct Case {
    const char* name;
    std::string elements;
    const char* message;  // null: no message
    bool read;
    std::size_t kept;
  };
  const std::string good = TextboxRecord(0, "Q") + TextboxRecord(1, "A");
  // The first case holds four records and loses only the leading connect, so 3 remain and the read
  // succeeds. A closing tag lost in the middle makes the second record run into the third, so just
  // the first is kept. A wholly empty record is an end mark, not damage: "late" after it is
  // ignored without a message, whereas an empty number with a body is an error.
  const std::vector<Case> cases = {
      {"connect first is dropped", ConnectRecord(5, 0, 1) + good + ConnectRecord(2, 0, 1), kFirstNotText, true, 3},
      {"unknown kind", good + "\r\n\t<ON>3<OT>hexagon</OT>\r\n\t\t<#>\r\n\t</ON>", "error in object XML", false, 2},
      {"empty number", good + "\r\n\t<ON>\r\n\t\t<#><T>x</T>\r\n\t</ON>", "error in object XML", false, 2},
      {"blank number", good + "\r\n\t<ON> \t\r\n\t\t<#><T>x</T>\r\n\t</ON>", "error in object XML", false, 2},
      {"closing tag lost in the middle",
       TextboxRecord(0, "Q") + "\r\n\t<ON>1\r\n\t\t<#><T>cut" + TextboxRecord(2, "A"), "error in object XML", false,
       1},
      {"record cut off at the end", good + "\r\n\t<ON>2\r\n\t\t<#><T>cut o", "error in object XML", false, 2},
      {"empty record ends the list", good + "\r\n\t<ON></ON>" + TextboxRecord(2, "late"), nullptr, true, 2},
  };
  for (const Case& c : cases) {
    TestEnvironment env;
    if (c.message) env.ui.ExpectMessage(c.message);
    Card card;
    EXPECT_EQ(card.ReadRecord(Inside("1", "", c.elements), {}), c.read) << c.name;
    EXPECT_EQ(card.elements.Size(), c.kept) << c.name;
    // The list is checked before Head is used; whatever was damaged, the first surviving element
    // must be a textbox.
    if (!card.elements.Empty()) {
      EXPECT_TRUE(card.elements.Head()->IsText()) << c.name;
    }
  }
}

TEST(ElementFactoryTest, WithoutTheFirstTextRuleKeepsTheConnectFirst) {
  TestEnvironment env;
  ElementList elements;
  const std::string text = ConnectRecord(2, 0, 1) + TextboxRecord(0, "Q");
  // The last argument switches off the rule that the first element must be text, so the connect
  // stays at the head and nothing is reported.
  ASSERT_TRUE(ElementFactory::ReadElements(elements, text, 0, {}, false));
  ASSERT_EQ(elements.Size(), 2u);
  EXPECT_EQ(elements.Head()->Kind(), ElementKind::Connect);
}

TEST(ElementFactoryTest, LegacyChaptersReadTheOldTextboxForm) {
  TestEnvironment env;
  const std::string inside = Inside(
      "1", "", "\r\n\t<ON>0<OC>#0000FF</OC>\r\n\t\t<#><T>Old</T><HT>20</HT><TBC>#FFFFFF</TBC><FW>t</FW>\r\n\t</ON>");
  Card current;
  ASSERT_TRUE(current.ReadRecord(inside, {}));
  Card legacy;
  // The same bytes are read as before; only the chapter context differs. With style 1 the OC
  // colour becomes FONT markup inside the text and TBC becomes the element's colour, while the
  // current form leaves the text as "Old".
  ASSERT_TRUE(legacy.ReadRecord(inside, ChapterContext{1, ""}));
  const auto& currentText = static_cast<const TextElement&>(*current.elements.Head());
  const auto& legacyText = static_cast<const TextElement&>(*legacy.elements.Head());
  EXPECT_EQ(currentText.text, "Old");
  EXPECT_NE(legacyText.text.find("FONT color=\"#0000FF\""), std::string::npos);
  EXPECT_EQ(legacyText.colour, "#FFFFFF");
}

// The next number is one above the highest, whatever the order or the gaps: 0, 7 and 3 give 8, not
// 3 for the count or 4 for the last. A card without elements starts at 0.
TEST(CardTest, NextElementNumber) {
  Card card;
  EXPECT_EQ(card.NextElementNumber(), 0);
  card.elements.Append(std::make_unique<TextElement>(0, 15, 26, "a"));
  card.elements.Append(std::make_unique<TextElement>(7, 15, 26, "b"));
  card.elements.Append(std::make_unique<ConnectElement>(3, 0, 7));
  EXPECT_EQ(card.NextElementNumber(), 8);
  EXPECT_EQ(card.FindElement(3)->Kind(), ElementKind::Connect);
  EXPECT_EQ(card.FindElement(4), nullptr);
}

// An explicit title wins over the textbox text. Otherwise the text loses its tags, in which a tab
// stands for the opening bracket, and its entities are decoded. The length limit applies to both
// sources, so "Explicit" with 3 gives "Exp", and -1 means no limit.
TEST(CardTest, Title) {
  struct Case {
    const char* explicitTitle;
    const char* text;
    int maxLength;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"", "\tB>Bold\t/B> planet", -1, "Bold planet"},
      {"", "a &gt; b", -1, "a > b"},
      {"", "Jupiter is the largest", 7, "Jupiter"},
      {"Mine", "ignored", -1, "Mine"},
      {"Explicit", "ignored", 3, "Exp"},
  };
  for (const Case& c : cases) {
    Card card;
    card.title = c.explicitTitle;
    card.elements.Append(std::make_unique<TextElement>(0, 15, 26, c.text));
    EXPECT_EQ(card.Title(c.maxLength), c.title) << c.text;
  }
  Card empty;
  EXPECT_EQ(empty.Title(), "");
}

// Circle 4 comes before its owner in the list, so ownership must be judged against the whole card
// and not just the elements already passed. Circle 5 and connect 6 name missing elements and are
// the 2 dropped; textbox 0 then moves ahead of circle 4.
TEST(CardTest, ValidateDropsDetachedElementsAndPutsATextboxFirst) {
  Card card;
  card.elements.Append(std::make_unique<CircleElement>(4, 0, 1, 1, "#000000", 1, 10, 10));   // owner 0
  card.elements.Append(std::make_unique<CircleElement>(5, 9, 1, 1, "#000000", 1, 10, 10));   // no owner 9
  card.elements.Append(std::make_unique<TextElement>(0, 15, 26, "Q"));
  card.elements.Append(std::make_unique<ConnectElement>(6, 0, 8));                             // no end 8
  EXPECT_EQ(card.Validate(), 2u);
  ASSERT_EQ(card.elements.Size(), 2u);
  EXPECT_EQ(card.elements.Head()->number, 0);
  EXPECT_EQ(card.elements.Last()->number, 4);
}

// Leading zeros are accepted before a positive number, as in "0042", but zero itself is valid only
// as a single digit. Signs, spaces and trailing letters are refused, not skipped.
TEST(CardTest, ValidCardNumbers) {
  for (const char* valid : {"0", "1", "42", "0042"}) EXPECT_TRUE(IsValidCardNumber(valid)) << valid;
  for (const char* invalid : {"", "00", "-3", "+3", " 3", "3a", "abc"}) {
    EXPECT_FALSE(IsValidCardNumber(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace lantern
