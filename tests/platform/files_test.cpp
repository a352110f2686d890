// Files: whole-file saves replace a file only when every step reached the
// disk, write through symbolic links, keep the file's mode, and clear away
// the temporary files of writers that died; no reader or writer waits on a
// path that is not a regular file.
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include "document/chapter.h"
#include "crypto/key_material.h"
#include "platform/fake/faulty_files.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;

// The limit of 1 << 22 is 4,194,304 bytes, well above any file written here. A failed read turns
// into "<missing>", which then shows up in the comparison instead of ending the test.
std::string Read(const std::string& path) { return RealFiles().ReadAll(path, 1 << 22).value_or("<missing>"); }

// Uses lstat so that a symbolic link reports its own type and not that of its target. A path that
// is not there gives 0, which matches no file type.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Folder entries come in no fixed order, hence a set. Hidden names are included, so a forgotten
// temporary makes a comparison fail.
std::set<std::string> Names(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs `call` in a child process that the alarm ends after five seconds: the
// call's result, or no value when it never came back.
std::optional<bool> InChild(const std::function<bool()>& call) {
  pid_t child = ::fork();
  // Leaves with _exit so that the child does not run the parent's exit handlers or flush its
  // buffered output a second time. True travels as exit status 0, false as 1.
  if (child == 0) {
    ::alarm(5);
    ::_exit(call() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by the alarm did not exit by itself and falls through to no value, which keeps
  // "waited" apart from "returned false".
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
  return std::nullopt;
}

TEST(FilesTest, WriteAtomicReplacesContentKeepsModeAndLeavesNoTemporary) {
  TempFolder folder;
  std::string path = folder.File("chapter.tkb");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "old"));
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);  // a new file is private
  // 0640 differs from the 0600 of a new file, so the mode seen after the second write can only
  // have been carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "new content"));
  EXPECT_EQ(Read(path), "new content");
  EXPECT_EQ(ModeOf(path) & 07777, 0640u);
  EXPECT_EQ(Names(folder), std::set<std::string>{"chapter.tkb"});
}

TEST(FilesTest, FailedWritesLeaveTheOldFileWhole) {
  TempFolder folder;
  std::string path = folder.File("data.tkf");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "0123456789"));
  // The number tells which of the coming writes fails. One failure uses it up, so it is set again
  // before Append and WriteAt, and the last two writes go through.
  FaultyFiles faulty(1);
  EXPECT_FALSE(faulty.WriteAtomic(path, "lost"));
  faulty.FailOnWrite(1);
  EXPECT_FALSE(faulty.Append(path, "lost"));
  faulty.FailOnWrite(1);
  EXPECT_FALSE(faulty.WriteAt(path, 2, "lost"));
  EXPECT_EQ(Read(path), "0123456789");
  // "0123456789" grows to "0123456789AB", then "xy" replaces its first two bytes: "xy23456789AB".
  EXPECT_TRUE(faulty.Append(path, "AB"));
  EXPECT_TRUE(faulty.WriteAt(path, 0, "xy"));
  EXPECT_EQ(Read(path), "xy23456789AB");
}

