// The folder browsing behind the choosers, on real temporary folders.
#include "platform/file_chooser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh tree with an example of everything the listing must sort, filter or
// leave out.
class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.path().string();
    fs::create_directories(root + "/home/Chapters");
    fs::create_directories(root + "/home/archive");
    fs::create_directories(root + "/home/.cache");
    // The names differ in the case of the first letter and of the extension, so that sorting and
    // filtering by exact bytes would both fail the listing test.
    testing::WriteFile(root + "/home/botany.TKB", "12345");
    testing::WriteFile(root + "/home/Anatomy.tkb", "");
    testing::WriteFile(root + "/home/notes.txt", "notes");
    testing::WriteFile(root + "/home/.hidden.tkb", "");
    fs::create_symlink(root + "/home/Chapters", root + "/home/linked");
    // The link's name passes the ".tkb" filter and its target is a plain file, so only the rule
    // against links can keep it out of a listing.
    fs::create_symlink(root + "/home/notes.txt", root + "/home/linked.tkb");
  }

  FileChooser Chooser(ChooserMode mode) const {
    // The tests pass an index into these filters: 0 keeps the ".tkb" names, 1 keeps all names.
    return FileChooser(mode, {{"Chapters", {".tkb"}}, {"All files", {"*"}}}, root + "/home", root);
  }

  static std::vector<std::string> Names(const ChooserResult& result) {
    std::vector<std::string> names;
    // A refused listing gives the same empty vector as an empty folder, so a test that must tell
    // them apart looks at listing itself.
    if (result.listing) {
      for (const ChooserEntry& entry : result.listing->entries) names.push_back(entry.name);
    }
    return names;
  }

  testing::TempFolder temp;
  std::string root;
};

TEST_F(FileChooserTest, ListsFoldersFirstSortedFilteredWithoutLinksOrHiddenFiles) {
  FileChooser chooser = Chooser(ChooserMode::Open);
  // "~" leads to the home folder whatever folder is current; the current folder matters for
  // relative and empty paths.
  ChooserResult chapters = chooser.List(root, "~", 0, false);
  ASSERT_TRUE(chapters.listing) << chapters.message;
  EXPECT_EQ(chapters.listing->folder, root + "/home");
  EXPECT_EQ(chapters.listing->parent, root);
  // Case is ignored in the order: by bytes "Chapters" (C is 67) would come before "archive" (a is
  // 97).
  EXPECT_EQ(Names(chapters), (std::vector<std::string>{"archive", "Chapters", "Anatomy.tkb", "botany.TKB"}));
  const ChooserEntry& botany = chapters.listing->entries[3];
  EXPECT_FALSE(botany.folder);
  EXPECT_EQ(botany.size, 5u);
  EXPECT_EQ(botany.modified.size(), 16u);  // "YYYY-MM-DD HH:MM"

  // "home" is taken relative to the current folder. Hidden names now appear, but "linked" and
  // "linked.tkb" stay out even with every filter open.
  EXPECT_EQ(Names(chooser.List(root, "home", 1, true)),
            (std::vector<std::string>{".cache", "archive", "Chapters", ".hidden.tkb", "Anatomy.tkb", "botany.TKB",
                                      "notes.txt"}));
  // An empty path lists the current folder itself, and folder mode drops files although filter 1
  // would let them through.
  EXPECT_EQ(Names(Chooser(ChooserMode::Folder).List(root + "/home", "", 1, false)),
            (std::vector<std::string>{"archive", "Chapters"}));
  // The top folder has no parent, which is told by an empty string and not by "/" again.
  EXPECT_EQ(chooser.List(root, "/", 0, false).listing->parent, "");
}

TEST_F(FileChooserTest, TypedPathsThatCannotBeListedSayWhyAndListNothing) {
  FileChooser chooser = Chooser(ChooserMode::Open);
  struct Case {
    std::string typed;
    std::string message;
  };
  // The ".." row would resolve to an existing folder and is refused all the same.
  // "~/linked/deeper" has its link in the middle, so every part of the path counts, not just the
  // last. The length 13 keeps the NUL and the "/x" after it, which a plain literal would lose.
  const std::vector<Case> cases = {
      {"home/../home", "A path with \"..\" is not followed"},
      {root + "/home/linked", "is a symbolic link, which the chooser does not follow; it leads to \"" + root +
                                  "/home/Chapters\"."},
      {"~/linked/deeper", "symbolic link"},
      {"~/missing", "The folder \"" + root + "/home/missing\" does not exist."},
      {"~/notes.txt", "\"" + root + "/home/notes.txt\" is not a folder."},
      {std::string("~/Chapters\0/x", 13), "A name cannot hold the character NUL."},
  };
  for (const Case& c : cases) {
    ChooserResult result = chooser.List(root, c.typed, 0, false);
    EXPECT_FALSE(result.listing) << c.typed;
    EXPECT_NE(result.message.find(c.message), std::string::npos) << c.typed << ": " << result.message;
  }
}

