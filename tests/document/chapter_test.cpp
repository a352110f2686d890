// Chapters: the file written by Save opens to the same cards byte for byte;
// numbering; the questions and messages of opening plain, damaged, renamed,
// old and shareable chapters; saves that fail or would be too big never lose
// the last good file.
#include "document/chapter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/element_kinds.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "platform/fake/faulty_files.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

using testing::ReadFile;
using testing::WriteFile;

// The name is looked up as spelt. On a case-sensitive file system .tko and .TKO are two files, and
// the tests of the copy depend on telling them apart.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A card with a question, an answer, a connect between them, and a circle
// and a rectangle on the answer.
std::unique_ptr<Card> MakeCard(const std::string& number, const std::string& question,
                               const std::string& answer) {
  auto card = std::make_unique<Card>();
  card->number = number;
  // The numbers 0 to 4 are fixed points for other tests: the weighting test looks up the connect
  // as 2, and the size test appends 7 and 8 because they are free.
  card->elements.Append(std::make_unique<TextElement>(0, 20, 30, question, "40"));
  card->elements.Append(std::make_unique<TextElement>(1, 300, 200, answer));
  card->elements.Append(std::make_unique<ConnectElement>(2, 0, 1, "#336699", "2"));
  card->elements.Append(std::make_unique<CircleElement>(3, 1, 10, 10, "#FF0000", 2, 40, 30, "#FFFF00"));
  // The four steps add up to zero in both directions, so the outline ends where it began.
  auto rectangle = std::make_unique<PolylineElement>(4, 1, 0, 0, "#000000", "1");
  rectangle->AddStep("50", "0");
  rectangle->AddStep("0", "30");
  rectangle->AddStep("-50", "0");
  rectangle->AddStep("0", "-30");
  card->elements.Append(std::move(rectangle));
  return card;
}

// Whole written records are compared, so a difference in any property or element that is written
// shows up, not just a difference in the number of cards.
std::vector<std::string> Records(const Chapter& chapter) {
  std::vector<std::string> records;
  for (const Card& card : chapter.cards) records.push_back(card.WriteRecord());
  return records;
}

std::vector<std::string> Numbers(const Chapter& chapter) {
  std::vector<std::string> numbers;
  for (const Card& card : chapter.cards) numbers.push_back(card.number);
  return numbers;
}

// The plain chapter text for a name and card records.
std::string PlainText(const std::string& name, const std::string& cards, const std::string& style = "2") {
  // This must keep to the layout that Header writes, since tests compare texts built here with
  // what is read back from disk. An empty style leaves the tag out altogether, which Parse reads
  // as style 1.
  std::string header = "<TMFM>7</TMFM>\r\n<CHN>" + name + "</CHN>\r\n<ERF>f</ERF>";
  if (!style.empty()) header += "<VersionStyle>" + style + "</VersionStyle>";
  return header + cards;
}

std::string CardText(const std::string& number, const std::string& question) {
  return MakeCard(number, question, "answer")->WriteRecord();
}

class ChapterTest : public ::testing::Test {
 protected:
  // A saved chapter of three cards at `path`.
  Chapter& SavedChapter(const std::string& name = "Planets.tkb") {
    // Each call replaces the fixture's chapter and destroys the one before it, so a reference
    // returned earlier must not be used after another call. Tests that call it twice keep the path
    // as a string instead.
    chapter = std::make_unique<Chapter>(folder.File(name));
    chapter->AddCard(MakeCard("1", "Which planet is nearest the Sun?", "Mercury"));
    chapter->AddCard(MakeCard("2", "\tB>Largest\t/B> planet?", "Jupiter &amp; its moons"));
    chapter->AddCard(MakeCard("5", "Red planet?", "Mars"));
    chapter->cards.Last()->backgroundColour = "#FFEEDD";
    chapter->cards.Last()->level = 2;
    // savedText receives the plain text that was encoded into the file. The check is an EXPECT
    // because an ASSERT can only be used in a function returning void.
    EXPECT_TRUE(chapter->Save(&savedText));
    return *chapter;
  }

  // Members are destroyed in reverse order, so the chapter goes first, while the folder and the
  // environment still exist.
  TestEnvironment env;
  TempFolder folder;
  std::unique_ptr<Chapter> chapter;
  std::string savedText;
};

TEST_F(ChapterTest, SavedChapterOpensToTheSameRecords) {
  Chapter& saved = SavedChapter();
  const std::string path = saved.Path();
  const std::string bytes = ReadFile(path);
  const std::string_view marker = Keys().ChapterKeyMarker(kNewChapterKeyKind);
  // The size is checked first because the subtraction below is unsigned and would wrap around for
  // a file shorter than the marker.
  ASSERT_GT(bytes.size(), marker.size());
  EXPECT_EQ(bytes.substr(bytes.size() - marker.size()), marker);
  EXPECT_EQ(savedText.find("<TMFM>"), 0u);
  // "Mercury" is the answer on card 1, so finding it in the bytes would mean the file was written
  // without being encoded.
  EXPECT_EQ(bytes.find("Mercury"), std::string::npos);

  Chapter opened;
  ASSERT_TRUE(opened.Open(path, false));
  EXPECT_EQ(Records(opened), Records(saved));
  EXPECT_EQ(opened.Name(), "Planets");
  EXPECT_EQ(opened.keyKind, kNewChapterKeyKind);
  EXPECT_FALSE(opened.modified);
  EXPECT_EQ(opened.lastSaved, env.clock.Now());
  std::string again;
  // A second save is compared by its plain text and not by the file's bytes, since the encoding of
  // the same text can differ from one time to another.
  ASSERT_TRUE(opened.Save(&again));
  EXPECT_EQ(again, savedText);
  // This decodes the file without going through Open, so a mistake made alike by Open and Save
  // would not go unnoticed.
  EXPECT_EQ(ReadChapterFile(ChapterScrambler(), path).text, savedText);
}