// A disk that fills up, or fails to flush, part-way through a real write:
// the write reports failure and the old bytes are all there, with no
// temporary file left.
TEST(FilesTest, ADiskThatFailsPartWayLeavesTheOldFile) {
  const std::string old(200000, 'o');
  const std::string fresh(300000, 'n');  // several pieces
  struct Case {
    const char* name;
    DiskStep step;
    // Counts occurrences of the step: with Write and 2, one piece is already in the file when the
    // disk fails, so there is something to undo.
    int nth;
    std::function<bool(const std::string&)> write;
  };
  // The overwrite at 1000 would end at byte 301000, past the old end at 200000. Undoing it has to
  // bring back the overwritten bytes and also the old length.
  const std::vector<Case> cases = {
      {"atomic, full after a piece", DiskStep::Write, 2, [&](auto& p) { return RealFiles().WriteAtomic(p, fresh); }},
      {"atomic, flush fails", DiskStep::FileSync, 1, [&](auto& p) { return RealFiles().WriteAtomic(p, fresh); }},
      {"atomic, rename fails", DiskStep::Rename, 1, [&](auto& p) { return RealFiles().WriteAtomic(p, fresh); }},
      {"write over old bytes", DiskStep::Write, 2, [&](auto& p) { return RealFiles().WriteAt(p, 1000, fresh); }},
      {"write, flush fails", DiskStep::FileSync, 1, [&](auto& p) { return RealFiles().WriteAt(p, 0, fresh); }},
      {"append", DiskStep::Write, 3, [&](auto& p) { return RealFiles().Append(p, fresh); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.File("store.tkf");
    ASSERT_TRUE(RealFiles().WriteAtomic(path, old));
    // Armed after the old content is in place, so the steps of that first write are not counted.
    DiskFaults faults(c.step, c.nth);
    EXPECT_FALSE(c.write(path));
    // Proves that the planned fault was met; otherwise a write that failed for some other reason
    // would pass the test.
    EXPECT_EQ(faults.Failed(), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print 200,000 characters.
    EXPECT_TRUE(Read(path) == old) << "the old bytes were not kept";
    EXPECT_EQ(Names(folder), std::set<std::string>{"store.tkf"});
  }
}

TEST(FilesTest, AWriteWhoseFolderIsNotFlushedIsNotReportedAsDone) {
  TempFolder folder;
  const std::string path = folder.File("chapter.tkb");
  const std::string created = folder.File("created.tkf");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "old"));
  // The two writes change a folder in different ways: one renames over an existing name, the other
  // creates a new one. Until the folder itself is flushed, either change can be lost in a power
  // cut although the file's bytes are on the disk.
  for (const auto& write : std::vector<std::function<bool()>>{[&] { return RealFiles().WriteAtomic(path, "new"); },
                                                              [&] { return RealFiles().Append(created, "new"); }}) {
    DiskFaults faults(DiskStep::FolderSync);
    EXPECT_FALSE(write());
    EXPECT_EQ(faults.Failed(), 1);
  }
  // The created file is taken away again; the rename cannot be undone.
  EXPECT_FALSE(std::filesystem::exists(created));
}

TEST(FilesTest, WriteAtomicWritesThroughSymbolicLinks) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "real");
  const std::string target = folder.File("real/chapter.tkb");
  ASSERT_TRUE(RealFiles().WriteAtomic(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  // A relative target counts from the folder of the link, not from the working folder. With the
  // next line this makes a chain: link.tkb leads to middle.tkb, which leads to real/chapter.tkb.
  ASSERT_EQ(::symlink("real/chapter.tkb", folder.File("middle.tkb").c_str()), 0);
  ASSERT_EQ(::symlink(folder.File("middle.tkb").c_str(), folder.File("link.tkb").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.tkb", folder.File("dangling.tkb").c_str()), 0);
  ASSERT_EQ(::symlink("loop.tkb", folder.File("loop.tkb").c_str()), 0);

  ASSERT_TRUE(RealFiles().WriteAtomic(folder.File("link.tkb"), "new"));
  // A rename onto the link's own name would have put a regular file in its place and left the
  // target old, so both links and the target are checked.
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.File("link.tkb"))));
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.File("middle.tkb"))));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(ModeOf(target) & 07777, 0644u);
  EXPECT_TRUE(RealFiles().Append(folder.File("link.tkb"), "+"));
  EXPECT_EQ(Read(target), "new+");

  // The target is missing but its folder exists, so the file is created where the link points.
  ASSERT_TRUE(RealFiles().WriteAtomic(folder.File("dangling.tkb"), "made"));
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.File("dangling.tkb"))));
  EXPECT_EQ(Read(folder.File("real/new.tkb")), "made");

  // The link names itself and can never reach a file, so the write must give up and not follow it
  // forever.
  EXPECT_FALSE(RealFiles().WriteAtomic(folder.File("loop.tkb"), "x"));
  EXPECT_EQ(Names(folder), (std::set<std::string>{"real", "middle.tkb", "link.tkb", "dangling.tkb", "loop.tkb"}));
}