TEST_F(FileChooserTest, WhatThePersonCannotReadIsNeitherListedNorEntered) {
  // With mode 0 on one file and one folder, shared.tkb is the only entry left to list; mode 0755
  // on the root lets another user enter the tree.
  fs::create_directories(root + "/open/locked");
  testing::WriteFile(root + "/open/secret.tkb", "");
  testing::WriteFile(root + "/open/shared.tkb", "");
  ::chmod((root + "/open/secret.tkb").c_str(), 0);
  ::chmod((root + "/open/locked").c_str(), 0);
  ::chmod(root.c_str(), 0755);
  // The superuser reads everything: the listing is made as nobody.
  const bool asNobody = ::geteuid() == 0;
  // Only the effective id changes, so the process may still return to 0 afterwards.
  if (asNobody) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  // All three results are gathered before the id is restored and checked after it, so no failed
  // check can end the test as nobody.
  FileChooser chooser = Chooser(ChooserMode::Open);
  ChooserResult listed = chooser.List(root, "open", 0, false);
  ChooserResult locked = chooser.List(root, "open/locked", 0, false);
  ChooserPick secret = chooser.Pick(root + "/open", "secret.tkb", 0, false);
  if (asNobody) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  // The locked folder is left out of its parent's listing too, just like the unreadable file.
  EXPECT_EQ(Names(listed), std::vector<std::string>{"shared.tkb"});
  EXPECT_EQ(locked.message, "You have no permission to read the folder \"" + root + "/open/locked\".");
  EXPECT_EQ(secret.message, "\"" + root + "/open/secret.tkb\" cannot be opened: no permission to read it.");
}

// A pick ends in a path when it is accepted, a message when it is refused, or a question in
// confirm when a file would be replaced. Only the first closes the chooser, so path must be empty
// in the other two.
TEST_F(FileChooserTest, PicksAreCheckedBeforeTheChooserCloses) {
  FileChooser open = Chooser(ChooserMode::Open);
  FileChooser save = Chooser(ChooserMode::Save);
  const std::string home = root + "/home";
  struct Case {
    const FileChooser* chooser;
    std::string name;
    int filter;
    bool replace;
    std::optional<std::string> path;
    std::string message;  // part of the message, or of the question
  };
  // Setting replace answers the question for a file, as the two "Anatomy.tkb" rows show, but does
  // not let a folder be replaced. The existence check is made on the name after the extension is
  // added: "Anatomy" collides as "Anatomy.tkb". The length 12 keeps the NUL and the "x" behind it.
  const std::vector<Case> cases = {
      {&open, "botany.TKB", 0, false, home + "/botany.TKB", ""},
      {&open, "gone.tkb", 0, false, std::nullopt, "cannot be opened: it does not exist."},
      {&open, "archive", 0, false, std::nullopt, "cannot be opened: it is a folder."},
      {&open, "linked.tkb", 0, false, std::nullopt, "symbolic link"},
      {&open, "", 0, false, std::nullopt, "Choose a file to open."},
      {&save, "Zoology", 0, false, home + "/Zoology.tkb", ""},        // the filter's extension added
      {&save, "Zoology", 1, false, home + "/Zoology", ""},            // "All files" adds none
      {&save, "Anatomy", 0, false, std::nullopt, "\"Anatomy.tkb\" already exists"},
      {&save, "botany", 0, false, home + "/botany.tkb", ""},  // "botany.TKB" is another file
      {&save, "Anatomy.tkb", 0, false, std::nullopt, "Do you want to replace it?"},
      {&save, "Anatomy.tkb", 0, true, home + "/Anatomy.tkb", ""},
      {&save, "archive", 1, true, std::nullopt, "cannot be replaced: it is a folder."},
      {&save, "sub/x.tkb", 0, false, std::nullopt, "cannot hold \"/\""},
      {&open, std::string("botany.TKB\0x", 12), 0, false, std::nullopt, "cannot hold the character NUL"},
  };
  for (const Case& c : cases) {
    ChooserPick pick = c.chooser->Pick(home, c.name, c.filter, c.replace);
    EXPECT_EQ(pick.path, c.path) << c.name;
    if (!c.message.empty()) {
      // The expected text may stand in either field, depending on the row, so both are searched as
      // one string.
      EXPECT_NE((pick.message + pick.confirm).find(c.message), std::string::npos)
          << c.name << ": " << pick.message << pick.confirm;
    }
  }
  FileChooser folders = Chooser(ChooserMode::Folder);
  // An empty name picks the current folder here, while in open mode it is refused.
  EXPECT_EQ(folders.Pick(home, "", 0, false).path, home);
  EXPECT_EQ(folders.Pick(home, "archive", 0, false).path, home + "/archive");
  // The link leads to a real folder and is still refused.
  EXPECT_FALSE(folders.Pick(home, "linked", 0, false).path);
}

}  // namespace
}  // namespace lantern
