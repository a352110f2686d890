/*
 * Checks the tagged text format, in which a record is a run of named fields, each an opening tag,
 * a value and a closing tag. Writers append fields to a string, and readers look up a field by
 * name within a window or step through a record field by field. Readers report positions in the
 * source, with kNoPosition for no result, and the position one search gives back is where the next
 * one starts. Two encodings built around the format are covered as well: HTML with TABs in place
 * of "<", and lists of quoted items joined by "+".
 */
#include "document/tagged_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lantern {
namespace {

TEST(WriteFieldTest, WritesEscapesAndSkipsEmptyValues) {
  std::string out = "x";
  // An empty value writes nothing at all, not even its tags, and the return value says so.
  EXPECT_FALSE(WriteField(out, "OT", ""));
  EXPECT_EQ(out, "x");
  // The last argument turns escaping on. Without it the "<" goes into the field as it is, so the
  // caller has to know that the value can't be taken for a tag.
  EXPECT_TRUE(WriteField(out, "OT", "a<b&c", true));
  EXPECT_TRUE(WriteField(out, "N", "a<b"));
  EXPECT_EQ(out, "x<OT>a&ltb&ampc</OT><N>a<b</N>");
}

TEST(WriteFieldTest, NumberFieldAlwaysWrites) {
  std::string out;
  WriteNumberField(out, "A", 0);
  WriteNumberField(out, "B", -17);
  WriteNumberField(out, "C", INT32_MIN);
  EXPECT_EQ(out, "<A>0</A><B>-17</B><C>-2147483648</C>");
}

// Escaping must treat "&" before "<", or the "&" of a new "&lt" would be escaped again. Only these
// two signs change; ">" and quotes stay.
TEST(EscapeTextTest, EscapesAndUnescapesInTheFixedOrder) {
  struct Case {
    std::string plain;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"", ""}, {"a<b&c", "a&ltb&ampc"}, {"&lt", "&amplt"}, {"<>\"'", "&lt>\"'"}, {"\xE9<\xFF", "\xE9&lt\xFF"}};
  for (const Case& c : cases) {
    std::string text = c.plain;
    EscapeText(text);
    EXPECT_EQ(text, c.escaped) << c.plain;
    UnescapeText(text);
    EXPECT_EQ(text, c.plain) << c.escaped;
  }
  // "&lt" runs first and finds nothing; "&amp" then leaves "&lt".
  std::string text = "&amplt";
  UnescapeText(text);
  EXPECT_EQ(text, "&lt");
}

struct ReadCase {
  std::string source;
  std::string tag;
  std::size_t start;
  // The last position inside the window, not one past it. The first closing tag below covers 4 to
  // 7, so an end of 7 finds the field and an end of 3 doesn't.
  std::size_t end;
  std::string value;
  std::size_t valueStart;  // kNoPosition when nothing is found
  // Position of the closing tag's "<"; for an empty value it equals valueStart.
  std::size_t closingTag;
};