TEST(FilesTest, TheTemporaryIsPrivateWhileItIsWritten) {
  TempFolder folder;
  const std::string path = folder.File("page.html");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  std::string temporary;
  mode_t modeWhileWritten = 0;
  // With 0 no write is made to fail; the object serves only to note the file's name and mode at
  // each write step.
  DiskFaults watch(DiskStep::Write, 0, [&](DiskStep step, const std::string& file) {
    if (step != DiskStep::Write) return;
    temporary = file;
    modeWhileWritten = ModeOf(file) & 07777;
  });
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "secret"));
  const std::string name = std::filesystem::path(temporary).filename().string();
  EXPECT_EQ(name.rfind(".page.html.tmp-", 0), 0u) << name;
  // Six characters follow the fixed part; the clean-up test below relies on that exact length.
  EXPECT_EQ(name.size(), std::string(".page.html.tmp-XXXXXX").size());
  // The page itself is 0644, so this shows that the temporary does not get the wider mode while
  // bytes are still going into it.
  EXPECT_EQ(modeWhileWritten, 0600u);
  EXPECT_EQ(ModeOf(path) & 07777, 0644u);
}

// A writer killed between writing its temporary file and the rename leaves
// the temporary behind; the next write of the file removes it, and only
// temporaries of that file that no live writer holds.
TEST(FilesTest, TemporariesLeftByDeadWritersGoAtTheNextWrite) {
  TempFolder folder;
  const std::string path = folder.File("chapter.tkb");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "old"));
  pid_t child = ::fork();
  if (child == 0) {
    // The callback runs before the rename takes place, and SIGKILL cannot be caught, so nothing in
    // the child can tidy up.
    DiskFaults crash(DiskStep::Rename, 1, [](DiskStep step, const std::string&) {
      if (step == DiskStep::Rename) ::kill(::getpid(), SIGKILL);
    });
    RealFiles().WriteAtomic(path, std::string(5000, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A normal exit would mean that the rename step was never reached and that no temporary was left
  // to test with.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string left;
  for (const std::string& name : Names(folder)) {
    if (name != "chapter.tkb") left = name;
  }
  ASSERT_EQ(left.rfind(".chapter.tkb.tmp-", 0), 0u) << left;
  EXPECT_EQ(ModeOf(folder.File(left)) & 07777, 0600u);
  // All 5000 bytes are there: the child died after writing and before the rename.
  EXPECT_EQ(Read(folder.File(left)).size(), 5000u);

  // Beside it: a temporary that a live writer holds, and files of other names.
  const std::string held = folder.File(".chapter.tkb.tmp-Live01");
  testing::WriteFile(held, "in use");
  int heldFd = ::open(held.c_str(), O_RDWR);
  // Zeroed start and length make the lock cover the whole file. An F_OFD_SETLK lock belongs to the
  // open descriptor, so it conflicts with other opens even in this same process and lasts until
  // heldFd is closed.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(heldFd, F_OFD_SETLK, &lock), 0);
  // Each name misses the pattern in one way: another file's name, no leading dot, five characters
  // at the end, seven at the end, or the lock's companion. A looser match would delete one of
  // them.
  const std::set<std::string> others = {".other.tkb.tmp-abc123", "chapter.tkb.tmp-abc123", ".chapter.tkb.tmp-abc12",
                                        ".chapter.tkb.tmp-abc1234", ".chapter.tkb.lock"};
  for (const std::string& name : others) testing::WriteFile(folder.File(name), "keep");

  struct Writer {
    const char* name;
    std::function<bool()> write;
  };
  for (const Writer& writer : std::vector<Writer>{{"atomic", [&] { return RealFiles().WriteAtomic(path, "new"); }},
                                                  {"append", [&] { return RealFiles().Append(path, "+"); }}}) {
    SCOPED_TRACE(writer.name);
    // Made anew for each writer, so that Append has to clear a leftover itself and does not profit
    // from the pass before. The first pass also has to remove the one from the killed child.
    testing::WriteFile(folder.File(".chapter.tkb.tmp-Stale1"), "stale");
    ASSERT_TRUE(writer.write());
    std::set<std::string> expected = others;
    expected.insert({"chapter.tkb", ".chapter.tkb.tmp-Live01"});
    EXPECT_EQ(Names(folder), expected);
  }
  // The writers run in the order of the list: "new" replaces the content, then "+" is added.
  EXPECT_EQ(Read(path), "new+");
  ::close(heldFd);
  // The lock went with the descriptor, so the file spared twice above now counts as left behind.
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "again"));
  EXPECT_FALSE(std::filesystem::exists(held));
}

