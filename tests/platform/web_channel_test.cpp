/*
 * Checks how texts cross between the program's Windows-1252 strings and the UTF-8 JSON exchanged
 * with the page. The Windows1252Test cases call the two converters directly, in both directions.
 * The ChannelMessageTest cases go through the message layer: PageOperation converts and encodes
 * what is sent, and DecodeAnswer parses a reply, converts its value back, or gives nullopt when
 * the reply has the wrong shape.
 */
#include <gtest/gtest.h>

#include "platform/web/channel_message.h"
#include "platform/web/windows1252.h"

namespace lantern::web {
namespace {

TEST(Windows1252Test, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // The counter is an int because an unsigned 8-bit one would wrap from 255 to 0 and never reach
  // 256. NUL is left out, so 255 bytes make the trip.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(Windows1252FromUtf8(Utf8FromWindows1252(all)), all);
}

TEST(Windows1252Test, ConvertsTheCodePagesOwnCharacters) {
  struct Case {
    std::string windows1252;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"f\xfcr", "f\xc3\xbcr"},                  // u umlaut, as in Latin-1
      {"\x80", "\xe2\x82\xac"},                  // euro sign
      {"\x93quoted\x94", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
      {"\x99", "\xe2\x84\xa2"},                  // trade mark
      {"\x81", "\xc2\x81"},                      // undefined byte: the control of that number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromWindows1252(c.windows1252), c.utf8) << c.windows1252;
    EXPECT_EQ(Windows1252FromUtf8(c.utf8), c.windows1252) << c.windows1252;
  }
}

TEST(Windows1252Test, CharactersWithoutAByteAndBrokenUtf8BecomeQuestionMarks) {
  EXPECT_EQ(Windows1252FromUtf8("\xe2\x86\x92"), "?");           // an arrow
  // These four bytes form one well-formed character and give one mark, while the invalid pair 0xC0
  // 0xAF below gives one mark for each byte.
  EXPECT_EQ(Windows1252FromUtf8("a\xf0\x9f\x98\x80z"), "a?z");    // an emoji
  EXPECT_EQ(Windows1252FromUtf8("a\xc3"), "a?");                  // cut short
  EXPECT_EQ(Windows1252FromUtf8("\xc0\xaf"), "??");               // overlong "/"
  EXPECT_EQ(Windows1252FromUtf8("\xff"), "?");
}

TEST(ChannelMessageTest, OperationsCarryTextsAsUtf8Json) {
  std::string encoded = PageOperation("setHtml")
                            .Text("id", "textdiv3")
                            .Text("html", "<B>f\xfcr \"x\"</B>")
                            .Flag("outer", false)
                            .Number("index", 2)
                            .Encode(41);
  auto message = nlohmann::json::parse(encoded);
  EXPECT_EQ(message["id"], 41);
  EXPECT_EQ(message["op"], "setHtml");
  EXPECT_EQ(message["args"]["html"], "<B>f\xc3\xbcr \"x\"</B>");
  EXPECT_EQ(message["args"]["outer"], false);
  EXPECT_EQ(message["args"]["index"], 2);
  // A raw line feed would end the event's data line and cut the message in two.
  EXPECT_EQ(encoded.find('\n'), std::string::npos);  // one server-sent event line
}

TEST(ChannelMessageTest, AnswersAreReadBackAsWindows1252) {
  auto answer = DecodeAnswer(R"({"id": 7, "ok": true, "value": "f\u00fcr \u20ac"})");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->id, 7u);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->value, "f\xfcr \x80");

  auto refused = DecodeAnswer(R"({"id": 8, "ok": false})");
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, "");

  // A missing value is accepted and read as empty, as above, but a value that is an object is
  // refused, and so is a missing or negative id.
  for (const char* broken : {"", "[]", "{\"ok\":true}", "{\"id\":-1,\"ok\":true}", "{\"id\":1,\"ok\":\"yes\"}",
                             "{\"id\":1,\"ok\":true,\"value\":{}}", "{\"id\":1,"}) {
    EXPECT_EQ(DecodeAnswer(broken), std::nullopt) << broken;
  }
}

}  // namespace
}  // namespace lantern::web