// The name drops the extension whatever its case. Line breaks follow TMFM and CHN but not ERF, and
// the version tag comes straight after it.
TEST_F(ChapterTest, HeaderBytes) {
  Chapter planets(folder.File("Planets.TKB"));
  planets.tmfmNumber = 42;
  planets.erf = true;
  EXPECT_EQ(planets.Header(), "<TMFM>42</TMFM>\r\n<CHN>Planets</CHN>\r\n<ERF>t</ERF><VersionStyle>2</VersionStyle>");
  EXPECT_EQ(planets.Name(), "Planets");
}

// With false the result is the smallest free number counting from 1, with true one above the
// highest. Cards 1, 2 and 4 therefore give 3 and 5. Zero may be in use but is never handed out: an
// empty chapter gives 1 both ways.
TEST_F(ChapterTest, NewCardNumber) {
  struct Case {
    std::vector<std::string> numbers;
    const char* smallestFree;
    const char* next;
  };
  const std::vector<Case> cases = {
      {{}, "1", "1"},
      {{"1", "2", "4"}, "3", "5"},
      {{"2", "3"}, "1", "4"},
      {{"0", "1"}, "2", "2"},
      {{"1", "2", "3"}, "4", "4"},
  };
  for (const Case& c : cases) {
    Chapter numbered(folder.File("N.tkb"));
    for (const auto& number : c.numbers) numbered.AddCard(MakeCard(number, "q", "a"));
    EXPECT_EQ(numbered.NewCardNumber(false), c.smallestFree) << ::testing::PrintToString(c.numbers);
    EXPECT_EQ(numbered.NewCardNumber(true), c.next) << ::testing::PrintToString(c.numbers);
  }
}

// The first card with a valid number keeps it; the others get one above the highest in the whole
// chapter, later cards included. So the blank between 3 and 7 becomes 8, not 4. Numbers are
// compared by value: "04" repeats "4" and becomes 5, after which "x" becomes 6. With 0 as the only
// valid number, the new ones are 1 and 2.
TEST_F(ChapterTest, ParseRenumbersMissingInvalidAndRepeatedNumbers) {
  struct Case {
    std::vector<std::string> numbers;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {{"3", "", "7"}, {"3", "8", "7"}},
      {{"5", "5", "2"}, {"5", "6", "2"}},
      {{"abc", "0", "-1"}, {"1", "0", "2"}},
      {{"4", "04", "x"}, {"4", "5", "6"}},
      {{"1", "2"}, {"1", "2"}},
  };
  for (const Case& c : cases) {
    std::string cards;
    for (const auto& number : c.numbers) cards += CardText(number, "q");
    Chapter parsed(folder.File("Numbers.tkb"));
    ASSERT_TRUE(parsed.Parse(PlainText("Numbers", cards)));
    EXPECT_EQ(Numbers(parsed), c.after) << ::testing::PrintToString(c.numbers);
  }
}

TEST_F(ChapterTest, ParseReadsTheHeader) {
  Chapter parsed(folder.File("H.tkb"));
  // An empty text is no error; it gives a chapter without cards and this default number.
  ASSERT_TRUE(parsed.Parse(""));
  EXPECT_EQ(parsed.tmfmNumber, 1000000000);
  EXPECT_TRUE(parsed.cards.Empty());

  ASSERT_TRUE(parsed.Parse("<TMFM>12</TMFM>\r\n<CHN>h</CHN>\r\n<ERF>t</ERF>" + CardText("1", "q")));
  EXPECT_EQ(parsed.tmfmNumber, 12);
  EXPECT_TRUE(parsed.erf);
  // A header without a VersionStyle tag counts as style 1, which is what makes Open resave a
  // chapter in the new style.
  EXPECT_EQ(parsed.versionStyle, 1);

  // A style above the 2 written by Header is announced but does not stop the load. The same object
  // has already parsed a card, so a size of 1 also shows that Parse replaces the cards and does
  // not add to them.
  env.ui.ExpectMessage("The chapter you are loading is from a newer version of QUILLSTONE");
  ASSERT_TRUE(parsed.Parse(PlainText("H", CardText("1", "q"), "3")));
  EXPECT_EQ(parsed.versionStyle, 3);
  EXPECT_EQ(parsed.cards.Size(), 1u);
}