TEST(ReadFieldTest, FollowsTheReadingRule) {
  const std::size_t none = kNoPosition;
  // A closing tag exactly at the start is passed over, so a start of 4 reaches the second field.
  // Nesting is ignored: the field inside CN is found before the later one on the outer level. When
  // a closing tag comes first, as in "x</A><A>2</A>", both positions are given (8 and 1) but the
  // field doesn't count as found.
  const std::vector<ReadCase> cases = {
      {"<A>1</A><A>2</A>", "A", 0, none, "1", 3, 4},
      {"<A>1</A><A>2</A>", "A", 4, none, "2", 11, 12},  // start on the previous closing tag
      {"<A>1</A><A>2</A>", "A", 8, none, "2", 11, 12},
      {"<A>1</A><A>2</A>", "A", 0, 3, "", none, none},  // window ends inside the value
      {"<A>1</A><A>2</A>", "A", 0, 7, "1", 3, 4},       // end is inclusive
      {"<A>1", "A", 0, none, "", none, none},            // no closing tag
      {"1</A>", "A", 0, none, "", none, none},           // no opening tag
      {"", "A", 0, none, "", none, none},
      {"x</A><A>2</A>", "A", 0, none, "", 8, 1},  // opening tag after the closing one: empty, positions given
      {"<A></A>", "A", 0, none, "", 3, 3},
      {"<AB>1</AB><A>2</A>", "A", 0, none, "2", 13, 14},  // tags are whole words
      {"<a>1</a>", "A", 0, none, "", none, none},          // tags are case-sensitive
      {"<CN><A>in</A></CN><A>out</A>", "A", 0, none, "in", 7, 9},
      {"<R>\r\n\t<A>v</A>\r\n</R>", "A", 0, none, "v", 9, 10},
      {"<A>1</A>", "A", 100, none, "", none, none},
      {"<A>1</A>", "A", 5, 2, "", none, none},
  };
  for (const ReadCase& c : cases) {
    // 999 lies outside every source here, so it shows whether ReadField wrote to the output or
    // left it alone.
    std::size_t closing = 999;
    std::size_t valueStart = 999;
    EXPECT_EQ(ReadField(c.source, c.tag, c.start, c.end, &closing, false, &valueStart), c.value)
        << c.source << " from " << c.start;
    const FieldSpan span = FindField(c.source, c.tag, c.start, c.end);
    EXPECT_EQ(span.found, c.valueStart != none && c.valueStart <= c.closingTag) << c.source;
    EXPECT_EQ(span.valueStart, c.valueStart) << c.source;
    EXPECT_EQ(span.closingTag, c.closingTag) << c.source;
    // Outputs are left alone when nothing is found.
    EXPECT_EQ(valueStart, c.valueStart == none ? 999 : c.valueStart) << c.source;
    EXPECT_EQ(closing, c.closingTag == none ? 999 : c.closingTag) << c.source;
  }
}

TEST(ReadFieldTest, ValueViewsTheSourceAndUnescapesOnRequest) {
  const std::string source = "<T>a&ltb&amplt</T>";
  const FieldSpan span = FindField(source, "T");
  // The span's value points into the source, 3 characters in, just after the opening tag. It is
  // therefore valid only as long as the source lives unchanged.
  EXPECT_EQ(span.value.data(), source.data() + 3);
  EXPECT_EQ(ReadField(source, "T"), "a&ltb&amplt");
  EXPECT_EQ(ReadField(source, "T", 0, kNoPosition, nullptr, true), "a<b&lt");
}

TEST(ReadFieldTest, ReadsRepeatedFieldsInTurn) {
  const std::string source = "<L><I>a</I>\r\n<I>b</I>\r\n<I>c</I></L>";
  std::vector<std::string> items;
  std::size_t start = 0;
  std::size_t closing = 0;
  // Each search starts on the closing tag the last one found. An empty text ends the loop, so this
  // pattern would also stop at an item that is itself empty.
  for (std::string value; !(value = ReadField(source, "I", start, kNoPosition, &closing)).empty();) {
    items.push_back(value);
    start = closing;
  }
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(NextFieldTest, WalksTheFieldsOfARecordInOrder) {
  const std::string record = "7<OT>1</OT>\r\n\t<CN><X>2</X></CN>\r\n<E></E>";
  std::vector<std::string> seen;
  std::size_t position = 0;
  // The end is recognised by the position and not by the value, so the empty field E is still
  // visited. CN comes back whole, with its inner field unopened, and text between fields is
  // skipped.
  for (NextFieldResult field = NextField(record, position); field.after != kNoPosition;
       field = NextField(record, field.after)) {
    seen.push_back(std::string(field.tag) + "=" + std::string(field.value));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"OT=1", "CN=<X>2</X>", "E="}));
}

