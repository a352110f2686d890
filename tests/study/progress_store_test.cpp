// Progress files: the exact text, a round trip, saving all or one chapter,
// files that cannot be trusted (refused, set aside, never overwritten), saves
// that fail (old file and entries kept), renaming, deleting, renumbering, and
// the hold that keeps a second copy from recording the same progress.
#include "study/progress_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fake/faulty_files.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::ReadFile;
using testing::WriteFile;

namespace fs = std::filesystem;

// Drives a ProgressStore against real files in a temporary folder and compares what lies on disk
// with what lies in a ProgressList. Entries go from the list through SaveProgress to one .usr file
// for each chapter title, and come back through LoadProgress or OpenChapter; RenameProgress and
// DeleteProgress work on the files, RemapCards on the list alone. The message a call will show is
// announced with env.ui.ExpectMessage before that call. The members are built in the order
// declared, so folder must stay ahead of store, whose constructor argument is made from its path.
class ProgressStoreTest : public ::testing::Test {
 protected:
  ProgressStoreTest() : store(folder.path().string() + "/users/", "ann") {}

  // Progress files are placed by title under users/ann, so this folder is never created: its path
  // serves as the chapter's key in the list, and its last part gives the file its name.
  std::string Chapter(const std::string& title) const { return "/d/Study/" + title + ".tkb"; }
  std::string UserFile(const std::string& name) const { return folder.File("users/ann/" + name); }
  ProgressEntry* Add(ProgressList& list, const std::string& title, const std::string& card, std::int32_t connect,
                     std::int64_t interval, std::int64_t due) {
    return list.Append({Chapter(title), card, connect, interval, due, false});
  }
  // Copies the entries into plain tuples in list order. A comparison therefore checks the order as
  // well as the values, and a result kept from earlier doesn't change when the list does.
  static std::vector<std::tuple<std::string, std::string, std::int32_t, std::int64_t, std::int64_t>> Entries(
      const ProgressList& list) {
    std::vector<std::tuple<std::string, std::string, std::int32_t, std::int64_t, std::int64_t>> entries;
    for (const ProgressEntry* e : list.InOrder()) entries.emplace_back(e->chapter, e->card, e->connect, e->interval, e->due);
    return entries;
  }

  testing::TestEnvironment env;
  testing::TempFolder folder;
  ProgressStore store;
};

TEST_F(ProgressStoreTest, FileTextAndPlace) {
  EXPECT_EQ(ChapterTitle("/d/Study/Heart.tkb"), "Heart");
  // Only the last extension is cut, so Heart.tkb and Heart.old.tkb keep separate progress files.
  EXPECT_EQ(ChapterTitle("/d/Study/Heart.old.tkb"), "Heart.old");
  EXPECT_EQ(ChapterTitle("Heart"), "Heart");
  ProgressStore anonymous("/home/me/.local/share/lantern/users/", "_Anonymous_User");
  EXPECT_EQ(anonymous.FilePath("/d/Study/Heart.tkb"), "/home/me/.local/share/lantern/users/_Anonymous_User/Heart.usr");

  ProgressList list;
  Add(list, "Anatomy", "3", 4, 10, 1078132500);
  Add(list, "Anatomy", "3", 6, 80, 4102444800);
  ASSERT_TRUE(store.SaveProgress(list).written);
  // The text is compared byte for byte. The card number is written once for its two entries, each
  // entry takes a line of its own, lines end in CR LF and nothing follows the last entry. The
  // second due time is past 32 bits and must come out whole.
  EXPECT_EQ(ReadFile(UserFile("Anatomy.usr")),
            "<CFN>Anatomy</CFN>\r\n\r\n<CAN>3</CAN>\r\n<C>4</C><I>10</I><T>1078132500</T>\r\n"
            "<C>6</C><I>80</I><T>4102444800</T>");
}

