// lantern-tool store: the built program on a real chapter store.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>

#include "document/file_object_store.h"
#include "crypto/scrambler.h"
#include "tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Drives the store commands of the built program on a chapter store in a temporary folder, judging
// them by exit status, printed text and the bytes left on disk. Several tests also open the same
// store in process through FileObjectStore, either to put in objects that the add command would
// not make or to read back what the program wrote. Others alter the store file directly and expect
// the check command to name the damage.
class StoreToolTest : public testing::ToolTest {
 protected:
  // The blank at the end matters: Run joins this prefix and the arguments with nothing between
  // them.
  StoreToolTest() : ToolTest("store ") {}
};

TEST_F(StoreToolTest, AddListExtractDeleteCheck) {
  std::string leaf(5000, '\0');
  // Binary content that starts with a zero byte; the i / 13 term shifts the pattern so that it
  // does not simply repeat every 256 bytes.
  for (std::size_t i = 0; i < leaf.size(); ++i) leaf[i] = static_cast<char>(i * 7 + i / 13);
  // The extension is in capitals here, while the listing below is expected to show it as .png.
  WriteFile(folder.File("leaf.PNG"), leaf);
  WriteFile(folder.File("song.mp3"), "la la la");

  ASSERT_EQ(Run("add Botany.tkb leaf.PNG"), 0) << err;
  // Add prints the object's number and then its checksum; the checksum is kept to compare with the
  // one that list prints.
  std::istringstream first(out);
  std::string number, checksum;
  first >> number >> checksum;
  EXPECT_EQ(number, "0");
  ASSERT_EQ(Run("add Botany.tkb song.mp3"), 0) << err;
  // rfind with position 0 can match at the very start and nowhere else, so this tests for a
  // prefix.
  EXPECT_EQ(out.rfind("1 ", 0), 0u) << out;

  ASSERT_EQ(Run("list Botany.tkb"), 0) << err;
  EXPECT_EQ(out.rfind("0 " + checksum + " .png ", 0), 0u) << out;
  EXPECT_NE(out.find("\n1 "), std::string::npos) << out;
  EXPECT_NE(out.find(" .mp3 "), std::string::npos) << out;

  ASSERT_EQ(Run("extract Botany.tkb 0 copy.png"), 0) << err;
  EXPECT_EQ(ReadFile(folder.File("copy.png")), leaf);
  ASSERT_EQ(Run("check Botany.tkb"), 0) << err;
  EXPECT_EQ(out.rfind("2 objects", 0), 0u) << out;

  // Numbers are not handed on: after object 0 is gone, the song is still object 1 and number 0
  // stays empty.
  ASSERT_EQ(Run("delete Botany.tkb 0"), 0) << err;
  ASSERT_EQ(Run("extract Botany.tkb 1 -"), 0) << err;
  EXPECT_EQ(out, "la la la");
  EXPECT_EQ(Run("extract Botany.tkb 0 -"), 1);
  EXPECT_NE(err.find("no object 0"), std::string::npos) << err;

  // Deleting the last object removes the store file itself. The notice goes to standard error
  // although the command succeeds, and a later list fails because there is no store.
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
  EXPECT_EQ(out.rfind("1 object, ", 0), 0u) << out;
  ASSERT_EQ(Run("list '" + chapter + "'"), 0) << err;
  std::istringstream listed(out);
  std::string number, checksum, extension;
  // Number, checksum and extension are taken from the listing and compared with the card's record
  // further down, so no fixed values need keeping in step with the example.
  listed >> number >> checksum >> extension;
  ASSERT_EQ(Run("extract '" + chapter + "' " + number + " picture"), 0) << err;
  EXPECT_EQ(ReadFile(folder.File("picture")), ReadFile(LANTERN_SOURCE_DIR "/resources/example/Jupiter.png"));

  // This is started directly because Run would put "store" in front of the command. The output
  // path is absolute since there is no change of folder here.
  const std::string dump = "'" LANTERN_TOOL "' chapter dump '" + chapter + "' >'" + folder.File("text") + "'";
  ASSERT_EQ(std::system(dump.c_str()), 0);
  EXPECT_NE(ReadFile(folder.File("text")).find("<EX>" + extension + "</EX><PCH>Example_Chapter</PCH><FON>" + number +
                                               "</FON><cksm>" + checksum + "</cksm>"),
            std::string::npos);
}

