// Adding pictures to cards and the picture browser driven as its dialog would be.
#include "document/picture_browser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "document/store_media_copies.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

using testing::ReadFile;
using testing::WriteFile;

// Both chapters are built on files in one temporary folder, and the first starts with card "4"
// holding a single text element. Tests reach the card through the raw pointer that AddCard
// returns, because ownership has gone to the chapter by then.
class PictureTest : public ::testing::Test {
 protected:
  PictureTest() : chapter(folder.File("Botany.tkb")), other(folder.File("Zoology.tkb")) {
    auto first = std::make_unique<Card>();
    first->number = "4";
    first->elements.Append(std::make_unique<TextElement>(0, 20, 30, "Leaf"));
    card = chapter.AddCard(std::move(first));
    // Every file holds "bytes of " plus its own name, so a test can tell which source an object in
    // the store was copied from. The set mixes a lower-case and an upper-case picture extension, a
    // sound, a program and an overlong extension.
    for (const char* name : {"leaf.png", "bark.JPG", "song.wav", "tool.exe", "notes.averylongending"}) {
      WriteFile(folder.File(name), std::string("bytes of ") + name);
    }
  }

  ImageElement* Add(const std::string& name, bool allowAll = false) {
    return AddFileToCard(store, chapter, *card, folder.File(name), {0, {10, 20}}, allowAll);
  }

  TestEnvironment env;
  // Members are initialised in declaration order, so the folder has to stand before the chapters
  // whose paths the constructor builds from it. It is also destroyed after them.
  TempFolder folder;
  FileObjectStore store;
  Chapter chapter;
  Chapter other;
  Card* card = nullptr;
};

TEST_F(PictureTest, AddingFilesToACard) {
  ImageElement* leaf = Add("leaf.png");
  ASSERT_NE(leaf, nullptr);
  // Object numbers are text on the element but integers in the store calls, and they count up from
  // 0 within the chapter.
  EXPECT_EQ(leaf->fileObjectNumber, "0");
  EXPECT_EQ(leaf->primaryChapter, "Botany");
  EXPECT_EQ(leaf->owner, 0);
  EXPECT_TRUE(store.HasObject(chapter.Path(), 0, leaf->checksum, ".png"));
  ImageElement* bark = Add("bark.JPG");
  ASSERT_NE(bark, nullptr);
  // The extension is lower-cased on the way in, so the store is asked for ".jpg" although the file
  // was named bark.JPG.
  EXPECT_EQ(bark->extension, ".jpg");
  EXPECT_EQ(bark->fileObjectNumber, "1");
  EXPECT_EQ(ReadFile(store.ObjectTempFile(chapter.Path(), 1, bark->checksum, ".jpg")), "bytes of bark.JPG");

  // Counted before the refusals and compared after them: a refused file must leave no element
  // behind on the card.
  const std::size_t elements = card->elements.Size();
  env.ui.ExpectMessage("Unable to verify if this filetype is secure");
  EXPECT_EQ(Add("tool.exe"), nullptr);
  env.ui.ExpectMessage("Unable to verify if this filetype is secure");
  // Allowing every kind still doesn't admit this extension, which gets the same message as the
  // refused program.
  EXPECT_EQ(Add("notes.averylongending", true), nullptr);
  env.ui.ExpectMessage("Unable to load file requested to add");
  EXPECT_EQ(Add("missing.png"), nullptr);
  EXPECT_EQ(card->elements.Size(), elements);
  EXPECT_NE(Add("tool.exe", true), nullptr);  // the setting that allows every kind

  // The first dialog answer is a cancel, which returns null with no message. The song then gets
  // number 3, since leaf, bark and the allowed tool.exe took 0, 1 and 2 and the refused files used
  // up none.
  env.ui.ExpectOpenFile(std::nullopt).ExpectOpenFile(folder.File("song.wav"));
  EXPECT_EQ(ChooseFileForCard(store, chapter, *card, {0, {}}, false), nullptr);
  ImageElement* song = ChooseFileForCard(store, chapter, *card, {0, {}}, false);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->fileObjectNumber, "3");
}

