/*
 * Checks a lock that is taken on construction and let go on destruction, by way of a hidden
 * companion file beside the protected one. A second holder waits up to its given time, then
 * reports failure through Held and error. Contention is tried within one process, across a fork
 * and through a symbolic link.
 */
#include "platform/file_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "test_support.h"

namespace lantern {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

TEST(FileLockTest, CompanionFileIsHiddenBesideTheFile) {
  EXPECT_EQ(FileLock::LockPathFor("/a/b/Chapter.tkc"), "/a/b/.Chapter.tkc.lock");
  EXPECT_EQ(FileLock::LockPathFor("Chapter.tkc"), ".Chapter.tkc.lock");
}

TEST(FileLockTest, SecondHolderWaitsThenFailsUntilTheFirstLetsGo) {
  TempFolder folder;
  const std::string path = folder.File("store.tko");
  {
    FileLock first(path);
    ASSERT_TRUE(first.Held()) << first.error();
    // Both holders live in one process, so the lock must belong to the object and not to the
    // process.
    FileLock second(path, 30ms);
    EXPECT_FALSE(second.Held());
    EXPECT_NE(second.error().find("being changed by another program"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(FileLock::LockPathFor(path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // With no time to wait, this succeeds only because the end of the block released the first lock.
  FileLock again(path, 0ms);
  EXPECT_TRUE(again.Held()) << again.error();
}

TEST(FileLockTest, ALockHeldByAnotherProcessIsReleasedWhenItDies) {
  TempFolder folder;
  const std::string path = folder.File("settings.ini");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock held(path);
    char byte = held.Held() ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // Blocks until the child has tried for the lock, so the parent cannot get there first.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_FALSE(FileLock(path, 20ms).Held());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructor, so the lock can only have been freed by the end of the process.
  EXPECT_TRUE(FileLock(path, 1000ms).Held());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileLockTest, ACompanionThatIsNotARegularFileIsRefused) {
  TempFolder folder;
  const std::string path = folder.File("chapter.tkc");
  ASSERT_EQ(::mkfifo(FileLock::LockPathFor(path).c_str(), 0600), 0);
  FileLock lock(path, 0ms);
  EXPECT_FALSE(lock.Held());
}

TEST(FileLockTest, APathThroughALinkTakesTheLockOfTheFileItNames) {
  TempFolder folder;
  const std::string path = folder.File("chapter.tkb");
  testing::WriteFile(path, "chapter");
  std::filesystem::create_directory(folder.path() / "links");
  const std::string link = folder.File("links/chapter.tkb");
  ASSERT_EQ(::symlink("../chapter.tkb", link.c_str()), 0);
  FileLock byLink(link);
  ASSERT_TRUE(byLink.Held()) << byLink.error();
  EXPECT_FALSE(FileLock(path, 20ms).Held());
  // The companion stands beside the real file, so both names meet at one lock.
  EXPECT_FALSE(std::filesystem::exists(FileLock::LockPathFor(link)));
}

}  // namespace
}  // namespace lantern