TEST(FilesTest, ReadAllRefusesMissingFoldersAndOversizedFiles) {
  TempFolder folder;
  std::string path = folder.File("big");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, std::string(100, 'x')));
  // The limit is inclusive: 100 bytes pass a limit of 100 and are refused at 99.
  EXPECT_TRUE(RealFiles().ReadAll(path, 100).has_value());
  EXPECT_FALSE(RealFiles().ReadAll(path, 99).has_value());
  EXPECT_FALSE(RealFiles().ReadAll(folder.File("absent"), 100).has_value());
  EXPECT_FALSE(RealFiles().ReadAll(folder.path().string(), 100).has_value());
  // Missing parent folders are not created on the way.
  EXPECT_FALSE(RealFiles().WriteAtomic(folder.File("no/such/folder"), "x"));
  EXPECT_FALSE(RealFiles().Size(folder.File("absent")).has_value());
  EXPECT_EQ(RealFiles().Size(path), std::optional<std::uint64_t>(100));
  // Gives the reason as the end of a sentence, and an empty string when the file can be read.
  EXPECT_EQ(ReadProblem(folder.File("absent")), "it does not exist");
  EXPECT_EQ(ReadProblem(folder.path().string()), "it is a folder");
  EXPECT_EQ(ReadProblem(path), "");
}

// A FIFO given as a chapter, a key file or any file to read or write is
// refused at once: nothing waits for a writer or a reader that never comes.
TEST(FilesTest, AFifoIsRefusedWithoutWaiting) {
  testing::TestEnvironment env;
  env.ui.onUnexpected = nullptr;  // the messages are shown in the child
  TempFolder folder;
  const std::string fifo = folder.File("named.tkb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::function<bool()> refused;
  };
  // Each entry answers true when the FIFO was refused. WriteAtomic must also leave it a FIFO,
  // since a rename would have put a regular file in its place.
  const std::vector<Case> cases = {
      {"ReadAll", [&] { return !RealFiles().ReadAll(fifo, 100); }},
      {"ReadAt", [&] { return !RealFiles().ReadAt(fifo, 0, 100); }},
      {"Append", [&] { return !RealFiles().Append(fifo, "x"); }},
      {"WriteAt", [&] { return !RealFiles().WriteAt(fifo, 0, "x"); }},
      {"WriteAtomic", [&] { return !RealFiles().WriteAtomic(fifo, "x") && S_ISFIFO(ModeOf(fifo)); }},
      {"chapter open", [&] { return !Chapter().Open(fifo, true); }},
      {"key file",
       [&] {
         std::string error;
         return !UseKeyMaterialFile(fifo, error) && error.find("it is not a regular file") != std::string::npos;
       }},
  };
  // One child for each call, because opening a FIFO can block until the other end is opened, and
  // that would hang the whole run.
  for (const Case& c : cases) {
    EXPECT_EQ(InChild(c.refused), std::optional<bool>(true)) << c.name << " (no value: it waited)";
  }
  EXPECT_EQ(ReadProblem(fifo), "it is not a regular file");
}

}  // namespace
}  // namespace lantern