TEST_F(ChapterTest, DamagedTextsFailWithTheirMessage) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::string good = CardText("1", "q") + CardText("2", "r");
  const std::string third = CardText("3", "s");
  // The file is always Damaged.tkb, so only the first case has a header name that disagrees with
  // it. In the third, 20 characters of card 1 are followed by a complete card 1, so a new record
  // opens before the first one is closed.
  const std::vector<Case> cases = {
      {"renamed", PlainText("Moons", good), "has been\nRenamed"},
      {"last card cut off", PlainText("Damaged", good + third.substr(0, third.size() / 2)), "error in CardXML"},
      {"closing tag lost", PlainText("Damaged", CardText("1", "q").substr(0, 20) + good), "error in CardXML"},
      {"element cut off",
       PlainText("Damaged", good + "<CN>3\r\n\r\n\t<ON>0\r\n\t\t<#><T>cut</T>\r\n</CN>"), "error in object XML"},
  };
  for (const Case& c : cases) {
    env.ui.ExpectMessage(c.message);
    // Damage inside an element is reported twice, first by the element reader and then by the
    // chapter, in that order.
    if (std::string(c.message) == "error in object XML") env.ui.ExpectMessage("error in CardXML");
    Chapter parsed(folder.File("Damaged.tkb"));
    EXPECT_FALSE(parsed.Parse(c.text)) << c.name;
    // Cards read before the damage are released too. A chapter is loaded whole or not at all,
    // unlike a single card, which keeps its earlier elements.
    EXPECT_TRUE(parsed.cards.Empty()) << c.name;
  }
  // A role word in the file name is not a renaming.
  Chapter shared(folder.File("x_Share_Damaged.tkb"));
  EXPECT_TRUE(shared.Parse(PlainText("Damaged", good)));
}

TEST_F(ChapterTest, FirstElementThatIsNotATextboxIsDropped) {
  // Both ends of the connect exist on the card, so its place at the front is the sole reason for
  // dropping it; the two textboxes remain.
  std::string card = "<CN>4\r\n" + ConnectElement(9, 0, 1).WriteRecord() + TextElement(0, 15, 26, "q").WriteRecord() +
                     TextElement(1, 15, 99, "a").WriteRecord() + "\r\n</CN>";
  env.ui.ExpectMessage("an object that is not text is the first on a card");
  Chapter parsed(folder.File("F.tkb"));
  ASSERT_TRUE(parsed.Parse(PlainText("F", card)));
  EXPECT_EQ(parsed.cards.Head()->elements.Size(), 2u);
}

TEST_F(ChapterTest, SavingAChapterWithoutCardsRemovesItsFiles) {
  Chapter& saved = SavedChapter();
  const std::string path = saved.Path();
  // The store and the copy are placed by hand, the copy with an upper-case extension, to show that
  // this spelling is removed as well.
  WriteFile(folder.File("Planets.tkf"), "store");
  WriteFile(folder.File("Planets.TKO"), "copy");
  saved.ReleaseCards();
  // Removing the files counts as a successful save, so the result is true although no chapter file
  // is left.
  ASSERT_TRUE(saved.Save());
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(folder.File("Planets.tkf")));
  EXPECT_FALSE(Exists(folder.File("Planets.TKO")));
}

// Open's second argument asks for the .tko copy. Each plain load needs a Yes, and a No must leave
// the file's bytes as they were.
TEST_F(ChapterTest, PlainChapterOpensOnlyAfterConversion) {
  const std::string path = folder.File("Plain.tkb");
  const std::string plain = PlainText("Plain", CardText("1", "q") + CardText("2", "r"));
  WriteFile(path, plain);

  env.ui.ExpectMessage("Loading unencrypted data ... convert to encrypted ??", Answer::No);
  Chapter refused;
  EXPECT_FALSE(refused.Open(path, false));
  EXPECT_EQ(ReadFile(path), plain);

  env.ui.ExpectMessage("Loading unencrypted data ... convert to encrypted ??", Answer::Yes);
  Chapter converted;
  ASSERT_TRUE(converted.Open(path, true));
  EXPECT_EQ(converted.cards.Size(), 2u);
  EXPECT_EQ(env.ui.captions, (std::vector<std::string>{"", ""}));
  // Encoded with the key the file names: without a marker that is the
  // installation key, and the file gets no marker either.
  EXPECT_EQ(converted.keyKind, kInstallationKeyKind);
  const std::string bytes = ReadFile(path);
  EXPECT_NE(bytes.substr(0, 6), "<TMFM>");
  // The last bytes are compared with the known markers, and a tail that matches none means the
  // installation key. That is why a file without a marker can still be opened.
  EXPECT_EQ(Chapter::KindFromMarker(bytes.substr(bytes.size() - kKeyMarkerLength)), kInstallationKeyKind);
  const ChapterFileText onDisk = ReadChapterFile(ChapterScrambler(), path);
  EXPECT_EQ(onDisk.keyKind, kInstallationKeyKind);
  // The chapter already has style 2, so conversion encodes the text exactly as it stood, without
  // writing the cards anew.
  EXPECT_EQ(onDisk.text, plain);
  EXPECT_EQ(ReadChapterFile(ChapterScrambler(), folder.File("Plain.tko")).text, plain);

  Chapter reopened;
  ASSERT_TRUE(reopened.Open(path, false));
  EXPECT_EQ(Records(reopened), Records(converted));

  // A plain text followed by a marker is encoded with that marker's key, and keeps the marker.
  const std::string_view marker = Keys().ChapterKeyMarker(kTemplateKeyKind);
  // The marker follows the plain text directly, and the text read back must not contain it.
  WriteFile(path, plain + std::string(marker));
  env.ui.ExpectMessage("convert to encrypted", Answer::Yes);
  Chapter marked;
  ASSERT_TRUE(marked.Open(path, false));
  EXPECT_EQ(marked.keyKind, kTemplateKeyKind);
  const ChapterFileText markedOnDisk = ReadChapterFile(ChapterScrambler(), path);
  EXPECT_EQ(markedOnDisk.keyKind, kTemplateKeyKind);
  EXPECT_EQ(markedOnDisk.text, plain);
}

