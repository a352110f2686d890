/*
 * Checks the elements of a card: textboxes, connects, pictures, drawings, labels, links and
 * attached files, kept in an ElementList and stored as tagged text. A record goes through
 * ReadCommon, which takes number, kind, place and colour, then through ReadSpecifics, which takes
 * the kind's own fields, and WriteRecord must give back the same text. Named properties, geometry
 * and page updates work on the same fields and are given the list, because an element finds its
 * owner or its two ends there by number. Removing a textbox therefore affects the elements that
 * name it.
 */
#include "document/card_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/element_dialogs.h"
#include "document/element_kinds.h"
#include "document/tagged_text.h"
#include "test_support.h"

namespace lantern {
namespace {

// Reads the inside of an `<ON>` record as the element factory does: the kind
// from its `OT` word (a textbox without one), then the common and own parts.
std::unique_ptr<CardElement> ReadElement(std::string_view record, bool legacy = false) {
  // Where OT is missing, KindFromWord finds no known word and returns its second argument, so such
  // a record becomes a textbox.
  ElementKind kind = KindFromWord(ReadField(record, "OT"), ElementKind::Text);
  std::unique_ptr<CardElement> element = NewElement(kind);
  // ReadCommon may refuse the record, for an empty number part or for the word of another kind,
  // and ReadSpecifics is then not called. Callers get a null pointer in place of a half-read
  // element.
  if (!element || !element->ReadCommon(record) || !element->ReadSpecifics(record, legacy)) return nullptr;
  return element;
}

// Builds the frame that WriteRecord puts around a record. The samples already hold the inner line
// breaks and tabs, so the comparison is exact down to the white space.
std::string Wrapped(std::string_view inside) { return "\r\n\t<ON>" + std::string(inside) + "\r\n\t</ON>"; }

class CardElementTest : public ::testing::Test {
 protected:
  testing::TestEnvironment env;
};

// Every kind reads its record and writes back exactly the same record,
// including the fields each kind leaves out at their defaults.
TEST_F(CardElementTest, EveryKindWritesBackTheRecordItRead) {
  // The samples list their fields in the order in which the writer puts them and leave out exactly
  // what the writer leaves out. A new field therefore needs its place here in the same order, and
  // a changed default shows up as a difference.
  const std::vector<std::string> records = {
      // textbox at its defaults: no position, no colour, only T, HT and FW
      "3\r\n\t\t<#><T>Hello</T><HT>40</HT><FW>t</FW>",
      // textbox with an empty height and every look field set
      "4<OLx>120</OLx><OLy>-8</OLy><OC>#FF0000</OC>\r\n\t\t<#><T>\tB>bold\t/B> &amp x</T><TW>300</TW>"
      "<FW>f</FW><TEBD>5</TEBD><TESA>45</TESA><TG>solid</TG><TSH>oval</TSH>",
      "0<OLy>40</OLy>\r\n\t\t<#><T>x</T><HT>12</HT><FW>t</FW><TSH>roundrect</TSH>",
      // connect from textbox 0: no COF; line width written, the rest at defaults
      "5<OT>connect</OT>\r\n\t\t<#><COT>3</COT><CW>1</CW>",
      "6<OT>connect</OT><OC>#00FF00</OC>\r\n\t\t<#><COF>3</COF><COT>4</COT><CW>2</CW><CXD>-5</CXD>"
      "<CYD>7</CYD><BXD>1</BXD><BYD>2</BYD><EXD>3</EXD><EYD>-4</EYD><SW>80</SW>",
      // picture: no OC ever
      "7<OT>ImageBF</OT><OLx>10</OLx><OLy>20</OLy>\r\n\t\t<#><PR>3</PR><HT>40</HT><WD>50</WD><OH>-1</OH>"
      "<OW>-1</OW><EX>.jpg</EX><PCH>Biology</PCH><FON>12</FON><cksm>4000000000</cksm>",
      "8<OT>polyline</OT><OLx>5</OLx><OLy>6</OLy><OC>#0000FF</OC>\r\n\t\t<#><FC>same</FC><PW>2</PW><PR>3</PR>"
      "<EA>block</EA><X>50</X><Y>0</Y><X>0</X><Y>30</Y>",
      // drawings write a black colour; no fill and no arrow are left out
      "9<OT>polyline</OT><OLx>0</OLx><OLy>0</OLy><OC>black</OC>\r\n\t\t<#><PW>1</PW><PR>3</PR><X>1</X><Y>-1</Y>",
      "10<OT>label</OT><OLx>-3</OLx><OLy>4</OLy><OC>#000000</OC>\r\n\t\t<#><SZ>12</SZ><AG>90</AG><PR>3</PR>"
      "<FT>Arial</FT><TX>Note</TX>",
      "11<OT>circle</OT><OLx>1</OLx><OLy>2</OLy><OC>red</OC>\r\n\t\t<#><FC>SAME</FC><PW>3</PW><PR>3</PR>"
      "<VD>20</VD><HD>30</HD>",
      "12<OT>circle</OT><OLx>1</OLx><OLy>2</OLy><OC>#000000</OC>\r\n\t\t<#><PW>1</PW><PR>3</PR><VD>0</VD><HD>0</HD>",
      "13<OT>link</OT><OLx>510</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><PR>3</PR><LO>Chemistry</LO><iC>7</iC>"
      "<sT>Acids and bases</sT>",
      "14<OT>link</OT><OLx>510</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><PR>3</PR><iC>-1</iC>",
      // a label text and a link title without a raw "<" are kept as the record holds them
      "16<OT>label</OT><OLx>0</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><SZ>4</SZ><AG>0</AG><PR>3</PR>"
      "<FT>Arial</FT><TX>a&ltb &amp c</TX>",
      "17<OT>link</OT><OLx>0</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><PR>3</PR><LO>c</LO><iC>2</iC>"
      "<sT>x&lty & z</sT>",
      "15<OT>pext</OT><OLx>0</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><PR>3</PR><EX>.pdf</EX><PCH>Biology</PCH>"
      "<FON>2</FON><cksm>0</cksm>",
  };
  for (const std::string& record : records) {
    std::unique_ptr<CardElement> element = ReadElement(record);
    ASSERT_TRUE(element) << record;
    EXPECT_EQ(element->WriteRecord(), Wrapped(record)) << record;
  }
}

TEST_F(CardElementTest, ReadsTheFieldsOfEachKind) {
  auto text = ReadElement("4<OLx>120</OLx><OC>#FF0000</OC>\r\n\t\t<#><T>hi</T><FW>f</FW><TSH>oval</TSH>");
  ASSERT_TRUE(text);
  const auto& box = static_cast<const TextElement&>(*text);
  EXPECT_EQ(box.Kind(), ElementKind::Text);
  EXPECT_EQ(box.number, 4);
  EXPECT_EQ(box.x, 120);
  EXPECT_EQ(box.y, 26);  // absent: the default place
  EXPECT_EQ(box.colour, "#FF0000");
  EXPECT_FALSE(box.fixedWidth);
  EXPECT_EQ(box.width, "510");
  EXPECT_EQ(box.shape, "oval");
  EXPECT_EQ(box.fillType, "gradient");

  auto connect = ReadElement("5<OT>connect</OT>\r\n\t\t<#><COT>3</COT>");
  ASSERT_TRUE(connect);
  const auto& line = static_cast<const ConnectElement&>(*connect);
  // COF is absent and 0 is the default start, which is why the writer can leave COF out for
  // textbox 0.
  EXPECT_EQ(line.from, 0);
  EXPECT_EQ(line.to, 3);
  EXPECT_EQ(line.lineWidth, "1");
  EXPECT_EQ(line.significance, 40);

  auto picture = ReadElement("7<OT>ImageBF</OT>\r\n\t\t<#><PR>3</PR><cksm>4294967295</cksm>");
  ASSERT_TRUE(picture);
  EXPECT_EQ(static_cast<const ImageElement&>(*picture).checksum, 4294967295u);

  auto polyline = ReadElement("8<OT>polyline</OT>\r\n\t\t<#><PR>3</PR><X>5</X><Y>6</Y><X>7</X><Y>8</Y><X>9</X>");
  ASSERT_TRUE(polyline);
  EXPECT_EQ(static_cast<const PolylineElement&>(*polyline).StepCount(), 3u);  // a lone X still makes a step
}

TEST_F(CardElementTest, ConstructedTextboxAtDefaultsWritesOnlyTextHeightAndFixedWidth) {
  TextElement box(3, 15, 26, "Hello", "40");
  // For a textbox the word black counts as the default colour and is not written; a drawing writes
  // its colour even when it is black.
  box.colour = "black";
  EXPECT_EQ(box.WriteRecord(), "\r\n\t<ON>3\r\n\t\t<#><T>Hello</T><HT>40</HT><FW>t</FW>\r\n\t</ON>");
  ConnectElement connect(5, 0, 3);
  EXPECT_EQ(connect.WriteRecord(), "\r\n\t<ON>5<OT>connect</OT>\r\n\t\t<#><COT>3</COT><CW>1</CW>\r\n\t</ON>");
}

TEST_F(CardElementTest, RawLessThanInFreeTextsIsEscapedOnMakingAndReading) {
  TextElement made(1, 15, 26, "a<b & c");
  // A raw less-than sign marks a text that is not yet in stored form, and then the ampersands in
  // it are escaped too. The entities have no closing semicolon.
  EXPECT_EQ(made.text, "a&ltb &amp c");
  // The stored form has a tab where a tag's opening bracket would be. With no raw less-than sign
  // in it the text is kept whole, even its bare ampersand; escaping it again would change the text
  // at every read and write.
  TextElement stored(1, 15, 26, "\tB>a & b\t/B>");
  EXPECT_EQ(stored.text, "\tB>a & b\t/B>");  // the stored form is taken as it is

  auto read = ReadElement("1\r\n\t\t<#><T>x<y & z</T><FW>t</FW>");
  ASSERT_TRUE(read);
  EXPECT_EQ(static_cast<const TextElement&>(*read).text, "x&lty &amp z");
  auto label = ReadElement("2<OT>label</OT>\r\n\t\t<#><PR>1</PR><TX>x<y & z</TX>");
  ASSERT_TRUE(label);
  EXPECT_EQ(static_cast<const LabelElement&>(*label).text, "x&lty &amp z");
  auto linked = ReadElement("3<OT>link</OT>\r\n\t\t<#><PR>1</PR><sT>x<y</sT>");
  ASSERT_TRUE(linked);
  EXPECT_EQ(static_cast<const LinkElement&>(*linked).targetTitle, "x&lty");

  LinkElement link(2, 1, 300, "Chapter", 4, std::string(250, 'a') + "<b");
  EXPECT_EQ(link.targetTitle, std::string(200, 'a'));
  LinkElement shortLink(2, 1, 300, "Chapter", 4, "a<b");
  EXPECT_EQ(shortLink.targetTitle, "a&ltb");
  EXPECT_EQ(shortLink.x, 300);
  EXPECT_EQ(shortLink.y, 0);
}

TEST_F(CardElementTest, NumberPartOfTheRecord) {
  struct Case {
    std::string record;
    bool accepted;
    std::int32_t number;
  };
  // The number part is the text before the first tag or line break. Characters below "0" are
  // dropped from its front, which removes blanks, tabs and a minus sign; the rest is read as a
  // number, clamped to 2147483647, and letters give 0. If nothing is left the record is refused
  // and the number stays at the -1 of a new textbox.
  const std::vector<Case> cases = {
      {" 12\r\n<OLx>1</OLx>", true, 12},
      {"\t7 <OLx>1</OLx>", true, 7},
      {"-5<OLx>1</OLx>", true, 5},  // a sign sorts below "0" and is stripped
      {"99999999999<OLx>1</OLx>", true, 2147483647},
      {"abc<OLx>1</OLx>", true, 0},
      {"", false, -1},
      {"<OLx>1</OLx>", false, -1},
      {" \t \r\n<OLx>1</OLx>", false, -1},
      {"\r\n12<OLx>1</OLx>", false, -1},  // the leading text ends at the first line break
  };
  for (const Case& c : cases) {
    TextElement box;
    EXPECT_EQ(box.ReadCommon(c.record), c.accepted) << c.record;
    EXPECT_EQ(box.number, c.number) << c.record;
  }
}

TEST_F(CardElementTest, TemplateTextboxKeepsItsNumberAndPlace) {
  TextElement box(88, 300, 400, "x");
  // This leading text is a marker and not a number: number and position stay as constructed, even
  // though OLx is present, while the colour is still read.
  ASSERT_TRUE(box.ReadCommon("Default_TextBox_DontOverride_No_or_Position<OLx>1</OLx><OC>#123456</OC><#>"));
  EXPECT_EQ(box.number, 88);
  EXPECT_EQ(box.x, 300);
  EXPECT_EQ(box.y, 400);
  EXPECT_EQ(box.colour, "#123456");
}

TEST_F(CardElementTest, CommonFieldsComeOnlyFromTheFirst120CharactersBeforeTheSeparator) {
  TextElement far;
  // One digit and 130 blanks put the first tag at offset 131, past the 120 characters searched, so
  // colour and place stay at their defaults.
  ASSERT_TRUE(far.ReadCommon("1" + std::string(130, ' ') + "<OC>#FF0000</OC><OLx>9</OLx>"));
  EXPECT_EQ(far.colour, "#000000");
  EXPECT_EQ(far.x, 15);

  TextElement own;
  ASSERT_TRUE(own.ReadCommon("1<#><OLx>9</OLx><OC>#FF0000</OC>"));
  EXPECT_EQ(own.x, 15);
  EXPECT_EQ(own.colour, "#000000");

  // An element made for one kind refuses a record of another.
  CircleElement circle;
  EXPECT_FALSE(circle.ReadCommon("1<OT>connect</OT><#>"));
  EXPECT_TRUE(circle.ReadCommon("1<OT>rhombus</OT><#>"));  // an unknown word leaves the kind
}

TEST_F(CardElementTest, KindWords) {
  const std::vector<std::pair<ElementKind, std::string>> words = {
      {ElementKind::Text, "text"},   {ElementKind::Connect, "connect"}, {ElementKind::Image, "ImageBF"},
      {ElementKind::Polyline, "polyline"}, {ElementKind::Label, "label"}, {ElementKind::Circle, "circle"},
      {ElementKind::Link, "link"},   {ElementKind::Pext, "pext"}};
  for (const auto& [kind, word] : words) {
    EXPECT_EQ(KindWord(kind), word);
    EXPECT_EQ(KindFromWord(word, ElementKind::Text), kind);
  }
  // Codes 1 to 8 are in use: 9 has no word and 0 makes no element, so a caller must be ready for
  // empty text and a null pointer.
  EXPECT_EQ(KindWord(static_cast<ElementKind>(9)), "");
  EXPECT_EQ(KindFromWord("imagebf", ElementKind::Label), ElementKind::Label);
  EXPECT_FALSE(NewElement(static_cast<ElementKind>(0)));
}

TEST_F(CardElementTest, LegacyTextboxMovesItsLookIntoTheText) {
  // In older records OC is the colour of the letters and TBC that of the box. Reading moves OC, TS
  // and TFF into a font tag around the text and puts TBC into colour, so the element afterwards
  // has the present form.
  auto full = ReadElement(
      "2<OC>#FF0000</OC>\r\n\t\t<#><T>Hi</T><HT>30</HT><TBC>#FFFFCC</TBC><TFF>Times</TFF><TS>4</TS>"
      "<TW>200</TW><FW>f</FW>",
      true);
  ASSERT_TRUE(full);
  const auto& box = static_cast<const TextElement&>(*full);
  EXPECT_EQ(box.text, "\tFONT color=\"#FF0000\" size=\"4\" face=\"Times\">Hi\t/FONT>");
  EXPECT_EQ(box.colour, "#FFFFCC");
  EXPECT_EQ(box.height, "30");
  EXPECT_EQ(box.width, "200");
  EXPECT_FALSE(box.fixedWidth);

  // Defaults for the look; a height written before the text is found again.
  auto plain = ReadElement("2\r\n\t\t<#><HT>25</HT><T>Hi</T>", true);
  ASSERT_TRUE(plain);
  const auto& old = static_cast<const TextElement&>(*plain);
  EXPECT_EQ(old.text, "\tFONT color=\"#000000\" size=\"3\" face=\"Arial\">Hi\t/FONT>");
  EXPECT_EQ(old.colour, "#E0E0E0");
  EXPECT_EQ(old.height, "25");

  // Without the legacy flag the same record keeps its text and has no height.
  auto current = ReadElement("2\r\n\t\t<#><HT>25</HT><T>Hi</T>");
  ASSERT_TRUE(current);
  EXPECT_EQ(static_cast<const TextElement&>(*current).text, "Hi");
  EXPECT_EQ(static_cast<const TextElement&>(*current).height, "");
}

TEST_F(CardElementTest, OwnFieldsAreReadInRecordOrder) {
  // FW stands before HT: reading HT moves past it, so FW is not seen.
  auto box = ReadElement("1\r\n\t\t<#><T>a</T><FW>f</FW><HT>9</HT>");
  ASSERT_TRUE(box);
  EXPECT_EQ(static_cast<const TextElement&>(*box).height, "9");
  EXPECT_TRUE(static_cast<const TextElement&>(*box).fixedWidth);

  // A closing tag before its opening tag is a broken field: HT reads as empty
  // and the reading goes on past that closing tag, so TW is not seen either.
  auto broken = ReadElement("1\r\n\t\t<#><T>a</T><TW>300</TW></HT><HT>9</HT>");
  ASSERT_TRUE(broken);
  EXPECT_EQ(static_cast<const TextElement&>(*broken).height, "");
  EXPECT_EQ(static_cast<const TextElement&>(*broken).width, "510");
}

// Damaged records never crash, hang or read outside the text; a record is
// refused only when its number part is empty.
TEST_F(CardElementTest, DamagedRecordsAreReadSafely) {
  // The cases cover missing and swapped tags, numbers beyond 32 bits, bytes that are not valid
  // UTF-8 and a zero byte inside a value. The last one gives its length, 31, because a plain
  // literal would end at the zero byte.
  const std::vector<std::string> damaged = {
      "",
      "<",
      "<#>",
      "1<",
      "1<OT>",
      "1<OT>circle",
      "1<OT>circle</OT><#><PR>",
      "1<OT>circle</OT><#><PR>3",
      "1<OT>circle</OT><#></PR>3<PR>",
      "1<OT>polyline</OT><#><X>1<X>2<X>3</Y>",
      "1<OT>polyline</OT><#><X></X><Y></Y><X>",
      "1<OT>connect</OT><#><COF>-99999999999999</COF><COT>99999999999999</COT>",
      "1<OT>ImageBF</OT><#><cksm>-1</cksm><HT>\xff\xfe</HT>",
      "\xe9\xff<OC>\x80\x81</OC><#><T>\xe9\xe8<\xff</T>",
      "1<#><T>open text without end",
      "1<#><T></T></T></T>",
      "1<OT>label</OT><#><TX></TX><TX>",
      "1<OT>link</OT><#><iC></iC><sT>a</sT></sT>",
      std::string("1<OT>pext</OT><#><EX>.p\0df</EX>", 31),
  };
  for (const std::string& record : damaged) {
    for (std::int32_t code = 1; code <= 8; ++code) {
      for (bool legacy : {false, true}) {
        // The records are forced on all eight kinds, not just their own: 19 records, 8 kinds and 2
        // legacy settings make 304 attempts.
        std::unique_ptr<CardElement> element = NewElement(static_cast<ElementKind>(code));
        // A refusal is allowed here, for a missing number or an OT word of another kind. Once the
        // common part is accepted, the own part must be accepted too and leave an element that can
        // be written.
        if (element->ReadCommon(record)) {
          EXPECT_TRUE(element->ReadSpecifics(record, legacy));
          EXPECT_FALSE(element->WriteRecord().empty());
        }
      }
    }
  }
  TextElement empty;
  EXPECT_FALSE(empty.ReadCommon(""));
  EXPECT_FALSE(empty.ReadCommon("<OT>circle</OT>"));
}

TEST_F(CardElementTest, TextboxProperties) {
  ElementList card;
  TextElement box(1, 15, 26, "x", "40", "300");
  box.colour = "#ABCDEF";
  // A textbox has separate names for getting and setting: height is read, Height is written.
  // Swapping them fails, as the end of this test shows.
  EXPECT_EQ(box.GetObjectSpecifics(card, "height"), "40");
  EXPECT_EQ(box.GetObjectSpecifics(card, "width"), "300");
  EXPECT_EQ(box.GetObjectSpecifics(card, "text"), "x");
  EXPECT_EQ(box.GetObjectSpecifics(card, "color"), "#ABCDEF");
  EXPECT_EQ(box.GetObjectSpecifics(card, "KnUnkAlm"), "NotM");

  EXPECT_TRUE(box.SetObjectSpecifics(card, "Height", "55"));
  EXPECT_TRUE(box.SetObjectSpecifics(card, "Width", "99"));
  EXPECT_EQ(box.height, "55");
  EXPECT_EQ(box.width, "99");
  // TextSafeXML stores the value as it stands, so the caller must already have escaped it;
  // TextNotSafeXML below does the escaping itself.
  EXPECT_TRUE(box.SetObjectSpecifics(card, "TextSafeXML", "a&amp;\tB>b"));
  EXPECT_EQ(box.text, "a&amp;\tB>b");
  EXPECT_TRUE(box.SetObjectSpecifics(card, "TextNotSafeXML", "a<b&c"));
  EXPECT_EQ(box.text, "a&ltb&ampc");
  // The two flags differ in the word they want: FixedWidthTF is set by the full word true, and the
  // single letter t clears it, while AllConnectsFromShownTF is set by t.
  EXPECT_TRUE(box.SetObjectSpecifics(card, "FixedWidthTF", "t"));
  EXPECT_FALSE(box.fixedWidth);
  EXPECT_TRUE(box.SetObjectSpecifics(card, "FixedWidthTF", "true"));
  EXPECT_TRUE(box.fixedWidth);
  EXPECT_TRUE(box.SetObjectSpecifics(card, "AllConnectsFromShownTF", "t"));
  EXPECT_TRUE(box.allConnectsShown);

  // An unknown word is not an error: the setter returns true and the state becomes NotMarked, so a
  // mistyped word wipes an earlier answer.
  const std::vector<std::pair<std::string, AnswerState>> answers = {{"corr", AnswerState::Correct},
                                                                    {"incorr", AnswerState::Incorrect},
                                                                    {"alm", AnswerState::Almost},
                                                                    {"xyz", AnswerState::NotMarked}};
  for (const auto& [word, state] : answers) {
    EXPECT_TRUE(box.SetObjectSpecifics(card, "KnUnkAlm", word));
    EXPECT_EQ(box.answerState, state) << word;
  }
  box.answerState = AnswerState::Almost;
  EXPECT_EQ(box.GetObjectSpecifics(card, "KnUnkAlm"), "alm");
  // The answer state is never part of the record.
  EXPECT_EQ(box.WriteRecord().find("alm"), std::string::npos);

  EXPECT_FALSE(box.SetObjectSpecifics(card, "height", "1"));
  env.ui.ExpectMessage("GetObjectSpecifics stub");
  EXPECT_EQ(box.GetObjectSpecifics(card, "Height"), "");
}

TEST_F(CardElementTest, ConnectCircleAndPolylineProperties) {
  ElementList card;
  card.Append(std::make_unique<TextElement>(3, 100, 200, "owner"));

  // The numbers come back as single characters, not digits: 259 is 3 modulo 256, hence the
  // character with code 3, and 65 is the letter A. In this form, numbers above 255 cannot be told
  // apart from smaller ones.
  ConnectElement connect(5, 259, 65);
  EXPECT_EQ(connect.GetObjectSpecifics(card, "FromNumber"), std::string(1, '\x03'));
  EXPECT_EQ(connect.GetObjectSpecifics(card, "ToNumber"), "A");
  EXPECT_EQ(connect.GetObjectSpecifics(card, "TestingTF"), "f");
  EXPECT_TRUE(connect.SetObjectSpecifics(card, "TestingTF", "t"));
  EXPECT_EQ(connect.GetObjectSpecifics(card, "TestingTF"), "t");
  EXPECT_TRUE(connect.SetObjectSpecifics(card, "SW", "60"));
  EXPECT_TRUE(connect.SetObjectSpecifics(card, "CurveXD", "-7"));
  EXPECT_TRUE(connect.SetObjectSpecifics(card, "EndYDispl", "9"));
  EXPECT_EQ(connect.significance, 60);
  EXPECT_EQ(connect.curveDx, -7);
  EXPECT_EQ(connect.endDy, 9);
  EXPECT_FALSE(connect.SetObjectSpecifics(card, "Width", "3"));
  EXPECT_EQ(connect.GetObjectSpecifics(card, "Width"), "1");

  CircleElement circle(6, 3, 0, 0, "#000000", 2, 10, 10);
  // Zero is accepted but raised to 1, the thinnest pen.
  EXPECT_TRUE(circle.SetObjectSpecifics(card, "Width", "0"));
  EXPECT_EQ(circle.GetObjectSpecifics(card, "Width"), "1");
  EXPECT_TRUE(circle.SetObjectSpecifics(card, "FillColor", "same"));
  EXPECT_TRUE(circle.SetObjectSpecifics(card, "OC", "#FF0000"));
  EXPECT_EQ(circle.fillColour, "same");
  EXPECT_EQ(circle.colour, "#FF0000");

  PolylineElement line(8, 3, 5, 6, "#000000", "2");
  line.AddStep("50", "0");
  line.AddStep("0", "30");
  // Points adds up owner, offset and steps: 100 + 5 and 200 + 6 give the first point (105, 206),
  // then 50 across and 30 down. Two steps make three points, while NoLines counts the steps.
  EXPECT_EQ(line.GetObjectSpecifics(card, "Points"), "105pt,206pt,155pt,206pt,155pt,236pt");
  EXPECT_EQ(line.GetObjectSpecifics(card, "NoLines"), "2");
  EXPECT_TRUE(line.SetObjectSpecifics(card, "EndArrow", "Classic"));
  EXPECT_TRUE(line.SetObjectSpecifics(card, "Width", "4"));
  EXPECT_EQ(line.GetObjectSpecifics(card, "EndArrow"), "Classic");
  EXPECT_EQ(line.GetObjectSpecifics(card, "Width"), "4");

  LabelElement label(9, 3, 0, 0, "Note", 10, 0, "#000000");
  EXPECT_EQ(label.GetObjectSpecifics(card, "Text"), "Note");
  EXPECT_FALSE(label.SetObjectSpecifics(card, "Text", "x"));

  ImageElement picture(7, 3, 0, 0, 0, 0, ".png", "Bio", "4", 4000000000u);
  EXPECT_EQ(picture.height, 40);
  EXPECT_EQ(picture.width, 40);
  EXPECT_EQ(picture.GetObjectSpecifics(card, "cksm"), "4000000000");
  EXPECT_EQ(picture.GetObjectSpecifics(card, "ckpw"), "4000000000");
  EXPECT_EQ(picture.GetObjectSpecifics(card, "Ext"), ".png");
  EXPECT_TRUE(picture.SetObjectSpecifics(card, "FON", "12"));
  EXPECT_TRUE(picture.SetObjectSpecifics(card, "cksm", "17"));
  EXPECT_EQ(picture.GetObjectSpecifics(card, "FON"), "12");
  EXPECT_EQ(picture.checksum, 17u);

  // A link and an attached file have no named properties: nothing shown.
  LinkElement link(10, 3, 300, "c", 1, "t");
  EXPECT_EQ(link.GetObjectSpecifics(card, "Text"), "");
  EXPECT_FALSE(link.SetObjectSpecifics(card, "Text", "x"));

  env.ui.ExpectMessage("GetObjectSpecifics stub").ExpectMessage("GetObjectSpecifics stub");
  EXPECT_EQ(connect.GetObjectSpecifics(card, "SW"), "");
  EXPECT_EQ(picture.GetObjectSpecifics(card, "resizedata"), "");
}

// A value that reaches a record from the page or from a file is checked for
// its kind: a colour, number, arrow word or name that holds "<" could close
// its field and open others ("red</FC><PW>9</PW><PR>7</PR>" read back as pen 9
// and owner 7). Setters refuse such values, readers drop them and the writer
// never writes them.
TEST_F(CardElementTest, ValuesThatCouldBreakTheRecordNeverReachIt) {
  ElementList card;
  card.Append(std::make_unique<TextElement>(3, 100, 200, "owner"));
  const std::string hostile = "red</FC><PW>9</PW><PR>7</PR><OLx>8</OLx><HT>9</HT>";
  // Nothing of the hostile value may be read back as a field of its own.
  // A record read from a file also writes back as it was read.
  auto expectIntact = [&](const CardElement& element, const std::string& what, bool read = false) {
    // The searches look for owner 7, pen 9 and height 9. Proper values in the samples must stay
    // clear of these, or the searches would report them.
    const std::string record = element.WriteRecord();
    EXPECT_EQ(record.find("<PR>7"), std::string::npos) << what << record;
    EXPECT_EQ(record.find("<PW>9"), std::string::npos) << what << record;
    EXPECT_EQ(record.find("<HT>9"), std::string::npos) << what << record;
    const std::string inside = ReadField(record, "ON");
    std::unique_ptr<CardElement> back = ReadElement(inside);
    ASSERT_TRUE(back) << what;
    if (!back->IsText()) {
      EXPECT_EQ(back->owner, 3) << what;
    }
    // Reading a file may drop a bad value once, but writing and reading again must then change
    // nothing.
    if (read) {
      EXPECT_EQ(back->WriteRecord(), record) << what;
    }
  };

  struct Setter {
    std::string what;
    std::function<std::unique_ptr<CardElement>()> make;
    std::string name;
    std::string value;
  };
  auto polyline = [] { return std::make_unique<PolylineElement>(8, 3, 5, 6, "#000000", "2"); };
  auto circle = [] { return std::make_unique<CircleElement>(6, 3, 0, 0, "#000000", 2, 10, 10); };
  auto textbox = [] { return std::make_unique<TextElement>(3, 100, 200, "x", "40"); };
  auto picture = [] { return std::make_unique<ImageElement>(7, 3, 0, 0, 0, 0, ".png", "Bio", "4", 1); };
  // Not every refused value holds a tag: Sideways is no arrow word, #12345 is one digit short,
  // wide is no number, and a line break has no place in an extension.
  const std::vector<Setter> setters = {
      {"polyline fill", polyline, "FillColor", hostile},
      {"polyline colour", polyline, "OC", hostile},
      {"polyline width", polyline, "Width", "2</PW><PR>7</PR>"},
      {"polyline arrow", polyline, "EndArrow", "Open</EA><PR>7</PR>"},
      {"polyline unknown arrow", polyline, "EndArrow", "Sideways"},
      {"circle fill", circle, "FillColor", hostile},
      {"circle colour", circle, "OC", "#12345"},
      {"circle width", circle, "Width", "3</PW><PR>7</PR>"},
      {"textbox height", textbox, "Height", "40</HT><OLx>8</OLx>"},
      {"textbox width", textbox, "Width", "wide"},
      {"picture chapter", picture, "PrimaryChapter", "Bio</PCH><PR>7</PR>"},
      {"picture extension", picture, "Ext", ".png\r\n"},
  };
  for (const Setter& setter : setters) {
    std::unique_ptr<CardElement> element = setter.make();
    const std::string before = element->WriteRecord();
    EXPECT_FALSE(element->SetObjectSpecifics(card, setter.name, setter.value)) << setter.what;
    EXPECT_EQ(element->WriteRecord(), before) << setter.what;
  }

  // Values given to a new element or put into its fields directly.
  PolylineElement line(8, 3, 5, 6, hostile, "2</PW><PR>7</PR>", hostile, "Open</EA><PR>7</PR>");
  line.AddStep("5</X><PR>7</PR>", "1");
  expectIntact(line, "new polyline");
  // The fields are public and can be changed without the setters, so the check made while writing
  // is the last one before the value becomes part of the text.
  line.fillColour = hostile;
  line.penWidth = "9</PW><PR>7</PR>";
  line.colour = hostile;
  expectIntact(line, "polyline fields");
  CircleElement ring(6, 3, 0, 0, hostile, 2, 10, 10, hostile);
  expectIntact(ring, "new circle");
  TextElement box(4, 0, 0, "t", "9</HT><HT>9", "1</TW><HT>9");
  box.shape = "oval</TSH><HT>9";
  expectIntact(box, "textbox");
  LabelElement label(9, 3, 0, 0, "Note", 10, 0, hostile, "Arial</FT><PR>7</PR>");
  expectIntact(label, "label");
  LinkElement link(10, 3, 300, "Bio</LO><PR>7</PR>", 1, "t");
  expectIntact(link, "link");
  ImageElement shown(7, 3, 0, 0, 0, 0, ".png</EX><PR>7</PR>", "Bio", "4", 1);
  expectIntact(shown, "picture");

  // Records from a file whose fields hold other fields.
  const std::vector<std::string> records = {
      "8<OT>polyline</OT><OLx>5</OLx><OLy>6</OLy><OC>red<PR>7</OC>\r\n\t\t<#><FC>red<PW>9</FC><PW>2</PW>"
      "<PR>3</PR><EA>x<PR>7</EA><X>1<PR>7</X><Y>0</Y>",
      "6<OT>circle</OT><OLx>1</OLx><OLy>2</OLy><OC>red</OC>\r\n\t\t<#><FC>x<PW>9</FC><PW>3</PW><PR>3</PR>"
      "<VD>20</VD><HD>30</HD>",
      "4\r\n\t\t<#><T>t</T><HT>9<HT>9</HT><TW>1<HT>9</TW><FW>t</FW><TSH>a<HT>9</TSH>",
      "15<OT>pext</OT><OLx>0</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><PR>3</PR><EX>.pdf<PR>7</EX>"
      "<PCH>Bio<PR>7</PCH><FON>2<PR>7</FON><cksm>0</cksm>",
      // A free text that holds the field a refused value left out.
      "10<OT>label</OT><OLx>0</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><SZ>4</SZ><AG>0</AG><PR>3</PR>"
      "<FT>Ar<ial</FT><TX>t<FT>Arial</FT><PR>7</PR></TX>",
      "13<OT>link</OT><OLx>0</OLx><OLy>0</OLy><OC>#000000</OC>\r\n\t\t<#><PR>3</PR><LO>Bio\x01</LO><iC>2</iC>"
      "<sT>t<LO>x</LO><iC>9</iC><PR>7</PR></sT>",
  };
  for (const std::string& record : records) {
    std::unique_ptr<CardElement> element = ReadElement(record);
    ASSERT_TRUE(element) << record;
    expectIntact(*element, record, true);
  }
  // The look fields of an older chapter's textbox go into its text as checked values.
  std::unique_ptr<CardElement> legacy =
      ReadElement("4\r\n\t\t<#><T>t</T><HT>9</HT><TBC>x<PR>7</TBC><TFF>Arial\"><PR>7</TFF><TS>3<PR>7</TS>", true);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(static_cast<const TextElement&>(*legacy).text, "\tFONT color=\"#000000\" size=\"3\" face=\"Arial\">t\t/FONT>");
  EXPECT_EQ(legacy->colour, "#E0E0E0");
}

TEST_F(CardElementTest, PictureResizeMovesTheCornerEdges) {
  ElementList card;
  card.Append(std::make_unique<TextElement>(3, 100, 200, "owner"));
  struct Case {
    std::string data;
    std::int32_t x, y, width, height;  // after the resize; it starts at offset 10, 20 sized 40 x 30
  };
  // On the page the picture covers x 110..150, y 220..250.
  const std::vector<Case> cases = {
      {"ResizeBR160*270", 10, 20, 50, 50},
      {"ResizeTL100*210", 0, 10, 50, 40},
      {"ResizeTR170*200", 10, 0, 60, 50},
      {"ResizeBL120*240", 20, 20, 30, 20},
      {"105*215", 5, 15, 45, 35},    // upper-left half: left and top edges
      {"145*245", 10, 20, 35, 25},   // lower-right half: right and bottom edges
  };
  for (const Case& c : cases) {
    ImageElement picture(7, 3, 10, 20, 30, 40, ".jpg", "Bio", "1", 0);
    EXPECT_TRUE(picture.SetObjectSpecifics(card, "resizedata", c.data)) << c.data;
    EXPECT_EQ(picture.x, c.x) << c.data;
    EXPECT_EQ(picture.y, c.y) << c.data;
    EXPECT_EQ(picture.width, c.width) << c.data;
    EXPECT_EQ(picture.height, c.height) << c.data;
  }
  ImageElement picture(7, 3, 10, 20, 30, 40, ".jpg", "Bio", "1", 0);
  EXPECT_FALSE(picture.SetObjectSpecifics(card, "resizedata", "ResizeXX1*2"));
  EXPECT_FALSE(picture.SetObjectSpecifics(card, "resizedata", "ResizeBR"));
  EXPECT_FALSE(picture.SetObjectSpecifics(card, "resizedata", ""));
  // Without its owner the picture has no page position to measure from, so the resize is refused.
  // The width checked last shows that none of the refused calls changed it.
  picture.owner = 99;
  EXPECT_FALSE(picture.SetObjectSpecifics(card, "resizedata", "ResizeBR1*2"));
  EXPECT_EQ(picture.width, 40);
}

TEST_F(CardElementTest, RectangleIsFourClosingSteps) {
  // The steps add up to 50 - 50 and 30 - 30, both 0, so the path ends where it began. The skewed
  // one below ends at (10, 0) instead.
  PolylineElement rectangle(1, 0, 0, 0, "#000000", "1");
  for (auto [x, y] : std::vector<std::pair<const char*, const char*>>{{"50", "0"}, {"0", "30"}, {"-50", "0"}, {"0", "-30"}})
    rectangle.AddStep(x, y);
  EXPECT_TRUE(rectangle.IsRectangle());
  rectangle.AddStep("10", "0");
  EXPECT_FALSE(rectangle.IsRectangle());

  PolylineElement skewed(1, 0, 0, 0, "#000000", "1");
  for (auto [x, y] : std::vector<std::pair<const char*, const char*>>{{"50", "0"}, {"0", "30"}, {"-40", "0"}, {"0", "-30"}})
    skewed.AddStep(x, y);
  EXPECT_FALSE(skewed.IsRectangle());
}

TEST_F(CardElementTest, Geometry) {
  ElementList card;
  // The owner is given no height, so its height comes from the text. The pointers kept here are
  // used after further appends, so Append must not move elements already in the list.
  auto* owner = card.Append(std::make_unique<TextElement>(0, 100, 200, "abcdefghijklmnopqrstu\r\nxy", "", "70"));
  auto* other = card.Append(std::make_unique<TextElement>(1, 300, 400, "b", "20", "100"));
  auto* connect = card.Append(std::make_unique<ConnectElement>(2, 0, 1));
  auto* circle = card.Append(std::make_unique<CircleElement>(3, 0, 10, 20, "#000000", 3, 40, 30));
  auto* line = card.Append(std::make_unique<PolylineElement>(4, 0, 5, 5, "#000000", "1"));
  line->AddStep("-10", "0");
  line->AddStep("30", "20");
  auto* link = card.Append(std::make_unique<LinkElement>(5, 0, 70, "c", 1, "t"));
  auto* label = card.Append(std::make_unique<LabelElement>(6, 0, 0, 0, "ab", 4, 0, "#000000"));

  // 10 characters a line at width 70: 21 characters make 3 lines, "xy" one more.
  EXPECT_EQ(owner->LayoutHeight(), 48);
  owner->shape = "oval";
  EXPECT_EQ(owner->LayoutHeight(), 96);
  owner->shape = "rect";
  std::int32_t height = 0, width = 0;
  PagePoint centre = owner->GetCentre(card, height, width);
  EXPECT_EQ(centre.x, 135);
  EXPECT_EQ(centre.y, 224);
  EXPECT_EQ(height, 48);
  EXPECT_EQ(width, 70);

  // Midpoint of the two ends' centres: (135 + 350) / 2 = 242.5 is cut to 242, and (224 + 410) / 2
  // = 317.
  centre = connect->GetCentre(card, height, width);  // between (135, 224) and (350, 410)
  EXPECT_EQ(centre.x, 242);
  EXPECT_EQ(centre.y, 317);
  centre = circle->GetCentre(card, height, width);   // relative to the owner
  EXPECT_EQ(centre.x, 30);
  EXPECT_EQ(centre.y, 35);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(width, 40);
  // The centre is that of the box around the points, x from -5 to 25 and y from 5 to 25, not the
  // average of the points.
  centre = line->GetCentre(card, height, width);     // points (5,5) (-5,5) (25,25)
  EXPECT_EQ(centre.x, 10);
  EXPECT_EQ(centre.y, 15);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(height, 20);

  std::string update;
  // Positions sent to the page are absolute: for the circle 100 + 10 and 200 + 20. The link's own
  // y is 0, so it lands level with its owner.
  EXPECT_TRUE(owner->AppendPositionUpdate(card, update));
  EXPECT_TRUE(circle->AppendPositionUpdate(card, update));
  EXPECT_TRUE(line->AppendPositionUpdate(card, update));
  EXPECT_TRUE(link->AppendPositionUpdate(card, update));
  EXPECT_EQ(update,
            "<X>100</X><Y>200</Y><X>110</X><Y>220</Y><Pts>105pt,205pt,95pt,205pt,125pt,225pt</Pts>"
            "<X>170</X><Y>200</Y>");

  // Rubber band: strictly inside.
  EXPECT_TRUE(circle->IsInside(card, {109, 219, 151, 251}));
  EXPECT_FALSE(circle->IsInside(card, {110, 219, 151, 251}));
  EXPECT_TRUE(owner->IsInside(card, {99, 199, 171, 249}));
  EXPECT_FALSE(owner->IsInside(card, {99, 199, 170, 249}));
  EXPECT_TRUE(line->IsInside(card, {94, 204, 126, 226}));
  EXPECT_FALSE(connect->IsInside(card, {-1000, -1000, 1000, 1000}));

  // Moving: decorations keep an offset from their owner.
  EXPECT_TRUE(circle->MoveTo(card, 300, 300, true));
  EXPECT_EQ(circle->x, 200);
  EXPECT_EQ(circle->y, 100);
  EXPECT_TRUE(circle->MoveTo(card, 300, 300, false));
  EXPECT_EQ(circle->x, 180);
  EXPECT_EQ(circle->y, 85);
  // The corner of the box around the line goes to (100, 200), the owner's own place. For the
  // leftmost point to have offset 0, the first one must have offset 10.
  EXPECT_TRUE(line->MoveTo(card, 100, 200, true));  // leftmost point lies 10 left of the first
  EXPECT_EQ(line->x, 10);
  EXPECT_EQ(line->y, 0);
  EXPECT_TRUE(other->MoveTo(card, 350, 410, false));
  EXPECT_EQ(other->x, 300);
  EXPECT_EQ(other->y, 400);
  EXPECT_TRUE(other->MoveTo(card, 1, 2, true));
  EXPECT_EQ(other->x, 1);
  EXPECT_EQ(other->y, 2);
  EXPECT_FALSE(connect->MoveTo(card, 1, 2, true));

  EXPECT_TRUE(owner->MoveBy(5, -5));
  EXPECT_EQ(owner->x, 105);
  EXPECT_EQ(owner->y, 195);
  EXPECT_FALSE(connect->MoveBy(5, 5));
  owner->x = 2147483640;
  EXPECT_TRUE(owner->MoveBy(100, 0));  // stays within 32 bits
  EXPECT_EQ(owner->x, 2147483647);
  // The line's points further down are computed from this place, x 100 and y 195, the latter left
  // by MoveBy.
  owner->x = 100;

  // Scaling.
  EXPECT_FALSE(owner->Scale(2));
  EXPECT_TRUE(link->Scale(2));
  EXPECT_EQ(link->x, 70);
  EXPECT_TRUE(circle->Scale(0.25));
  EXPECT_EQ(circle->penWidth, 1);  // 0.75 rounds to 1, and never below 1
  EXPECT_EQ(circle->horizontalDiameter, 10);
  EXPECT_EQ(circle->verticalDiameter, 8);  // 7.5 rounds up
  EXPECT_TRUE(circle->Scale(0.01));
  EXPECT_EQ(circle->penWidth, 1);
  // Steps are scaled, the offset is not: from (110, 195), -10 becomes -15 and gives 95, then 30
  // and 20 become 45 and 30 and give (140, 225).
  EXPECT_TRUE(line->Scale(1.5));
  EXPECT_EQ(line->GetObjectSpecifics(card, "Points"), "110pt,195pt,95pt,195pt,140pt,225pt");
  EXPECT_TRUE(label->Scale(2.5));
  EXPECT_EQ(label->size, 10);
}

TEST_F(CardElementTest, Attachment) {
  ElementList card;
  card.Append(std::make_unique<TextElement>(0, 15, 26, "q"));
  card.Append(std::make_unique<ConnectElement>(1, 0, 2));
  card.Append(std::make_unique<TextElement>(2, 15, 100, "a"));
  card.Append(std::make_unique<ConnectElement>(3, 0, 1));    // ends at a connect
  card.Append(std::make_unique<ConnectElement>(4, -1, 2));   // unset start
  card.Append(std::make_unique<CircleElement>(5, 2, 0, 0, "#000000", 1, 5, 5));
  card.Append(std::make_unique<CircleElement>(6, 9, 0, 0, "#000000", 1, 5, 5));  // no such owner
  card.Append(std::make_unique<PextElement>(7, 1, 0, 0, ".pdf", "c", "1", 0));  // owner is a connect
  // One entry per element, in list order. A connect needs textboxes at both ends and a decoration
  // needs one as its owner: 3 ends at a connect, 4 has no start, 6 names no element and 7 belongs
  // to a connect.
  const std::vector<bool> attached = {true, true, true, false, false, true, false, false};
  std::size_t index = 0;
  for (const CardElement& element : card) EXPECT_EQ(element.IsAttached(card), attached[index++]) << element.number;

  // A circle record without PR belongs to element 0.
  auto circle = ReadElement("5<OT>circle</OT>\r\n\t\t<#><PW>1</PW>");
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->owner, 0);
  ElementList alone;
  EXPECT_FALSE(circle->IsAttached(alone));
  EXPECT_TRUE(circle->IsAttached(card));
}

TEST_F(CardElementTest, MarkSubtreeFollowsConnectsFromMarkedTextboxes) {
  // 0 -> 1 -> 2, 3 -> 0 (into the root, not from it), 4 alone; decorations on 1 and 4.
  ElementList card;
  auto* root = card.Append(std::make_unique<TextElement>(0, 0, 0, "root"));
  card.Append(std::make_unique<TextElement>(1, 0, 0, "one"));
  card.Append(std::make_unique<TextElement>(2, 0, 0, "two"));
  card.Append(std::make_unique<TextElement>(3, 0, 0, "three"));
  card.Append(std::make_unique<TextElement>(4, 0, 0, "four"));
  card.Append(std::make_unique<ConnectElement>(10, 0, 1));
  card.Append(std::make_unique<ConnectElement>(11, 1, 2));
  card.Append(std::make_unique<ConnectElement>(12, 3, 0));
  card.Append(std::make_unique<ConnectElement>(13, 2, 0));  // a cycle back to the root ends the walk
  card.Append(std::make_unique<CircleElement>(20, 1, 0, 0, "#000000", 1, 5, 5));
  card.Append(std::make_unique<LabelElement>(21, 4, 0, 0, "x", 1, 0, "#000000"));
  for (CardElement& element : card) element.marked = true;  // stale marks are cleared first

  // Traced: 10 leads from 0 to 1, 11 from 1 to 2, and 13 is marked because it starts at 2, though
  // its end is marked already. 12 starts at the unmarked 3 and stays out, as does label 21 on 4.
  MarkSubtree(*root, card);
  std::vector<std::int32_t> marked;
  for (const CardElement& element : card)
    if (element.marked) marked.push_back(element.number);
  EXPECT_EQ(marked, (std::vector<std::int32_t>{0, 1, 2, 10, 11, 13, 20}));
}

TEST_F(CardElementTest, PruneDetachedDropsBrokenElementsAndPutsATextboxFirst) {
  ElementList card;
  card.Append(std::make_unique<CircleElement>(5, 9, 0, 0, "#000000", 1, 5, 5));  // detached
  card.Append(std::make_unique<LabelElement>(6, 2, 0, 0, "x", 1, 0, "#000000"));  // attached, before any textbox
  card.Append(std::make_unique<TextElement>(2, 0, 0, "first textbox"));
  card.Append(std::make_unique<ConnectElement>(3, 2, 7));  // no end
  card.Append(std::make_unique<TextElement>(4, 0, 0, "second"));
  card.Append(std::make_unique<ConnectElement>(8, 2, 4));

  // Circle 5 has no owner and connect 3 no end, so two are dropped. Textbox 2 then moves ahead of
  // label 6, while the others keep their order.
  EXPECT_EQ(PruneDetached(card), 2u);
  std::vector<std::int32_t> order;
  for (const CardElement& element : card) order.push_back(element.number);
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 6, 4, 8}));
  EXPECT_EQ(card.Last()->number, 8);
  EXPECT_EQ(card.Size(), 4u);

  // A card of decorations only loses all of them.
  ElementList orphans;
  orphans.Append(std::make_unique<CircleElement>(1, 0, 0, 0, "#000000", 1, 5, 5));
  EXPECT_EQ(PruneDetached(orphans), 1u);
  EXPECT_TRUE(orphans.Empty());
  EXPECT_EQ(orphans.Last(), nullptr);
}