TEST_F(PictureTest, BrowsingSelectingAndDeleting) {
  ImageElement* leaf = Add("leaf.png");
  ImageElement* song = Add("song.wav");
  ImageElement* bark = Add("bark.JPG");
  ASSERT_TRUE(leaf && song && bark);
  // The checksum is copied while the element is still on the card, and the pointer isn't used
  // after the removal.
  const std::uint32_t barkChecksum = bark->checksum;
  card->elements.Remove(bark);  // the bark picture is no longer on any card

  PictureBrowser browser(store, {&chapter, &other});
  EXPECT_EQ(browser.ChapterNames(), (std::vector<std::string>{"Botany", "Zoology"}));
  env.ui.ExpectMessage("Have to Choose a Chapter, then Select a picture First");
  EXPECT_FALSE(browser.Select());

  ASSERT_TRUE(browser.ChooseChapter(0));
  EXPECT_EQ(browser.TotalText(), "3 total");
  EXPECT_EQ(browser.IdText(), "id: 1");
  // Browsing wraps round: back from id 1 gives id 3, then two steps forward pass id 1 and stop at
  // id 2. The shown id is the object number plus one, so id 2 is object 1, the song.
  browser.Previous();
  EXPECT_EQ(browser.IdText(), "id: 3");
  browser.Next();
  browser.Next();
  EXPECT_EQ(browser.IdText(), "id: 2");
  // Select refuses the sound with a message, even though the browser can show it and move past it.
  env.ui.ExpectMessage("Can only add simple image files this way");
  EXPECT_FALSE(browser.Select());

  // A sound in use refuses deletion and names the card.
  env.ui.ExpectMessage("Are you sure you wish to Delete this Image/Object ?", Answer::Yes)
      .ExpectMessage("Unable to delete this image, since is still in use in chapter 'Botany', card no.4");
  EXPECT_FALSE(browser.DeleteShown());

  // This moves to id 3, which is object 2, the bark picture. Select hands back the number and
  // checksum that identify the object in the store.
  browser.Next();
  auto chosen = browser.Select();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->number, 2);
  EXPECT_EQ(chosen->checksum, barkChecksum);
  const std::string page = browser.WriteShownPage();
  ASSERT_FALSE(page.empty());
  EXPECT_NE(ReadFile(page).find("<img src=\"store"), std::string::npos) << ReadFile(page);

  // Answering No ends the deletion with no further message. Yes succeeds here because the bark
  // element was taken off its card earlier, and the total drops from 3 to 2.
  env.ui.ExpectMessage("Are you sure you wish to Delete this Image/Object ?", Answer::No);
  EXPECT_FALSE(browser.DeleteShown());
  env.ui.ExpectMessage("Are you sure you wish to Delete this Image/Object ?", Answer::Yes);
  EXPECT_TRUE(browser.DeleteShown());
  EXPECT_EQ(browser.TotalText(), "2 total");
  EXPECT_FALSE(store.HasObject(chapter.Path(), 2, barkChecksum, ".jpg"));

  // An empty chapter can still be chosen, but Select then asks for a picture rather than for a
  // chapter.
  ASSERT_TRUE(browser.ChooseChapter(1));
  EXPECT_EQ(browser.TotalText(), "0 total");
  env.ui.ExpectMessage("Have to Choose a Picture First");
  EXPECT_FALSE(browser.Select());
}