TEST_F(StoreToolTest, CheckFindsDamage) {
  WriteFile(folder.File("a.gif"), std::string(3000, 'a') + "bcdefgh");
  // Adding one file twice gives two objects, 0 and 1, with the same content; the damage below must
  // be blamed on the second.
  ASSERT_EQ(Run("add Botany.tkb a.gif"), 0) << err;
  ASSERT_EQ(Run("add Botany.tkb a.gif"), 0) << err;
  std::string store = ReadFile(folder.File("Botany.tkf"));
  // Flips one bit in the third byte from the end. Object 1 was added last and its bytes end the
  // file, so its checksum fails.
  store[store.size() - 3] = static_cast<char>(store[store.size() - 3] ^ 1);
  WriteFile(folder.File("Botany.tkf"), store);
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("object 1: checksum"), std::string::npos) << err;

  // With the last 10 bytes gone, object 1 reaches past the end of the file, which is reported as a
  // fault of its bytes rather than of its checksum.
  WriteFile(folder.File("Botany.tkf"), store.substr(0, store.size() - 10));
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("object 1: bytes"), std::string::npos) << err;

  // The string still has its full length, since substr made a copy. A changed bit this near the
  // start makes the whole store unreadable, so the message names the file and no object.
  store[8] = static_cast<char>(store[8] ^ 0x40);
  WriteFile(folder.File("Botany.tkf"), store);
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("Unable to access the Images/Sounds file"), std::string::npos) << err;

  EXPECT_EQ(Run("check Zoology.tkb"), 1);
  EXPECT_NE(err.find("no store"), std::string::npos) << err;
  EXPECT_EQ(Run("frobnicate Botany.tkb"), 2);
  EXPECT_EQ(Run("add Botany.tkb noextension"), 1);
}

// Check decodes every object and accounts for every byte of the data area.
TEST_F(StoreToolTest, CheckDecodesEveryObjectAndFindsUnnamedBytes) {
  const std::string chapter = folder.File("Botany.tkb");
  FileObjectStore store;
  // The last argument tells whether the bytes are stored as given: false encodes them first, true
  // below puts them in unchanged.
  ASSERT_TRUE(store.AddObject(chapter, 0, ".gif", "a picture", false));
  ASSERT_EQ(Run("check Botany.tkb"), 0) << err;
  // With one object the file is 1004 bytes longer than its data area, so the expected count comes
  // from the file size and not from a fixed encoded length.
  EXPECT_EQ(out, "1 object, " + std::to_string(std::filesystem::file_size(folder.File("Botany.tkf")) - 1004) +
                     " bytes of data: no problems\n");
  // Stored bytes that give their checksum but were never encoded.
  ASSERT_TRUE(store.AddObject(chapter, 1, ".gif", "never encoded, yet its checksum is right", true));
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  EXPECT_NE(err.find("lantern-tool: object 1: its bytes do not decode"), std::string::npos) << err;

  // The delete is given the checksum of the bytes as stored. The clean check afterwards also shows
  // that no gap stays behind in the data area.
  ASSERT_TRUE(store.DeleteObject(chapter, 1, StoreChecksum("never encoded, yet its checksum is right"), ".gif"));
  ASSERT_EQ(Run("check Botany.tkb"), 0) << err;
  const std::string sound = ReadFile(folder.File("Botany.tkf"));
  const std::size_t dataLength = sound.size() - 1004;
  WriteFile(folder.File("Botany.tkf"), sound + "left over");
  EXPECT_EQ(Run("check Botany.tkb"), 1);
  // The nine added bytes start at offset dataLength, and both ends of the reported range are
  // included, hence + 8.
  EXPECT_NE(err.find("bytes " + std::to_string(dataLength) + " to " + std::to_string(dataLength + 8) +
                     " of the data area belong to no object"),
            std::string::npos)
      << err;
}