TEST_F(ChapterTest, OldStyleChapterIsResavedInTheNewStyle) {
  const std::string path = folder.File("Old.tkb");
  // The empty style makes this a style 1 chapter, so after the conversion question a second
  // message announces the resave, and that one offers just an Ok button.
  WriteFile(path, PlainText("Old", CardText("1", "q"), ""));
  env.ui.ExpectMessage("convert to encrypted", Answer::Yes);
  env.ui.ExpectMessage("Resaving Chapter in New Format");
  Chapter old;
  ASSERT_TRUE(old.Open(path, true));
  EXPECT_EQ(env.ui.captions.back(), "Converting");
  EXPECT_EQ(env.ui.buttonSets, (std::vector<Buttons>{Buttons::YesNo, Buttons::Ok}));
  // No copy is left on this path, even though the call asked for one.
  EXPECT_FALSE(Exists(folder.File("Old.tko")));
  EXPECT_NE(ReadChapterFile(ChapterScrambler(), path).text.find("<VersionStyle>2</VersionStyle>"),
            std::string::npos);
}

TEST_F(ChapterTest, CopyIsMadeOnceAndOnlyForOrdinaryChapters) {
  Chapter& saved = SavedChapter();
  const std::string path = saved.Path();
  const std::string first = ReadFile(path);
  // The copy is the text encoded anew on opening (later, so its bytes
  // differ), with the chapter key's marker.
  env.clock.Advance(7);
  Chapter opened;
  ASSERT_TRUE(opened.Open(path, true));
  const std::string copy = ReadFile(folder.File("Planets.tko"));
  EXPECT_TRUE(copy != first);
  const std::string_view marker = Keys().ChapterKeyMarker(kNewChapterKeyKind);
  EXPECT_EQ(copy.substr(copy.size() - marker.size()), marker);
  EXPECT_EQ(ReadChapterFile(ChapterScrambler(), folder.File("Planets.tko")).text, savedText);

  // The chapter now differs from its copy. Opening it again must not refresh the copy, which keeps
  // the state from the first opening.
  opened.cards.Head()->number = "9";
  ASSERT_TRUE(opened.Save());
  ASSERT_TRUE(opened.Open(path, true));
  EXPECT_EQ(ReadFile(folder.File("Planets.tko")), copy);

  // An upper-case .TKO counts as an existing copy, so no second one appears beside it under the
  // lower-case name.
  std::filesystem::rename(folder.File("Planets.tko"), folder.File("Planets.TKO"));
  ASSERT_TRUE(opened.Open(path, true));
  EXPECT_FALSE(Exists(folder.File("Planets.tko")));

  // This call destroys the chapter that saved refers to; from here on just opened and the file
  // paths are used.
  SavedChapter("Structs_ChapterofStructs.tkb");
  ASSERT_TRUE(opened.Open(folder.File("Structs_ChapterofStructs.tkb"), true));
  EXPECT_FALSE(Exists(folder.File("Structs_ChapterofStructs.tko")));
}

TEST_F(ChapterTest, UndecodableFileAsksWhetherToKeepOrDelete) {
  struct Case {
    const char* name;
    Answer keep;
    Answer sure;  // only asked when keep is No
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"keep", Answer::Yes, Answer::Ok, false},
      {"delete, not sure", Answer::No, Answer::No, false},
      {"delete", Answer::No, Answer::Yes, true},
  };
  for (const Case& c : cases) {
    // The chapter is written afresh for each case, because the previous one left it damaged or
    // deleted it.
    SavedChapter();
    const std::string path = folder.File("Planets.tkb");
    std::string bytes = ReadFile(path);
    bytes[bytes.size() - 3] ^= 0x20;  // the marker names no key: the installation key cannot decode it
    WriteFile(path, bytes);
    WriteFile(folder.File("Planets.tkf"), "store");

    env.ui.ExpectMessage("(decryption error)");
    env.ui.ExpectMessage("Do you wish to SAVE this this chapter", c.keep);
    if (c.keep == Answer::No) env.ui.ExpectMessage("Are you SURE you wish to DELETE permanently ?", c.sure);
    // The Ui's records run on through all three cases, so the checks below look only at what was
    // added after this point.
    const std::size_t before = env.ui.messages.size();
    Chapter damaged;
    EXPECT_FALSE(damaged.Open(path, true)) << c.name;
    EXPECT_TRUE(damaged.cards.Empty()) << c.name;
    std::vector<std::string> captions = {"Problem", "Save or Delete", "Caution !"};
    std::vector<Buttons> buttons = {Buttons::Ok, Buttons::YesNo, Buttons::YesNo};
    // The "are you sure" question follows a No to keeping the file, so a Yes ends after two
    // dialogs and a No after three.
    const std::size_t asked = c.keep == Answer::No ? 3 : 2;
    captions.resize(asked);
    buttons.resize(asked);
    EXPECT_EQ(std::vector<std::string>(env.ui.captions.begin() + before, env.ui.captions.end()), captions) << c.name;
    EXPECT_EQ(std::vector<Buttons>(env.ui.buttonSets.begin() + before, env.ui.buttonSets.end()), buttons) << c.name;
    EXPECT_EQ(Exists(path), !c.deleted) << c.name;
    // The store shares the chapter's fate: it is deleted with it and otherwise left in place.
    EXPECT_EQ(Exists(folder.File("Planets.tkf")), !c.deleted) << c.name;
    if (!c.deleted) {
      EXPECT_EQ(ReadFile(path), bytes) << c.name;
    }
    // A copy was asked for, but a file that cannot be decoded must not produce one.
    EXPECT_FALSE(Exists(folder.File("Planets.tko"))) << c.name;
  }
}