// The browser keeps what the purge keeps: an object that a card of another
// open chapter names with this chapter as its primary chapter stays.
TEST_F(PictureTest, DeletingKeepsWhatAnotherOpenChapterNames) {
  ImageElement* leaf = Add("leaf.png");
  ASSERT_NE(leaf, nullptr);
  const std::uint32_t leafChecksum = leaf->checksum;
  card->elements.Remove(leaf);
  auto moved = std::make_unique<Card>();
  moved->number = "9";
  moved->elements.Append(std::make_unique<TextElement>(0, 20, 30, "Moved"));
  // The element names the object by primary chapter, number and checksum together. The returned
  // pointer stays usable after the card goes to the other chapter, since moving a unique_ptr
  // doesn't move the object it owns.
  ImageElement* named = moved->elements.Append(
      std::make_unique<ImageElement>(1, 0, 0, 0, 40, 40, ".png", "Botany", "0", leafChecksum));
  other.AddCard(std::move(moved));

  PictureBrowser browser(store, {&chapter, &other});
  ASSERT_TRUE(browser.ChooseChapter(0));
  env.ui.ExpectMessage("Are you sure you wish to Delete this Image/Object ?", Answer::Yes)
      .ExpectMessage("Unable to delete this image, since is still in use in chapter 'Zoology', card no.9");
  EXPECT_FALSE(browser.DeleteShown());
  EXPECT_TRUE(store.HasObject(chapter.Path(), 0, leafChecksum, ".png"));
  // The purge is told about the other open chapter as well, so it sees the same reference that
  // made the browser refuse.
  EXPECT_TRUE(store.PurgeUnreferenced(chapter, {&other}));
  EXPECT_TRUE(store.HasObject(chapter.Path(), 0, leafChecksum, ".png"));

  // Named as an object of its own chapter's store, it keeps nothing here.
  named->primaryChapter = "Zoology";
  // Number and checksum are unchanged, so the primary chapter alone lifts the refusal. The object
  // was the only one in the chapter, hence the second message.
  env.ui.ExpectMessage("Are you sure you wish to Delete this Image/Object ?", Answer::Yes)
      .ExpectMessage("Last AudioVisual File Deleted");
  EXPECT_TRUE(browser.DeleteShown());
  EXPECT_FALSE(store.HasObject(chapter.Path(), 0, leafChecksum, ".png"));
}

// A corner dragged past the opposite edges leaves a picture of 1 point; the
// edges that do not move stay where they were.
TEST_F(PictureTest, ResizedPictureKeepsAtLeastOnePoint) {
  struct Case {
    const char* resize;
    bool leftMoves;
    bool topMoves;
  };
  // The numbers can't be offsets from the corner: in the last case an offset of 0 would leave the
  // picture at 50 by 60, yet it too must shrink to 1 by 1.
  const std::vector<Case> cases = {
      {"ResizeTL5000*5000", true, true},   {"ResizeBR-5000*-5000", false, false},
      {"ResizeTR-5000*5000", false, true}, {"ResizeBL5000*-5000", true, false},
      {"ResizeBR0*0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resize);
    ImageElement* picture =
        card->elements.Append(std::make_unique<ImageElement>(7, 0, 100, 120, 50, 60, ".png", "Botany", "0", 1));
    // The edges are recorded before Resize, which may change position as well as size. The picture
    // starts with left 100, top 120, right 150 and bottom 180.
    const std::int32_t right = picture->x + picture->width;
    const std::int32_t bottom = picture->y + picture->height;
    const std::int32_t left = picture->x;
    const std::int32_t top = picture->y;
    ASSERT_TRUE(picture->Resize(card->elements, c.resize));
    EXPECT_EQ(picture->width, 1);
    EXPECT_EQ(picture->height, 1);
    // Where the left edge moves, the right edge must stay put, and otherwise the left one. For the
    // top left corner this means x ends at 149 and y at 179, with both sides 1 long.
    EXPECT_EQ(c.leftMoves ? picture->x + picture->width : picture->x, c.leftMoves ? right : left);
    EXPECT_EQ(c.topMoves ? picture->y + picture->height : picture->y, c.topMoves ? bottom : top);
    card->elements.Remove(picture);
  }
}

TEST_F(PictureTest, PagesGetTheirCopiesFromTheStore) {
  ImageElement* leaf = Add("leaf.png");
  ASSERT_NE(leaf, nullptr);
  StoreMediaCopies copies(store, "/home/ann/.local/share/lantern/");
  auto copy = copies.TempCopy(chapter.Path(), "0", leaf->checksum, ".png");
  ASSERT_TRUE(copy);
  EXPECT_EQ(ReadFile(*copy), "bytes of leaf.png");
  // The checksum is right each time, so the number alone decides. A lenient reader such as
  // ParseInt would take the first four as 0 and find the leaf, so the text must be the plain form
  // of a number. "1" is well formed but names no object.
  for (const char* number : {"", "00", "+0", "0x", "-1", "1"}) {
    EXPECT_FALSE(copies.TempCopy(chapter.Path(), number, leaf->checksum, ".png")) << number;
  }
  EXPECT_EQ(copies.ProgramFolder(), "/home/ann/.local/share/lantern/");
}

}  // namespace
}  // namespace lantern
