#include "platform/fake/faulty_files.h"
#include "test_support.h"

#include <sys/stat.h>

namespace lantern {
namespace {

std::string Read(const std::string& path) { return RealFiles().ReadAll(path, 1 << 20).value_or("<missing>"); }

TEST(FilesTest, WriteAtomicReplacesContentKeepsModeAndLeavesNoTemporary) {
  testing::TempFolder folder;
  std::string path = folder.File("chapter.tkb");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "new content"));
  EXPECT_EQ(Read(path), "new content");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(FilesTest, FailedWritesLeaveTheOldFileWhole) {
  testing::TempFolder folder;
  std::string path = folder.File("data.tkf");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, "0123456789"));
  FaultyFiles faulty(1);
  EXPECT_FALSE(faulty.WriteAtomic(path, "lost"));
  faulty.FailOnWrite(1);
  EXPECT_FALSE(faulty.Append(path, "lost"));
  faulty.FailOnWrite(1);
  EXPECT_FALSE(faulty.WriteAt(path, 2, "lost"));
  EXPECT_EQ(Read(path), "0123456789");
  EXPECT_TRUE(faulty.Append(path, "AB"));
  EXPECT_TRUE(faulty.WriteAt(path, 0, "xy"));
  EXPECT_EQ(Read(path), "xy23456789AB");
}

TEST(FilesTest, ReadAllRefusesMissingFoldersAndOversizedFiles) {
  testing::TempFolder folder;
  std::string path = folder.File("big");
  ASSERT_TRUE(RealFiles().WriteAtomic(path, std::string(100, 'x')));
  EXPECT_TRUE(RealFiles().ReadAll(path, 100).has_value());
  EXPECT_FALSE(RealFiles().ReadAll(path, 99).has_value());
  EXPECT_FALSE(RealFiles().ReadAll(folder.File("absent"), 100).has_value());
  EXPECT_FALSE(RealFiles().ReadAll(folder.path().string(), 100).has_value());
  EXPECT_FALSE(RealFiles().WriteAtomic(folder.File("no/such/folder"), "x"));
  EXPECT_FALSE(RealFiles().Size(folder.File("absent")).has_value());
  EXPECT_EQ(RealFiles().Size(path), std::optional<std::uint64_t>(100));
}

}  // namespace
}  // namespace lantern
