/*
 * Checks the text that carries gathered cards to a chapter: blocks read into cards, a card written
 * back, and the file handed over. Reading works on strings, so only the last test touches the
 * disk, in a temporary folder. Cards and problems come back side by side: a bad record adds a
 * problem and drops out, while sound records around it stay.
 */
#include "gatherer/float_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace lantern {
namespace {

using testing::ReadFile;
using testing::TempFolder;

// Compared exactly with the writer's output, so the field order and the CRLF line ends matter.
constexpr std::string_view kCard =
    "<CH> /c/Geo.tkb</CH>\r\n<Time>17</Time>\r\n"
    "<O><T>T</T><ON>0</ON><Text>Q</Text><Left>2</Left><Top>2</Top><Width>30</Width><Height>20</Height></O>\r\n"
    "<O><T>T</T><ON>1</ON><Text>A</Text><Left>27</Left><Top>2</Top><Width>200</Width><Height>35</Height></O>\r\n"
    "<O><T>C</T><ON>2</ON><From>0</From><To>1</To></O>\r\n";

TEST(FloatFileTest, ReadsCardsInOrderAndWritesThemBackTheSame) {
  const std::string two = std::string(kCard) + std::string(kCard);
  FloatHandOff handOff = ReadFloatFile(two);
  EXPECT_TRUE(handOff.problems.empty());
  ASSERT_EQ(handOff.cards.size(), 2u);
  const FloatCard& card = handOff.cards[0];
  EXPECT_EQ(card.chapterPath, "/c/Geo.tkb");
  EXPECT_EQ(card.time, 17u);
  ASSERT_EQ(card.elements.size(), 3u);
  EXPECT_EQ(card.elements[0].text, "Q");
  EXPECT_EQ(card.elements[0].width, 30);
  EXPECT_EQ(card.elements[0].height, 20);
  EXPECT_EQ(card.elements[2].kind, 'C');
  EXPECT_EQ(card.elements[2].from, 0);
  EXPECT_EQ(card.elements[2].to, 1);
  // The blank at the start of the path is the only thing the writer does not give back.
  std::string expected(kCard);
  // "<CH>" fills offsets 0 to 3, so the blank is at 4.
  expected.erase(4, 1);
  EXPECT_EQ(WriteFloatBlock(card), expected);
}

// The counts show how far a fault reaches. A connect from 1 to 7 costs only itself, so the card
// keeps textbox 1; with no textbox beside it nothing is left and the card goes too. An overlong
// time raises no problem and keeps its card.
TEST(FloatFileTest, MalformedRecordsAreSkippedEachWithAProblem) {
  const std::string box = "<O><T>T</T><ON>1</ON><Text>A</Text><Left>1</Left><Top>1</Top><Width>9</Width><Height>9</Height></O>";
  const struct {
    std::string text;
    std::size_t cards;
    std::size_t elements;  // of the first card
    const char* problem;   // empty: none
  } cases[] = {
      {"", 0, 0, ""},
      {"no fields at all", 0, 0, ""},
      {box, 0, 0, "an element before its card"},
      {"<Time>5</Time>" + box, 0, 0, "a card before its chapter"},
      {"<CH>/c.tkb</CH><Time>5</Time>" + box + "<O><T>C</T><ON>2</ON><From>1</From><To>7</To></O>", 1, 1,
       "connect 2 to a missing textbox"},
      {"<CH>/c.tkb</CH><Time>5</Time>" + box + box, 1, 1, "a second element numbered 1"},
      {"<CH>/c.tkb</CH><Time>5</Time>" + box + "<O><T>X</T><ON>3</ON></O>", 1, 1, "unknown kind 'X'"},
      {"<CH>/c.tkb</CH><Time>5</Time><O><T>T</T><ON>x</ON></O>" + box, 1, 1, "without a number"},
      {"<CH>/c.tkb</CH><Time>5</Time><O><T>T</T><ON>4</ON><Text>A</Text></O>" + box, 1, 1,
       "without its position and size"},
      {"<CH>/c.tkb</CH><Time>5</Time><O><T>C</T><ON>2</ON><From>1</From><To>7</To></O>", 0, 0,
       "a card without elements"},
      {"<CH>/c.tkb</CH><Time>5</Time>" + box + "<Oops>1</Oops>", 1, 1, "an unknown record"},
      {"<CH>/c.tkb</CH><Time>99999999999999</Time>" + box, 1, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FloatHandOff handOff = ReadFloatFile(c.text);
    // Ends the whole test on a mismatch, since cards[0] is used next and would not exist in an
    // empty list.
    ASSERT_EQ(handOff.cards.size(), c.cards);
    if (c.cards > 0) {
      EXPECT_EQ(handOff.cards[0].elements.size(), c.elements);
    }
    if (std::string_view(c.problem).empty()) {
      EXPECT_TRUE(handOff.problems.empty());
    } else {
      bool said = false;
      // A match inside one problem is enough, so a case may raise further problems unnoticed.
      for (const std::string& problem : handOff.problems) said |= problem.find(c.problem) != std::string::npos;
      EXPECT_TRUE(said) << ::testing::PrintToString(handOff.problems);
    }
  }
}

TEST(FloatFileTest, TakingTheFileLetsLaterCardsStartANewOne) {
  TempFolder folder;
  // Ends in a slash because file names are simply joined to it.
  const std::string home = folder.path().string() + "/";
  const std::string path = home + std::string(kFloatFileName);
  EXPECT_FALSE(TakeFloatFile(home, home + "taken", nullptr));  // nothing to take
  ASSERT_TRUE(AppendFloatBlock(path, kCard));
  ASSERT_TRUE(AppendFloatBlock(path, kCard));
  EXPECT_EQ(ReadFile(path), std::string(kCard) + std::string(kCard));
  std::string error;
  ASSERT_TRUE(TakeFloatFile(home, home + "taken", &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  // Has to create the file again; the two earlier blocks must stay in the taken file only.
  ASSERT_TRUE(AppendFloatBlock(path, kCard));
  EXPECT_EQ(ReadFile(path), kCard);
  EXPECT_EQ(ReadFile(home + "taken"), std::string(kCard) + std::string(kCard));
}

}  // namespace
}  // namespace lantern