TEST(NextFieldTest, DamagedRecordsEndTheWalk) {
  const std::vector<std::string> damaged = {"", "no tags", "</A>", "<A>1", "<A", "<", "</", "<A>1</B>", "<>x</>"};
  for (const std::string& source : damaged) {
    const NextFieldResult field = NextField(source, 0);
    EXPECT_EQ(field.after, kNoPosition) << source;
    EXPECT_TRUE(field.value.empty()) << source;
  }
  // A start at the very end, or at kNoPosition itself, is accepted and ends the walk, so a caller
  // may pass the last position straight back in.
  EXPECT_EQ(NextField("<A>1</A>", 8).after, kNoPosition);
  EXPECT_EQ(NextField("<A>1</A>", kNoPosition).after, kNoPosition);
  // Closing tags are passed over to reach the next field.
  EXPECT_EQ(NextField("</A><B>2</B>", 0).value, "2");
}

TEST(LeadingTextTest, StopsAtTheFirstTagOrLineBreak) {
  // The text ends at the first "<", CR or LF, whichever comes first, or at the end of the source.
  EXPECT_EQ(LeadingText("12<OT>1</OT>"), "12");
  EXPECT_EQ(LeadingText("12\r\n<OT>"), "12");
  EXPECT_EQ(LeadingText("5\n"), "5");
  EXPECT_EQ(LeadingText("all of it"), "all of it");
  EXPECT_EQ(LeadingText("<OT>"), "");
  EXPECT_EQ(LeadingText(""), "");
}

TEST(StoredHtmlTest, TabsStandForTagOpenings) {
  EXPECT_EQ(ToStoredHtml("a<BR>b<B>c</B>"), "a\tBR>b\tB>c\t/B>");
  EXPECT_EQ(FromStoredHtml("a\tBR>b\tB>c\t/B>"), "a<BR>b<B>c</B>");
  // A stored text inside a field cannot be mistaken for fields.
  std::string out;
  // Written with its own "<", the inner closing tag would be the first one found and the value
  // would be cut off there. With TABs only the outer closing tag matches.
  WriteField(out, "OT", ToStoredHtml("<OT>x</OT>"));
  EXPECT_EQ(ReadField(out, "OT"), "\tOT>x\t/OT>");
}

TEST(QuotedListTest, ItemsAndNormalisedForm) {
  const std::string list = "\"first\"+\"se+cond\"+\"third\"";
  // A plus separates items only together with the quotes around it, so "se+cond" stays one item.
  // An index below zero or past the last item gives an empty text.
  EXPECT_EQ(QuotedList::ItemAt(list, 0), "first");
  EXPECT_EQ(QuotedList::ItemAt(list, 1), "se+cond");
  EXPECT_EQ(QuotedList::ItemAt(list, 2), "third");
  EXPECT_EQ(QuotedList::ItemAt(list, 3), "");
  EXPECT_EQ(QuotedList::ItemAt(list, -1), "");
  EXPECT_EQ(QuotedList::ItemAt("\"", 0), "");
  EXPECT_EQ(QuotedList::ItemAt("\"a\"", 0), "a");

  // Normalise splits at every plus and gives each part fresh quotes, whatever quotes it had: the
  // "a+b" that stands within quotes in the second case becomes two items. A lone quote gives one
  // empty item, and an empty text stays empty.
  EXPECT_EQ(QuotedList::Normalise("a+b+c"), "\"a\"+\"b\"+\"c\"");
  EXPECT_EQ(QuotedList::Normalise("\"a+b\"+c\""), "\"a\"+\"b\"+\"c\"");
  EXPECT_EQ(QuotedList::Normalise("\"a\""), "\"a\"");
  EXPECT_EQ(QuotedList::Normalise("\""), "\"\"");
  EXPECT_EQ(QuotedList::Normalise(""), "");
  EXPECT_EQ(QuotedList::ItemAt(QuotedList::Normalise("x+y"), 1), "y");
}

}  // namespace
}  // namespace lantern