TEST_F(ProgressStoreTest, SavedFilesReadBackToTheSameEntries) {
  ProgressList list;
  // Card 3 is added, then card 1, then card 3 again. Append joins the third entry to the first
  // one's block, so the list and the file hold 3:4, 3:2, 1:2: cards stay in the order of the list
  // and are not sorted by number.
  Add(list, "Heart", "3", 4, 10, 1078132500);
  // The two upper limits must survive the trip through text. The next entry takes the low end,
  // interval 1 and due 0; an interval of 0 would be refused on reading.
  Add(list, "Heart", "1", 2, kLargestInterval, kLatestDue);
  Add(list, "Heart", "3", 2, 1, 0);
  Add(list, "Lungs", "10", 2, 5256000, 4102444800);
  const auto saved = Entries(list);
  const ProgressStore::SaveResult result = store.SaveProgress(list);
  EXPECT_TRUE(result.found && result.written);
  EXPECT_EQ(result.savedChapters.size(), 2u);
  EXPECT_EQ(ReadFile(UserFile("Lungs.usr")).substr(0, 20), "<CFN>Lungs</CFN>\r\n\r\n");

  ProgressList loaded;
  // The third chapter has no file. That counts as a chapter without progress and not as a failure,
  // so the result is still true and nothing is added for it.
  EXPECT_TRUE(store.LoadProgress({Chapter("Heart"), Chapter("Lungs"), Chapter("Never")}, loaded));
  EXPECT_EQ(Entries(loaded), saved);
  // Loading a chapter again adds nothing twice.
  store.LoadProgress({Chapter("Heart")}, loaded);
  EXPECT_EQ(Entries(loaded), saved);
}

TEST_F(ProgressStoreTest, SavingOneChapterLeavesTheOthers) {
  ProgressList list;
  Add(list, "Heart", "1", 2, 10, 100);
  Add(list, "Lungs", "1", 2, 10, 100);
  store.SaveProgress(list);
  // Both chapters now differ from their files, so an unchanged Heart file after the next save
  // shows that only the chapter asked for was written.
  list.Find(Chapter("Heart"), "1", 2)->interval = 80;
  list.Find(Chapter("Lungs"), "1", 2)->interval = 80;
  const std::string heartBefore = ReadFile(UserFile("Heart.usr"));
  // The second argument is a title as ChapterTitle gives it, without folder or extension, unlike
  // the full path that Find takes.
  EXPECT_TRUE(store.SaveProgress(list, "Lungs").found);
  EXPECT_EQ(ReadFile(UserFile("Heart.usr")), heartBefore);
  EXPECT_NE(ReadFile(UserFile("Lungs.usr")).find("<I>80</I>"), std::string::npos);

  // The list has no entry for this title. The result says so through found, and no empty file is
  // left behind.
  const ProgressStore::SaveResult none = store.SaveProgress(list, "Kidney");
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.savedChapters.empty());
  EXPECT_FALSE(fs::exists(UserFile("Kidney.usr")));
}

