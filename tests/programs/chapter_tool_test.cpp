// lantern-tool chapter: the built program on the example chapter of the build
// and on damaged chapters.
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern {
namespace {

using testing::ReadFile;
using testing::WriteFile;

const std::string kExampleText = LANTERN_SOURCE_DIR "/resources/example/Example_Chapter.txt";
const std::string kExampleChapter = LANTERN_BINARY_DIR "/resources/example/Example_Chapter.tkb";

// The build puts the checksums of its own store into the picture records
// (resources/pack_chapter.cmake); apart from them the packed text is the source.
std::string WithoutChecksums(std::string text) {
  // "<cksm>" is six characters long, so only what stands between the tags is erased:
  // "<cksm>123</cksm>" becomes "<cksm></cksm>". The tags stay, so the search must go on from at +
  // 1, or it would find the same tag for ever. A tag that is never closed is left as it is.
  for (std::size_t at = text.find("<cksm>"); at != std::string::npos; at = text.find("<cksm>", at + 1)) {
    const std::size_t end = text.find("</cksm>", at);
    if (end != std::string::npos) text.erase(at + 6, end - at - 6);
  }
  return text;
}

class ChapterToolTest : public testing::ToolTest {
 protected:
  // The word goes ahead of what a test gives to Run, so "check x" here is "lantern-tool chapter
  // check x".
  ChapterToolTest() : ToolTest("chapter ") {}
};

TEST_F(ChapterToolTest, ExampleChapterChecksAndUnpacksToItsText) {
  ASSERT_EQ(Run("check '" + kExampleChapter + "'"), 0) << out << err;
  EXPECT_NE(out.find("6 cards"), std::string::npos) << out;
  EXPECT_NE(out.find("1\tThe Solar System What orbits the Sun?\t5 elements\n"), std::string::npos) << out;
  EXPECT_NE(out.find("no problems"), std::string::npos) << out;

  ASSERT_EQ(Run("dump '" + kExampleChapter + "'"), 0) << err;
  // Kept as a copy because the next Run replaces out.
  const std::string dumped = out;
  EXPECT_EQ(WithoutChecksums(dumped), WithoutChecksums(ReadFile(kExampleText)));
  ASSERT_EQ(Run("unpack '" + kExampleChapter + "' plain.txt"), 0) << err;
  // Both texts come from the same packed chapter, checksums included, so here they must agree byte
  // for byte.
  EXPECT_EQ(ReadFile(folder.File("plain.txt")), dumped);
}

TEST_F(ChapterToolTest, PackRefusesATextThatWouldNotOpen) {
  WriteFile(folder.File("plain.txt"), ReadFile(kExampleText));
  // The same text packs under the name Example_Chapter below, so it is the file name alone that is
  // refused here. The refusal must also leave no file behind.
  EXPECT_EQ(Run("pack plain.txt Renamed.tkb"), 1);
  EXPECT_NE(err.find("Renamed"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("Renamed.tkb")));

  ASSERT_EQ(Run("pack --kind 3 plain.txt Example_Chapter.TKB"), 0) << err;
  ASSERT_EQ(Run("check Example_Chapter.TKB"), 0) << out << err;
  EXPECT_NE(out.find("chapter key 3"), std::string::npos) << out;

  EXPECT_EQ(Run("pack not-there.txt Example_Chapter.tkb"), 1);
  // A kind that is not accepted is a fault of the command line and gives 2; the missing text file
  // above is failed work and gives 1.
  EXPECT_EQ(Run("pack --kind 6 plain.txt Example_Chapter.tkb"), 2);

  // A chapter made read-only is not replaced.
  ASSERT_EQ(Run("pack plain.txt Example_Chapter.tkb"), 0) << err;
  const std::string packed = ReadFile(folder.File("Example_Chapter.tkb"));
  std::filesystem::permissions(folder.File("Example_Chapter.tkb"), std::filesystem::perms::owner_read);
  // The file's mode alone would not stop root, nor a rename over the file in a writable folder, so
  // the test expects the tool itself to refuse.
  EXPECT_EQ(Run("pack --kind 3 plain.txt Example_Chapter.tkb"), 1);
  EXPECT_NE(err.find("lantern-tool: 'Example_Chapter.tkb' is read-only; it was not replaced"), std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(folder.File("Example_Chapter.tkb")), packed);
}

TEST_F(ChapterToolTest, CheckListsEveryProblem) {
  const std::string textbox = "\r\n\t<ON>0\r\n\t\t<#><T>q</T><FW>t</FW>\r\n\t</ON>";
  const std::string detached = "\r\n\t<ON>1<OT>circle</OT><OLx>1</OLx><OLy>1</OLy>\r\n\t\t<#><PW>1</PW><PR>7</PR>\r\n\t</ON>";
  // Both cards carry the number 1, so the second is read as 2. In the first card the text box is
  // element 0 and the circle element 1, which is how the message below names it.
  WriteFile(folder.File("Bad.tkb"), "<TMFM>1</TMFM>\r\n<CHN>Bad</CHN>\r\n<ERF>f</ERF><VersionStyle>2</VersionStyle>"
                                    "<CN>1\r\n" + textbox + detached + "\r\n</CN><CN>1\r\n" + textbox + "\r\n</CN>");
  EXPECT_EQ(Run("check Bad.tkb"), 1);
  EXPECT_NE(out.find("unencoded text"), std::string::npos) << out;
  EXPECT_NE(out.find("problem: a card numbered '1' has no valid number of its own (read as 2)"), std::string::npos)
      << out;
  EXPECT_NE(out.find("problem: card 1, element 1 (circle): not attached"), std::string::npos) << out;
  // The line break in front keeps a count such as "12 problems" from matching.
  EXPECT_NE(out.find("\n2 problems\n"), std::string::npos) << out;

  // Cut off: not decodable, and said so.
  WriteFile(folder.File("Cut.tkb"), ReadFile(kExampleChapter).substr(0, 1000));
  EXPECT_EQ(Run("dump Cut.tkb"), 1);
  EXPECT_NE(err.find("cannot decode"), std::string::npos) << err;
  EXPECT_EQ(Run("check Cut.tkb"), 1);
  EXPECT_EQ(Run("check Missing.tkb"), 1);
  EXPECT_EQ(Run("frobnicate Bad.tkb"), 2);
}

}  // namespace
}  // namespace lantern

#endif  // LANTERN_TOOL