// Notes which element a dialog was opened for. The two return values differ, so a test can see
// that EditProperties passes them on.
class RecordingDialogs final : public ElementDialogs {
 public:
  bool EditLine(CardElement& element) override {
    lines.push_back(element.number);
    return true;
  }
  bool EditPicture(ImageElement& picture) override {
    pictures.push_back(picture.number);
    return false;
  }
  std::vector<std::int32_t> lines;
  std::vector<std::int32_t> pictures;
};

TEST_F(CardElementTest, EditPropertiesOpensTheKindsDialog) {
  ConnectElement connect(1, 0, 2);
  CircleElement circle(2, 0, 0, 0, "#000000", 1, 5, 5);
  PolylineElement line(3, 0, 0, 0, "#000000", "1");
  ImageElement picture(4, 0, 0, 0, 0, 0, ".jpg", "c", "1", 0);
  TextElement box(5, 0, 0, "x");
  EXPECT_FALSE(connect.EditProperties());  // no dialogs installed

  RecordingDialogs dialogs;
  // SetElementDialogs returns what was installed before. That has to be put back before dialogs is
  // destroyed at the end of the test.
  ElementDialogs* previous = SetElementDialogs(&dialogs);
  EXPECT_TRUE(connect.EditProperties());
  EXPECT_TRUE(circle.EditProperties());
  EXPECT_TRUE(line.EditProperties());
  // The two false results differ in origin: the picture's comes from its dialog, which noted 4,
  // and the textbox's comes without a dialog, as 5 is in neither list.
  EXPECT_FALSE(picture.EditProperties());
  EXPECT_FALSE(box.EditProperties());
  SetElementDialogs(previous);
  EXPECT_EQ(dialogs.lines, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(dialogs.pictures, (std::vector<std::int32_t>{4}));
}

TEST_F(CardElementTest, ConnectAndLabelUpdatesNeedTheirTextboxes) {
  ElementList card;
  card.Append(std::make_unique<TextElement>(0, 0, 0, "a"));
  card.Append(std::make_unique<TextElement>(1, 0, 0, "b"));
  ConnectElement connect(2, 0, 1);
  LabelElement label(3, 0, 0, 0, "x", 1, 0, "#000000");
  std::string out;
  // A connect's and a label's update carry their redrawn fragment.
  EXPECT_TRUE(connect.AppendPositionUpdate(card, out));
  EXPECT_TRUE(label.AppendPositionUpdate(card, out));
  EXPECT_EQ(out.rfind("<InnerHTML><v:curve id=\"connect1_2\"", 0), 0u);
  EXPECT_NE(out.find("</v:curve>\r\n</InnerHTML><OuterHTML>\r\n<v:line id=\"label3\""), std::string::npos);
  // Without their textboxes they append nothing.
  out.clear();
  connect.to = 7;
  label.owner = 7;
  // The connect's end and the label's owner now name 7, which is not in the list. The last check
  // on out covers all four failed calls, so they must not leave half a fragment behind when a
  // textbox is missing.
  EXPECT_FALSE(connect.AppendPositionUpdate(card, out));
  EXPECT_FALSE(label.AppendPositionUpdate(card, out));
  EXPECT_FALSE(connect.RenderAlternative(card, out));
  EXPECT_FALSE(connect.RenderOverview(card, 1.0, out));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace lantern