TEST_F(ProgressStoreTest, ReadingFollowsTheFieldsAndGroupsARepeatedCard) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::tuple<std::string, std::int32_t, std::int64_t, std::int64_t>> entries;
  };
  // Each text is well formed enough to read without a problem. The split card comes back from the
  // reader still split, as 3, 4, 3, because joining is the list's work. A repeated connect is
  // dropped by the reader itself: of the two entries for connect 2, the one with interval 10 and
  // due 1 stays.
  const Case cases[] = {
      {"the two fields after C, whatever their tags", "<CFN>Heart</CFN>\r\n\r\n<CAN>1</CAN>\r\n<C>2</C><X>20</X><Y>100</Y>",
       {{"1", 2, 20, 100}}},
      {"other fields passed over", "<CFN>Heart</CFN>\r\n<Note>x</Note>\r\n<CAN>1</CAN><C>2</C><I>20</I><T>100</T>",
       {{"1", 2, 20, 100}}},
      {"a card met again (the list joins it to its block)",
       "<CFN>Heart</CFN>\r\n\r\n<CAN>3</CAN>\r\n<C>2</C><I>10</I><T>1</T>\r\n<CAN>4</CAN>\r\n<C>2</C><I>10</I><T>2</T>"
       "\r\n<CAN>3</CAN>\r\n<C>4</C><I>10</I><T>3</T>",
       {{"3", 2, 10, 1}, {"4", 2, 10, 2}, {"3", 4, 10, 3}}},
      {"a connect listed twice keeps its first entry",
       "<CFN>Heart</CFN>\r\n\r\n<CAN>3</CAN>\r\n<C>2</C><I>10</I><T>1</T>\r\n<C>2</C><I>80</I><T>2</T>", {{"3", 2, 10, 1}}},
      {"no entries", "<CFN>Heart</CFN>\r\n", {}},
  };
  for (const Case& c : cases) {
    const ProgressFileRead read = ReadProgressText(c.text, Chapter("Heart"));
    EXPECT_EQ(read.problem, "") << c.what;
    std::vector<std::tuple<std::string, std::int32_t, std::int64_t, std::int64_t>> entries;
    for (const ProgressEntry& e : read.entries) entries.emplace_back(e.card, e.connect, e.interval, e.due);
    EXPECT_EQ(entries, c.entries) << c.what;
  }

  // A split card is written once, with every entry under its own number.
  fs::create_directories(folder.File("users/ann"));
  // The index counts from 0, so this is the text with the split card. A case added ahead of it
  // would change what the rest of this test checks.
  WriteFile(UserFile("Heart.usr"), cases[2].text);
  ProgressList list;
  store.LoadProgress({Chapter("Heart")}, list);
  store.SaveProgress(list);
  EXPECT_EQ(ReadFile(UserFile("Heart.usr")),
            "<CFN>Heart</CFN>\r\n\r\n<CAN>3</CAN>\r\n<C>2</C><I>10</I><T>1</T>\r\n<C>4</C><I>10</I><T>3</T>"
            "\r\n<CAN>4</CAN>\r\n<C>2</C><I>10</I><T>2</T>");
}