TEST_F(ChapterTest, TruncatedOrMissingFile) {
  SavedChapter();
  const std::string path = folder.File("Planets.tkb");
  const std::string bytes = ReadFile(path);
  const std::string_view marker = Keys().ChapterKeyMarker(kNewChapterKeyKind);
  // Cut in the middle, marker kept: the right key, but the data is damaged.
  WriteFile(path, bytes.substr(0, bytes.size() / 2) + std::string(marker));
  // An intact marker does not make the file readable: with the data cut in half, the same
  // questions follow as for a marker that names no key.
  env.ui.ExpectMessage("(decryption error)");
  env.ui.ExpectMessage("Do you wish to SAVE", Answer::Yes);
  Chapter cut;
  EXPECT_FALSE(cut.Open(path, false));

  // A missing file gives one message with its full path and no question about keeping or deleting,
  // as there is nothing to decide on.
  env.ui.ExpectMessage("Unable to Load Chapter '" + folder.File("Missing.tkb") + "'");
  Chapter missing;
  EXPECT_FALSE(missing.Open(folder.File("Missing.tkb"), true));
}

TEST_F(ChapterTest, FailedSaveKeepsTheLastGoodFileAndOffersAnotherPlace) {
  Chapter& saved = SavedChapter();
  const std::string path = saved.Path();
  const std::string good = ReadFile(path);
  saved.AddCard(MakeCard("6", "Ringed planet?", "Saturn"));
  saved.modified = true;
  FaultyFiles faulty;
  // The faulty layer is a local object, so the previous one must be put back before the test ends.
  // The checks until then are EXPECTs, which carry on after a failure, so the restoring call is
  // always reached.
  Files* previous = SetFiles(&faulty);

  // No: nothing else happens.
  faulty.FailOnWrite(1);
  env.ui.ExpectMessage("Unable to Save Chapter", Answer::No);
  EXPECT_FALSE(saved.Save());
  EXPECT_EQ(ReadFile(path), good);
  EXPECT_TRUE(saved.modified);

  // Yes: a chooser; cancelled, then "try again" and a second place.
  faulty.FailOnWrite(1);
  const std::string elsewhere = folder.File("Elsewhere");
  env.ui.ExpectMessage("Would you like to try saving to a different location?", Answer::Yes);
  // An empty result stands for a cancelled chooser, which leads to the "try again" question and
  // not straight back to the chooser.
  env.ui.ExpectSaveFile(std::nullopt);
  env.ui.ExpectMessage("Would you like to try again", Answer::Yes);
  // The chosen name has no extension; the save adds .tkb, as the path checked below shows.
  env.ui.ExpectSaveFile(elsewhere);
  // Saved at the new place, but the save to the chapter's own path failed.
  EXPECT_FALSE(saved.Save());
  SetFiles(previous);
  EXPECT_EQ(env.ui.captions, (std::vector<std::string>{"Problem", "Problem", "Problem"}));
  EXPECT_EQ(env.ui.buttonSets, (std::vector<Buttons>{Buttons::YesNo, Buttons::YesNo, Buttons::YesNo}));
  EXPECT_EQ(ReadFile(path), good);
  // Despite the false result the chapter now belongs to the new place and has no unsaved changes.
  // A caller must not take false to mean that nothing was written.
  EXPECT_EQ(saved.Path(), elsewhere + ".tkb");
  EXPECT_FALSE(saved.modified);

  Chapter moved;
  ASSERT_TRUE(moved.Open(elsewhere + ".tkb", false));
  EXPECT_EQ(moved.cards.Size(), 4u);
  // The header was written with the new name. Had it kept "Planets", opening the file would have
  // been reported as a renaming.
  EXPECT_EQ(moved.Name(), "Elsewhere");
}

