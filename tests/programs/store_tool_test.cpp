// lantern-tool store: the built program on a real chapter store.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class StoreToolTest : public testing::ToolTest {
 protected:
  StoreToolTest() : ToolTest("store ") {}
};

TEST_F(StoreToolTest, AddListExtractDeleteCheck) {
  std::string leaf(5000, '\0');
  for (std::size_t i = 0; i < leaf.size(); ++i) leaf[i] = static_cast<char>(i * 7 + i / 13);
  WriteFile(folder.File("leaf.PNG"), leaf);
  WriteFile(folder.File("song.mp3"), "la la la");

  ASSERT_EQ(Run("add Botany.tkb leaf.PNG"), 0) << err;
  std::istringstream first(out);
  std::string number, checksum;
  first >> number >> checksum;
  EXPECT_EQ(number, "0");
  ASSERT_EQ(Run("add Botany.tkb song.mp3"), 0) << err;
  EXPECT_EQ(out.rfind("1 ", 0), 0u) << out;

  ASSERT_EQ(Run("list Botany.tkb"), 0) << err;
  EXPECT_EQ(out.rfind("0 " + checksum + " .png ", 0), 0u) << out;
  EXPECT_NE(out.find("\n1 "), std::string::npos) << out;
  EXPECT_NE(out.find(" .mp3 "), std::string::npos) << out;

  ASSERT_EQ(Run("extract Botany.tkb 0 copy.png"), 0) << err;
  EXPECT_EQ(ReadFile(folder.File("copy.png")), leaf);
  ASSERT_EQ(Run("check Botany.tkb"), 0) << err;
  EXPECT_EQ(out.rfind("2 objects", 0), 0u) << out;

  ASSERT_EQ(Run("delete Botany.tkb 0"), 0) << err;
  ASSERT_EQ(Run("extract Botany.tkb 1 -"), 0) << err;
  EXPECT_EQ(out, "la la la");
  EXPECT_EQ(Run("extract Botany.tkb 0 -"), 1);
  EXPECT_NE(err.find("no object 0"), std::string::npos) << err;

  ASSERT_EQ(Run("delete Botany.tkb 1"), 0) << err;
  EXPECT_NE(err.find("Last AudioVisual File Deleted"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("Botany.tkf")));
  EXPECT_EQ(Run("list Botany.tkb"), 1);
}

// The example chapter's picture: its store is sound, holds the picture, and
// the record on the card names it with the checksum the store computed.
TEST_F(StoreToolTest, ExampleChapterStoreHoldsThePictureItsCardNames) {
  const std::string chapter = LANTERN_BINARY_DIR "/resources/example/Example_Chapter.tkb";
  ASSERT_EQ(Run("check '" + chapter + "'"), 0) << out << err;
  EXPECT_EQ(out.rfind("1 objects", 0), 0u) << out;
  ASSERT_EQ(Run("list '" + chapter + "'"), 0) << err;
  std::istringstream listed(out);
  std::string number, checksum, extension;
  listed >> number >> checksum >> extension;
  ASSERT_EQ(Run("extract '" + chapter + "' " + number + " picture"), 0) << err;
  EXPECT_EQ(ReadFile(folder.File("picture")), ReadFile(LANTERN_SOURCE_DIR "/resources/example/Jupiter.png"));

  const std::string dump = "'" LANTERN_TOOL "' chapter dump '" + chapter + "' >'" + folder.File("text") + "'";
  ASSERT_EQ(std::system(dump.c_str()), 0);
  EXPECT_NE(ReadFile(folder.File("text")).find("<EX>" + extension + "</EX><PCH>Example_Chapter</PCH><FON>" + number +
                                               "</FON><cksm>" + checksum + "</cksm>"),
            std::string::npos);
}

TEST_F(StoreToolTest, CheckFindsDamage) {
  WriteFile(folder.File("a.gif"), std::string(3000, 'a') + "bcdefgh");
  ASSERT_EQ(Run("add Botany.tkb a.gif"), 0) << err;
  ASSERT_EQ(Run("add Botany.tkb a.gif"), 0) << err;
  std::string store = ReadFile(folder.File("Botany.tkf"));
  store[store.size() - 3] = static_cast<char>(store[store.size() - 3] ^ 1);
  WriteFile(folder.File("Botany.tkf"), store);
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("object 1: checksum"), std::string::npos) << err;

  WriteFile(folder.File("Botany.tkf"), store.substr(0, store.size() - 10));
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("object 1: bytes"), std::string::npos) << err;

  store[8] = static_cast<char>(store[8] ^ 0x40);
  WriteFile(folder.File("Botany.tkf"), store);
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("Unable to access the Images/Sounds file"), std::string::npos) << err;

  EXPECT_EQ(Run("check Zoology.tkb"), 1);
  EXPECT_NE(err.find("no store"), std::string::npos) << err;
  EXPECT_EQ(Run("frobnicate Botany.tkb"), 1);
  EXPECT_EQ(Run("add Botany.tkb noextension"), 1);
}

}  // namespace
}  // namespace lantern

#endif