TEST_F(ProgressStoreTest, AFileThatCannotBeTrustedIsRefusedAndSetAside) {
  const std::string good = "<CFN>Heart</CFN>\r\n\r\n<CAN>1</CAN>\r\n<C>2</C><I>10</I><T>100</T>";
  struct Case {
    const char* what;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"empty", "", "it does not begin with the chapter's name"},
      {"cut in the name", "<CFN>Hea", "it is cut short at line 1"},
      {"cut in an entry", good.substr(0, good.size() - 8), "it is cut short at line 4"},
      {"entry without its due time", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>10</I>", "it is cut short at line 3"},
      {"negative interval", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>-10</I><T>100</T>",
       "an interval out of range at line 3"},
      {"zero interval", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>0</I><T>100</T>", "an interval out of range at line 3"},
      {"interval past 32 bits", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>2147483648</I><T>100</T>",
       "an interval out of range at line 3"},
      {"due after the year 9999", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>10</I><T>253402300800</T>",
       "a due time out of range at line 3"},
      {"due not a number", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>2</C><I>10</I><T>12x</T>", "a due time out of range at line 3"},
      {"connect out of range", "<CFN>Heart</CFN>\r\n<CAN>1</CAN>\r\n<C>99999999999</C><I>10</I><T>1</T>",
       "a connect number out of range at line 3"},
      {"card number not a number", "<CFN>Heart</CFN>\r\n<CAN>x1</CAN>", "a card number out of range at line 2"},
      {"entry before any card", "<CFN>Heart</CFN>\r\n<C>2</C><I>10</I><T>100</T>", "an entry before any card at line 2"},
      {"empty field", "<CFN>Heart</CFN>\r\n<CAN></CAN>", "an empty field at line 2"},
      {"text between fields", good + "\r\nrubbish", "unexpected text at line 5"},
      {"nested field", "<CFN>Heart</CFN>\r\n<CAN>1<C>2</C></CAN>", "a damaged field at line 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProgressText(c.text, Chapter("Heart")).problem, c.problem) << c.what;
  }

  // In the store: the message, no entries, the file kept aside, and the next
  // save writes a new file beside it.
  fs::create_directories(folder.File("users/ann"));
  // This is the negative interval, counting from 0; the message expected below repeats its problem
  // text, so the two must change together.
  const std::string damaged = cases[4].text;
  WriteFile(UserFile("Heart.usr"), damaged);
  env.ui.ExpectMessage("Problem with chapter user data... 403541.\r\n\r\n'Heart': an interval out of range at line 3.\r\n"
                       "The file is kept as '" + UserFile("Heart.usr.damaged") + "'.");
  ProgressList list;
  store.OpenChapter(Chapter("Heart"), list);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(env.ui.captions.back(), "Quillstone UserData Prob");
  // The bytes are unchanged and the old name is free again: the file was moved aside, not copied.
  // The next save can then use the name without destroying what could not be read.
  EXPECT_EQ(ReadFile(UserFile("Heart.usr.damaged")), damaged);
  EXPECT_FALSE(fs::exists(UserFile("Heart.usr")));
  Add(list, "Heart", "1", 2, 10, 100);
  store.SaveProgress(list);
  EXPECT_EQ(ReadFile(UserFile("Heart.usr")), good);
  EXPECT_EQ(ReadFile(UserFile("Heart.usr.damaged")), damaged);

  // A second damaged file takes the next free name.
  WriteFile(UserFile("Heart.usr"), "<CFN>Heart");
  // Heart.usr.damaged is still there from the first half of the test and must not be replaced, so
  // the second file gets a number. Only the end of the message is given here.
  env.ui.ExpectMessage("The file is kept as '" + UserFile("Heart.usr.damaged2") + "'.");
  ProgressList again;
  store.LoadProgress({Chapter("Heart")}, again);
  EXPECT_TRUE(again.Empty());
}

TEST_F(ProgressStoreTest, AnotherChaptersFileIsRefusedWithItsTitles) {
  fs::create_directories(folder.File("users/ann"));
  // The text is in perfect order apart from the name inside, which is compared with the title
  // taken from the chapter's path.
  const std::string lungs = "<CFN>Lungs</CFN>\r\n\r\n<CAN>1</CAN>\r\n<C>2</C><I>10</I><T>100</T>";
  WriteFile(UserFile("Heart.usr"), lungs);
  env.ui.ExpectMessage("Problem with chapter user data... 403541.\r\n\r\n'Heart'!='Lungs'");
  ProgressList list;
  store.LoadProgress({Chapter("Heart")}, list);
  EXPECT_TRUE(list.Empty());
  // Compares the whole message: it ends after the two titles and, unlike the one for a damaged
  // file, does not say where the file was put, although the file is set aside as well.
  EXPECT_EQ(env.ui.messages.back(), "Problem with chapter user data... 403541.\r\n\r\n'Heart'!='Lungs'");
  EXPECT_EQ(ReadFile(UserFile("Heart.usr.damaged")), lungs);
}

TEST_F(ProgressStoreTest, AFileTooLargeIsRefused) {
  fs::create_directories(folder.File("users/ann"));
  // The name field is 16 characters long, so the file is 16 bytes over the limit, the figure the
  // message must give.
  WriteFile(UserFile("Heart.usr"), "<CFN>Heart</CFN>" + std::string(kLargestProgressFile, ' '));
  env.ui.ExpectMessage("File (" + UserFile("Heart.usr") + ") to large (" +
                       std::to_string(kLargestProgressFile + 16) + ")");
  ProgressList list;
  store.LoadProgress({Chapter("Heart")}, list);
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(fs::exists(UserFile("Heart.usr.damaged")));
}

TEST_F(ProgressStoreTest, AFailedSaveKeepsTheOldFileAndTheEntries) {
  ProgressList list;
  Add(list, "Heart", "1", 2, 10, 100);
  Add(list, "Lungs", "1", 2, 10, 100);
  store.SaveProgress(list);
  const std::string heartBefore = ReadFile(UserFile("Heart.usr"));
  list.Find(Chapter("Heart"), "1", 2)->interval = 80;
  list.Find(Chapter("Lungs"), "1", 2)->interval = 80;

  FaultyFiles faulty(1);  // the first write (Heart's) fails
  // SetFiles returns the object it replaces. It has to be put back before the later save that must
  // succeed, and before faulty goes out of scope, or the program would be left with a pointer to a
  // dead object.
  Files* previous = SetFiles(&faulty);
  env.ui.ExpectMessage("Unable to save user data");
  // One failure doesn't end the run: Lungs is still written after Heart fails. Entries are
  // released chapter by chapter, only where the write succeeded, and the result is false if one
  // chapter was left behind.
  const bool written = store.SaveAndRelease(list);
  SetFiles(previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(UserFile("Heart.usr")), heartBefore);
  EXPECT_NE(ReadFile(UserFile("Lungs.usr")).find("<I>80</I>"), std::string::npos);
  // Heart's entries stay to be written at the next save; Lungs' were released.
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.Find(Chapter("Heart"), "1", 2)->interval, 80);
  // With the ordinary files back, the entry that was kept is written and only then released, so
  // the interval of 80 isn't lost.
  EXPECT_TRUE(store.SaveAndRelease(list));
  EXPECT_TRUE(list.Empty());
  EXPECT_NE(ReadFile(UserFile("Heart.usr")).find("<I>80</I>"), std::string::npos);

  // Closing one chapter whose save fails keeps it too.
  Add(list, "Heart", "1", 2, 10, 100);
  // Sets the fault again for the next write, this time reached through CloseChapter.
  faulty.FailOnWrite(1);
  previous = SetFiles(&faulty);
  env.ui.ExpectMessage("Unable to save user data");
  EXPECT_FALSE(store.CloseChapter(Chapter("Heart"), list));
  SetFiles(previous);
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_TRUE(store.CloseChapter(Chapter("Heart"), list));
  EXPECT_TRUE(list.Empty());
}

TEST_F(ProgressStoreTest, RenameDeleteAndRemap) {
  ProgressList list;
  Add(list, "Heart", "1", 2, 10, 100);
  store.SaveProgress(list);
  // Files are found by title, so the new folder plays no part. The name inside the file must be
  // rewritten as well as the file's own name, since a file whose inner name differs from its title
  // is refused on loading.
  EXPECT_TRUE(store.RenameProgress(Chapter("Heart"), "/elsewhere/Cardiac.tkb"));
  EXPECT_FALSE(fs::exists(UserFile("Heart.usr")));
  EXPECT_EQ(ReadFile(UserFile("Cardiac.usr")), "<CFN>Cardiac</CFN>\r\n\r\n<CAN>1</CAN>\r\n<C>2</C><I>10</I><T>100</T>");
  // Heart's file has already become Cardiac's, so there is nothing left to rename.
  EXPECT_FALSE(store.RenameProgress(Chapter("Heart"), Chapter("Other")));
  // The same title in another folder keeps its one file.
  EXPECT_TRUE(store.RenameProgress("/elsewhere/Cardiac.tkb", Chapter("Cardiac")));
  EXPECT_TRUE(fs::exists(UserFile("Cardiac.usr")));

  EXPECT_TRUE(store.DeleteProgress(Chapter("Cardiac")));
  EXPECT_FALSE(fs::exists(UserFile("Cardiac.usr")));
  // Deleting a file that is no longer there reports false.
  EXPECT_FALSE(store.DeleteProgress(Chapter("Cardiac")));

  ProgressList empty;
  EXPECT_FALSE(ProgressStore::RemapCards(empty, Chapter("Heart"), {{"1", "2"}}));
  // The due times 1 to 4 serve as labels that show which entry ended up where. With the mapping
  // below, card 1 stays, card 2 is missing from the mapping and loses its entry, and card 3
  // becomes card 2 and brings due 3 with it. Card 2 of Lungs keeps due 4, because the mapping
  // applies to one chapter.
  ProgressList cards;
  Add(cards, "Heart", "1", 2, 10, 1);
  Add(cards, "Heart", "2", 2, 10, 2);
  Add(cards, "Heart", "3", 2, 10, 3);
  Add(cards, "Lungs", "2", 2, 10, 4);
  EXPECT_TRUE(ProgressStore::RemapCards(cards, Chapter("Heart"), {{"1", "1"}, {"3", "2"}}));
  EXPECT_EQ(Entries(cards), (std::vector<std::tuple<std::string, std::string, std::int32_t, std::int64_t, std::int64_t>>{
                                {Chapter("Heart"), "1", 2, 10, 1},
                                {Chapter("Heart"), "2", 2, 10, 3},
                                {Chapter("Lungs"), "2", 2, 10, 4}}));
}

TEST_F(ProgressStoreTest, ASecondCopyStudiesWithoutRecording) {
  ProgressList list;
  Add(list, "Heart", "1", 2, 10, 100);
  store.SaveProgress(list);
  list.Clear();
  // The list was cleared, so the entry it now holds was read from the file. Opening also takes the
  // hold on the chapter, which this store keeps until CloseChapter below.
  ASSERT_TRUE(store.OpenChapter(Chapter("Heart"), list));
  EXPECT_EQ(list.Size(), 1u);

  // The other copy (a lock held elsewhere conflicts even in this process).
  ProgressStore second(folder.path().string() + "/users/", "ann");
  ProgressList secondList;
  env.ui.ExpectMessage("is held by another copy of the program");
  // The second store still loads the entries, so the user can study, but it doesn't get the hold
  // and Recording stays false for it.
  second.OpenChapter(Chapter("Heart"), secondList);
  EXPECT_EQ(secondList.Size(), 1u);
  EXPECT_FALSE(second.Recording(Chapter("Heart")));
  // Makes the second list differ from the file, so that a write by this store would show in the
  // comparison that follows.
  secondList.Find(Chapter("Heart"), "1", 2)->interval = 999;
  const std::string before = ReadFile(UserFile("Heart.usr"));
  EXPECT_TRUE(second.SaveProgress(secondList).savedChapters.empty());
  // Reviews follow the same rule as progress: without the hold no line is written, and the log
  // file isn't even created.
  second.RecordReview(Chapter("Heart"), ReviewLine{});
  EXPECT_EQ(ReadFile(UserFile("Heart.usr")), before);
  EXPECT_FALSE(fs::exists(UserFile("reviews.log")));

  // The first copy still records; once it closes the chapter the file is free.
  list.Find(Chapter("Heart"), "1", 2)->interval = 80;
  EXPECT_EQ(store.SaveProgress(list).savedChapters.size(), 1u);
  EXPECT_TRUE(store.CloseChapter(Chapter("Heart"), list));
  ProgressStore third(folder.path().string() + "/users/", "ann");
  ProgressList thirdList;
  // Opened after the first store closed the chapter, so this store gets the hold. It reads the 80
  // the first copy saved, not the 999 that stayed in the second copy's memory.
  third.OpenChapter(Chapter("Heart"), thirdList);
  EXPECT_TRUE(third.Recording(Chapter("Heart")));
  EXPECT_EQ(thirdList.Find(Chapter("Heart"), "1", 2)->interval, 80);
}

}  // namespace
}  // namespace lantern