// A read-only store is not changed; an object too large to store, or a
// number past the highest, is refused with the reason.
TEST_F(StoreToolTest, RefusedChangesSayWhy) {
  WriteFile(folder.File("leaf.png"), "a leaf");
  ASSERT_EQ(Run("add Botany.tkb leaf.png"), 0) << err;
  const std::string before = ReadFile(folder.File("Botany.tkf"));
  std::filesystem::permissions(folder.File("Botany.tkf"), std::filesystem::perms::owner_read);
  EXPECT_EQ(Run("delete Botany.tkb 0"), 1);
  EXPECT_EQ(err, "lantern-tool: object 0 was not deleted: The Images/Sounds file (" + folder.File("Botany.tkf") +
                     ") is read-only: it is left as it is\n");
  EXPECT_EQ(ReadFile(folder.File("Botany.tkf")), before);
  // Write permission has to come back before the additions below, or they would be refused for
  // this reason instead of their own.
  std::filesystem::permissions(folder.File("Botany.tkf"), std::filesystem::perms::owner_all);

  // The raw size is below the limit of 1980000 bytes, so a refusal shows that the encoded size is
  // what counts.
  std::string random(1900000, '\0');
  std::uint32_t state = 7;
  for (char& c : random) {
    // A generator with a fixed seed gives the same noise on every run. The unsigned product wraps
    // at 32 bits, and the top byte is used because the low bits of such a generator repeat
    // quickly: the first state is 3429651764, which gives the byte 204.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  WriteFile(folder.File("big.jpg"), random);
  EXPECT_EQ(Run("add Botany.tkb big.jpg"), 1);
  EXPECT_EQ(err.rfind("lantern-tool: cannot add 'big.jpg': The file is too large to store: its 1900000 bytes take ", 0),
            0u)
      << err;
  EXPECT_NE(err.find(" bytes when encoded, and a stored object may take at most 1980000 bytes\n"), std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(folder.File("Botany.tkf")), before);

  FileObjectStore store;
  // 2147483647 is the largest signed 32-bit number. It is stored in process because the add
  // command picks the number itself.
  ASSERT_TRUE(store.AddObject(folder.File("Botany.tkb"), 2147483647, ".png", "the last", false));
  ASSERT_EQ(Run("extract Botany.tkb 2147483647 -"), 0) << err;
  EXPECT_EQ(out, "the last");
  // The next number would be one past the highest and overflow, so add refuses, even though the
  // numbers between 0 and the highest are free.
  EXPECT_EQ(Run("add Botany.tkb leaf.png"), 1);
  EXPECT_EQ(err, "lantern-tool: cannot add 'leaf.png': Object number 2147483647, the highest there can be, is "
                 "already taken: no object can be added\n");
}

// Two tools adding to one store at the same time: every object of both is
// kept, under a number of its own, and reads back as its file.
TEST_F(StoreToolTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kRounds = 50;
  std::map<std::string, std::string> files;  // content -> name
  for (const char* writer : {"a", "b"}) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string name = std::string(writer) + std::to_string(i) + ".bin";
      std::string content = name + ":";
      // Length and bytes vary with the round and the writer, from about 300 bytes to 2113 plus the
      // name. The name in front makes each content unique, which the map needs as its key.
      for (int j = 0; j < 300 + 37 * i; ++j) content += static_cast<char>(j * 31 + i + (*writer) * 7);
      WriteFile(folder.File(name), content);
      files[content] = name;
    }
  }
  // The file named failed comes into being when an add exits with an error, so its absence later
  // means that every add succeeded. WRITER is replaced for each of the two loops.
  const std::string loop = "for i in $(seq 0 " + std::to_string(kRounds - 1) + "); do '" LANTERN_TOOL
                           "' store add Botany.tkb WRITER$i.bin >/dev/null 2>>errors || echo WRITER$i >>failed; done";
  auto writerLoop = [&loop](const std::string& writer) {
    std::string line = loop;
    for (std::size_t at = line.find("WRITER"); at != std::string::npos; at = line.find("WRITER", at)) {
      line.replace(at, 6, writer);
    }
    return "(" + line + ")";
  };
  // Both loops run in the background so that their adds overlap, and wait holds the script until
  // both are done. Its exit status says nothing about single adds; the failed file does.
  WriteFile(folder.File("both.sh"), "cd '" + folder.path().string() + "'\n" + writerLoop("a") + " &\n" +
                                        writerLoop("b") + " &\nwait\n");
  ASSERT_EQ(std::system(("sh '" + folder.File("both.sh") + "'").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.File("failed"))) << ReadFile(folder.File("failed"))
                                                               << ReadFile(folder.File("errors"));

  ASSERT_EQ(Run("check Botany.tkb"), 0) << err;
  EXPECT_EQ(out.rfind(std::to_string(2 * kRounds) + " objects, ", 0), 0u) << out;
  ASSERT_EQ(Run("list Botany.tkb"), 0) << err;
  std::istringstream listed(out);
  std::set<std::string> found;
  std::string number, checksum, extension, length;
  FileObjectStore store;
  Scrambler buffer;
  while (listed >> number >> checksum >> extension >> length) {
    // The checksum can use all 32 bits, so it is parsed as unsigned; stoi would throw on the upper
    // half of the range.
    ASSERT_TRUE(store.ReadObject(buffer, folder.File("Botany.tkb"), extension, static_cast<std::uint32_t>(std::stoul(checksum)),
                                 std::stoi(number), false))
        << "object " << number;
    const auto file = files.find(std::string(buffer.Text()));
    ASSERT_NE(file, files.end()) << "object " << number << " is none of the files";
    // insert gives false for a name already seen, so one file under two numbers is caught here,
    // and the count after the loop catches a lost one.
    EXPECT_TRUE(found.insert(file->second).second) << file->second << " stored twice";
  }
  EXPECT_EQ(found.size(), files.size());
}

}  // namespace
}  // namespace lantern

#endif