// Two programs that each open the chapter, add a card and save it, over and
// over: no card is lost. A save that finds the file changed since its open
// asks, is refused (the child's Ui answers No) and the writer starts again.
TEST_F(ChapterTest, TwoWritersAddingCardsLoseNone) {
  constexpr int kRounds = 50;
  const std::string path = SavedChapter().Path();
  env.ui.onUnexpected = nullptr;  // the children answer the question No
  // The children use separate ranges, 100 to 149 and 200 to 249, which avoid each other and the
  // existing 1, 2 and 5. A missing number therefore means a lost card, never a clash.
  auto writer = [&](int firstNumber) {
    for (int round = 0; round < kRounds; ++round) {
      for (int attempt = 0;; ++attempt) {
        // The limit turns two writers that keep blocking each other into a failed test instead of
        // an endless one.
        if (attempt == 1000) return false;
        // Every attempt starts from a new object and a new open. Repeating just the save would
        // compare the file with the same outdated state and be refused again.
        Chapter mine;
        if (!mine.Open(path, false)) continue;
        auto card = std::make_unique<Card>();
        card->number = std::to_string(firstNumber + round);
        card->elements.Append(std::make_unique<TextElement>(0, 20, 30, "Moon?"));
        mine.AddCard(std::move(card));

        // This leaves the attempt loop only; the outer loop then goes on to the next card.
        if (mine.Save()) break;
      }
    }
    return true;
  };
  std::vector<pid_t> children;
  for (int firstNumber : {100, 200}) {
    pid_t child = ::fork();
    // _exit skips destructors and exit handlers, so a child neither tears down the fixture it
    // shares with its parent nor goes on to run the remaining tests.
    if (child == 0) ::_exit(writer(firstNumber) ? 0 : 1);
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Chapter result;
  ASSERT_TRUE(result.Open(path, false));
  const std::vector<std::string> numbers = Numbers(result);
  // The first three numbers are the original cards, since added ones go to the end. The set must
  // hold 100 different numbers and the whole list 103, which rules out both lost and doubled
  // cards.
  std::set<std::string> added(numbers.begin() + 3, numbers.end());
  EXPECT_EQ(added.size(), 2u * kRounds);
  EXPECT_EQ(numbers.size(), 3u + 2 * kRounds);
}

TEST_F(ChapterTest, AChangeByAnotherProgramIsReplacedOnlyWhenThePersonSaysSo) {
  Chapter& mine = SavedChapter();
  const std::string path = mine.Path();
  // This opens the file after mine has saved it, so once other saves, what mine knows about the
  // file is out of date.
  Chapter other;
  ASSERT_TRUE(other.Open(path, false));
  other.AddCard(MakeCard("7", "Dwarf planet?", "Ceres"));
  ASSERT_TRUE(other.Save());
  const std::string theirs = ReadFile(path);

  mine.cards.Head()->number = "9";
  mine.modified = true;
  env.ui.ExpectMessage("has been changed by another program", Answer::No);
  EXPECT_FALSE(mine.Save());
  EXPECT_EQ(ReadFile(path), theirs);
  // A refused save keeps the change marked as unsaved, so it can be saved later, as the Yes
  // further down does.
  EXPECT_TRUE(mine.modified);
  EXPECT_EQ(env.ui.captions.back(), "Caution !");

  // Emptied, the chapter would delete the file: asked the same way.
  env.ui.ExpectMessage("has been changed by another program", Answer::No);
  Chapter emptied;
  ASSERT_TRUE(emptied.Open(path, false));
  // The change comes between the opening and the save of emptied, so deleting the file at that
  // point would lose card 8.
  other.AddCard(MakeCard("8", "Icy giant?", "Neptune"));
  ASSERT_TRUE(other.Save());
  emptied.ReleaseCards();
  EXPECT_FALSE(emptied.Save());
  EXPECT_TRUE(Exists(path));

  env.ui.ExpectMessage("has been changed by another program", Answer::Yes);
  EXPECT_TRUE(mine.Save());
  Chapter reread;
  ASSERT_TRUE(reread.Open(path, false));
  // A Yes replaces the file, it does not merge: cards 7 and 8 from the other writer are gone, and
  // the renumbered 9 stands first.
  EXPECT_EQ(Numbers(reread), (std::vector<std::string>{"9", "2", "5"}));
  // Its own save is no change by another program.
  mine.cards.Last()->number = "8";
  EXPECT_TRUE(mine.Save());
}

// A chapter reached through a symbolic link is saved into the file the link
// names; the link stays, the file keeps its mode, and a temporary file that
// a killed save left beside the file is cleared away.
TEST_F(ChapterTest, SavingThroughALinkKeepsTheLink) {
  const std::string real = SavedChapter().Path();
  // Owner may read and write, group may read. The save must carry this mode over to the file it
  // writes.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_directory(folder.path() / "links");
  const std::string link = folder.File("links/Planets.tkb");
  // A relative target is resolved from the link's own folder, so it leads back up to the real
  // file.
  ASSERT_EQ(::symlink("../Planets.tkb", link.c_str()), 0);
  // The leftover lies beside the real file and not beside the link, so the save has to clear the
  // folder the link leads to.
  const std::string stale = folder.File(".Planets.tkb.tmp-k1lled");
  WriteFile(stale, std::string(4000, 'x'));

  Chapter byLink;
  ASSERT_TRUE(byLink.Open(link, false));
  byLink.AddCard(MakeCard("7", "Dwarf planet?", "Ceres"));
  ASSERT_TRUE(byLink.Save());
  struct stat info {};
  // lstat describes the link itself, whereas the stat below follows it to the file. Together they
  // show that the link was not replaced by a regular file.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(Exists(stale));
  Chapter reread;
  ASSERT_TRUE(reread.Open(real, false));
  EXPECT_EQ(reread.cards.Size(), 4u);
}

// Letters that neither the packer nor anything else can shrink.
std::string Noise(std::size_t size, unsigned seed) {
  // A fixed seed gives the same letters on each run, so the encoded sizes that the size test
  // relies on do not vary.
  std::mt19937 generator(seed);
  std::string text(size, 'a');
  for (char& c : text) c = static_cast<char>('a' + generator() % 26);
  return text;
}

// The upper limit counts the marker: 1979985 + 15 is exactly 1980000 and still Borderline, and one
// byte more is TooBig. The warning starts by the encoded size alone: 1782000 is Fine although the
// marker brings the sum to 1782015, and 1782001 is Borderline.
TEST(ChapterSizeTest, LimitsCountTheMarker) {
  struct Case {
    std::int64_t encoded;
    std::size_t marker;
    ChapterSize size;
  };
  const std::vector<Case> cases = {
      {1782000, 15, ChapterSize::Fine},         {1782001, 15, ChapterSize::Borderline},
      {1979985, 15, ChapterSize::Borderline},   {1979986, 15, ChapterSize::TooBig},
      {1980000, 0, ChapterSize::Borderline},    {1980001, 0, ChapterSize::TooBig},
      {2190000, 15, ChapterSize::TooBig},       {0, 15, ChapterSize::Fine},
  };
  for (const Case& c : cases) EXPECT_EQ(ChapterSizeOf(c.encoded, c.marker), c.size) << c.encoded << "+" << c.marker;
}

TEST_F(ChapterTest, SizeWarningAndRefusal) {
  Chapter& saved = SavedChapter("Big.tkb");
  const std::string path = saved.Path();
  const std::string good = ReadFile(path);

  // About 1.85 MB encoded: the warning, then saved, and it loads again.
  saved.cards.Head()->elements.Append(std::make_unique<TextElement>(7, 15, 500, Noise(1640000, 1)));
  env.ui.ExpectMessage("Note that Chapter size is now borderline too big");
  ASSERT_TRUE(saved.Save());
  // The size on disk includes the marker and must lie between the two limits, or the test would
  // not be exercising the borderline range.
  const auto bigSize = std::filesystem::file_size(path);
  EXPECT_GT(bigSize, 1782000u);
  EXPECT_LE(bigSize, 1980000u);
  Chapter reopened;
  ASSERT_TRUE(reopened.Open(path, false));
  EXPECT_EQ(Records(reopened), Records(saved));

  // Beyond what a load accepts: refused, the file kept, no other place offered.
  const std::string last = ReadFile(path);
  // About 1.84 million letters in all, growing at the rate of the first save, come to roughly 2.08
  // MB, which is past the upper limit of 1.98 MB.
  saved.cards.Last()->elements.Append(std::make_unique<TextElement>(8, 15, 900, Noise(200000, 2)));
  env.ui.ExpectMessage("The Chapter is too big to be saved");
  EXPECT_FALSE(saved.Save());
  EXPECT_EQ(ReadFile(path), last);
  // The borderline save really did replace the file, so the comparison above was with that save
  // and not with the small chapter.
  EXPECT_NE(last, good);
}

TEST_F(ChapterTest, ShareableCopyBecomesActive) {
  SavedChapter("x_Share_Planets.tkb");
  const std::string share = folder.File("x_Share_Planets.tkb");
  const std::string active = folder.File("Planets.tkb");
  const std::string shareBytes = ReadFile(share);

  // A No makes the open fail with no cards loaded and no active file created.
  env.ui.ExpectMessage("from Shareable to Active", Answer::No);
  Chapter declined;
  EXPECT_FALSE(declined.Open(share, true));
  EXPECT_TRUE(declined.cards.Empty());
  EXPECT_FALSE(Exists(active));

  env.ui.ExpectMessage("from Shareable to Active", Answer::Yes);
  Chapter converted;
  ASSERT_TRUE(converted.Open(share, true));
  // The chapter moves to the name without the x_Share_ prefix, and later saves go there. The
  // shareable file keeps its bytes and gets no copy of its own, although one was asked for.
  EXPECT_EQ(converted.Path(), active);
  EXPECT_EQ(ReadFile(share), shareBytes);
  EXPECT_FALSE(Exists(folder.File("x_Share_Planets.tko")));
  Chapter opened;
  ASSERT_TRUE(opened.Open(active, false));
  EXPECT_EQ(opened.cards.Size(), 3u);
  EXPECT_NE(ReadChapterFile(ChapterScrambler(), active).text.find("<CHN>Planets</CHN>"), std::string::npos);
}

TEST_F(ChapterTest, ShareableCopyNeverSilentlyReplacesAnActiveChapter) {
  SavedChapter("x_Share_Planets.tkb");
  const std::string share = folder.File("x_Share_Planets.tkb");
  const std::string active = folder.File("Planets.tkb");
  // Neither text is a real chapter or store, so any write to these files shows at once.
  WriteFile(active, "the active chapter");
  WriteFile(folder.File("Planets.tkf"), "the active store");

  env.ui.ExpectMessage("from Shareable to Active", Answer::Yes);
  // Agreeing to the conversion does not cover replacing an existing chapter; that takes a question
  // of its own.
  env.ui.ExpectMessage("already exists", Answer::No);
  Chapter kept;
  EXPECT_FALSE(kept.Open(share, false));
  EXPECT_EQ(ReadFile(active), "the active chapter");
  EXPECT_EQ(ReadFile(folder.File("Planets.tkf")), "the active store");
  EXPECT_TRUE(Exists(share));

  // Yes: the store conversion is asked to replace the store.
  std::vector<std::string> calls;
  // The function captures a local vector, so the previous conversion has to be restored before
  // that vector is gone.
  StoreConversion previous = SetStoreConversion([&calls](const std::string& from, const std::string& to) {
    calls.push_back(from + ">" + to);
    return true;
  });
  env.ui.ExpectMessage("from Shareable to Active", Answer::Yes);
  env.ui.ExpectMessage("already exists", Answer::Yes);
  Chapter replaced;
  EXPECT_TRUE(replaced.Open(share, false));
  SetStoreConversion(previous);
  // The conversion is called once, with the chapter paths and not the store paths. It is called
  // although the shareable copy has no store here, since the active chapter has one.
  EXPECT_EQ(calls, std::vector<std::string>{share + ">" + active});
  EXPECT_NE(ReadFile(active), "the active chapter");
}

TEST_F(ChapterTest, ShareableCopyWithAStoreNeedsTheStoreConversion) {
  SavedChapter("x_Share_Planets.tkb");
  // This test sets no store conversion, so a shareable copy that has a store cannot be converted,
  // even after a Yes. The chapter stays empty and keeps the shareable path.
  WriteFile(folder.File("x_Share_Planets.tkf"), "store");
  env.ui.ExpectMessage("from Shareable to Active", Answer::Yes);
  env.ui.ExpectMessage("Failed Conversion... unable to access");
  Chapter failed;
  EXPECT_FALSE(failed.Open(folder.File("x_Share_Planets.tkb"), false));
  EXPECT_TRUE(failed.cards.Empty());
  EXPECT_EQ(failed.Path(), folder.File("x_Share_Planets.tkb"));
}

TEST_F(ChapterTest, SetWeightingForAll) {
  struct Case {
    std::optional<std::string> entry;
    bool problem;
    int weighting;
  };
  // The values 20, 40, 60 and 80 are accepted. Other entries, numeric or not, bring up the problem
  // message and leave the 40 that the connects start with. An empty entry and a cancelled one
  // change nothing and say nothing.
  const std::vector<Case> cases = {
      {"60", false, 60}, {"20", false, 20}, {"80", false, 80}, {"50", true, 40},  {"100", true, 40},
      {"0", true, 40},   {"abc", true, 40}, {"", false, 40},   {std::nullopt, false, 40},
  };
  for (const Case& c : cases) {
    // A new chapter for each case puts the weighting back to 40, so a value set by an earlier case
    // cannot hide a missing change.
    Chapter& saved = SavedChapter();
    env.ui.ExpectText("Please enter a new weighting for this entire chapter.", c.entry);
    if (c.problem) env.ui.ExpectMessage("Possible Values for Significance Weighting are 20,40,60 and 80.");
    saved.SetWeightingForAll();
    if (c.problem) {
      EXPECT_EQ(env.ui.captions.back(), "Problem");
    }
    for (const Card& card : saved.cards) {
      // The cast relies on MakeCard giving number 2 to the connect on each card.
      EXPECT_EQ(static_cast<const ConnectElement*>(card.FindElement(2))->significance, c.weighting)
          << c.entry.value_or("(cancel)");
    }
  }
}

// The example chapter's source text is exactly what a save writes, so the
// packed chapter and a saved one are the same text.
TEST_F(ChapterTest, ExampleChapterTextIsASavedText) {
  const std::string source = ReadFile(LANTERN_SOURCE_DIR "/resources/example/Example_Chapter.txt");
  // Without this check a missing or empty source would go on to Parse, which accepts an empty
  // text.
  ASSERT_FALSE(source.empty());
  Chapter example(folder.File("Example_Chapter.tkb"));
  ASSERT_TRUE(example.Parse(source));
  EXPECT_EQ(example.cards.Size(), 6u);
  // A renumbered card would be saved with a number that differs from the source, so the numbers in
  // the example must be valid and unique.
  EXPECT_TRUE(example.renumbered.empty());
  std::string saved;
  ASSERT_TRUE(example.Save(&saved));
  // The match is exact, so an edit to the example text has to keep the header layout, the line
  // breaks and the tag order that a save writes.
  EXPECT_EQ(saved, source);
  // Validate can remove and reorder elements, so it runs after the comparison. A result of 0 means
  // that no element in the example is detached.
  for (Card& card : example.cards) EXPECT_EQ(card.Validate(), 0u) << card.number;
}

}  // namespace
}  // namespace lantern
