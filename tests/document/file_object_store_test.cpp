// The file-object store: every add, read, delete and purge keeps the other
// objects byte for byte; the layout of the file; damaged stores fail without
// a crash; failed writes leave the old store whole; temporary copies are
// private and never shared.
#include "document/file_object_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/chapter.h"
#include "document/element_kinds.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "platform/fake/faulty_files.h"
#include "platform/file_lock.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

using testing::ReadFile;
using testing::WriteFile;

// Builds the value from the highest byte down, so the byte at the given position ends up lowest:
// E8 03 00 00 gives 1000. The cast to unsigned char keeps a byte of 0x80 or more from spreading
// its sign over the bytes above it. The caller must see to it that four bytes exist from that
// position on.
std::int32_t NumberAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(value);
}

// Bytes that differ from object to object and hold every byte value.
std::string Payload(int seed, std::size_t size) {
  std::string bytes(size, '\0');
  // The same seed and size give the same bytes again, so a test can call Payload a second time
  // instead of keeping a copy.
  std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator, counted modulo 2^32, repeat
    // after very few steps.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A store file with `index` encrypted as the store encrypts it, then `data`.
std::string StoreFileWith(const std::string& index, const std::string& data) {
  // Lets a test put an index into the store that AddObject would not write. An empty result means
  // that the encryption failed, so a caller has to check for it before using the file.
  Scrambler buffer;
  buffer.AppendText(index);
  if (buffer.Encrypt(Keys().Value("store-index")) != 1) return "";
  const std::string encrypted(buffer.Text());
  std::string file(4, '\0');
  // The length in front is that of the encrypted index, not of the plain text, and is written
  // lowest byte first, as NumberAt reads it.
  for (std::size_t i = 0; i < 4; ++i) file[i] = static_cast<char>((encrypted.size() >> (8 * i)) & 0xFF);
  file += encrypted;
  // The gap between index and data is filled with zero bytes; an index shorter than 1000 bytes
  // puts the data at offset 1004. The positions in the records count from there, not from the
  // start of the file.
  file.resize(static_cast<std::size_t>(StoreIndex::DataStartFor(static_cast<std::int64_t>(encrypted.size()))), '\0');
  return file + data;
}

// The end position is inclusive: 12 bytes stored at 0 give 0 and 11, and 13 bytes stored after
// them give 12 and 24. Length and checksum are both taken from the stored form, so an encoded
// object must be passed in encoded.
std::string RecordOf(const std::string& number, std::int64_t start, const std::string& stored,
                     const std::string& extension = ".jpg") {
  return "<FON>" + number + "\r\n\t\t<s>" + std::to_string(start) + "</s>\r\n\t\t<f>" +
         std::to_string(start + static_cast<std::int64_t>(stored.size()) - 1) + "</f>\r\n\t\t<cksm>" +
         std::to_string(StoreChecksum(stored)) + "</cksm>\r\n\t\t<Ext>" + extension + "</Ext>\r\n\t</FON>\r\n";
}

// Takes over the elements and moves them behind a text element, so the pictures under test are not
// the first element of the card.
std::unique_ptr<Card> CardWith(std::vector<std::unique_ptr<CardElement>> decorations) {
  auto card = std::make_unique<Card>();
  card->number = "1";
  card->elements.Append(std::make_unique<TextElement>(0, 20, 30, "Leaf"));
  for (auto& element : decorations) card->elements.Append(std::move(element));
  return card;
}

// Fixture with one chapter path and the store file that belongs to it, neither of which exists at
// the start. The map of objects is the expected content: a test adds through AddPlain, erases what
// it deletes, and lets ExpectAllReadable compare the rest with the file.
class StoreTest : public ::testing::Test {
 protected:
  // Both paths are built from the folder, which works because the folder is declared, and
  // therefore constructed, before them.
  StoreTest() : chapterPath(folder.File("Botany.tkb")), storePath(folder.File("Botany.tkf")) {}

  // A failed read comes back as a marker text, so it cannot be mistaken for an object that is
  // empty. With asStored set, the result is the bytes as they lie in the file, still encoded.
  std::string Read(std::int32_t number, std::uint32_t checksum, const std::string& extension = ".jpg",
                   bool asStored = false) {
    Scrambler buffer;
    if (!store.ReadObject(buffer, chapterPath, extension, checksum, number, asStored)) return "<unreadable>";
    return std::string(buffer.Text());
  }

  // Adds plain objects 0..count-1 and remembers them.
  void AddPlain(int count, std::size_t size) {
    // The numbers double as seeds, so no two objects are made from the same seed. A failing ASSERT
    // leaves only this helper; the calling test goes on.
    for (int i = 0; i < count; ++i) {
      const std::string bytes = Payload(i, size);
      auto checksum = store.AddObject(chapterPath, i, ".jpg", bytes, false);
      ASSERT_TRUE(checksum.has_value()) << i;
      objects[i] = {*checksum, bytes};
    }
  }

  // Reads with the default extension and decoded, so the map may hold only objects added as .jpg
  // in plain form. Objects added as stored have to be checked on their own.
  void ExpectAllReadable() {
    for (const auto& [number, object] : objects) {
      EXPECT_EQ(Read(number, object.checksum), object.bytes) << "object " << number;
    }
  }

  struct Object {
    // The checksum that AddObject returned, which covers the stored form and not the plain bytes
    // below.
    std::uint32_t checksum;
    std::string bytes;
  };

  TestEnvironment env;
  TempFolder folder;
  std::string chapterPath;
  std::string storePath;
  FileObjectStore store;
  // Expected content by object number. Looking up a missing number with brackets would insert an
  // empty entry, and ExpectAllReadable would then look for that object too.
  std::map<std::int32_t, Object> objects;
};

TEST(StoreChecksumTest, AddsWordsThenSignedBytesPlusOne) {
  // The first four bytes make the word 1, the left-over 0xFF counts as -1, and the final one
  // brings the sum back to 1.
  EXPECT_EQ(StoreChecksum(std::string("\x01\x00\x00\x00\xFF", 5)), 1u);
  EXPECT_EQ(StoreChecksum(""), 1u);
  // The sum is kept in 32 bits: 0xFFFFFFFF plus one wraps to 0, so 0 is a possible checksum and
  // cannot stand for a missing one.
  EXPECT_EQ(StoreChecksum(std::string("\xFF\xFF\xFF\xFF", 4)), 0u);
  // The word is 0x102, which is 258; the left-over bytes add 5 and -128, and the final one makes
  // it 136.
  EXPECT_EQ(StoreChecksum(std::string("\x02\x01\x00\x00\x05\x80", 6)), 0x102u + 5u - 128u + 1u);
}

TEST(StorePathsTest, RecordValuesThatMayNameFiles) {
  // The longest accepted extension has ten characters after the dot; the list below holds one with
  // eleven.
  for (const char* good : {".jpg", ".JPEG", ".mp3", ".a", ".abcdefghij"}) EXPECT_TRUE(IsSafeStoreExtension(good)) << good;
  for (const char* bad : {"", ".", "jpg", ".abcdefghijk", ".j/g", "./../x", ".jp g", ".jpg\n", "..jpg"}) {
    EXPECT_FALSE(IsSafeStoreExtension(bad)) << bad;
  }
  EXPECT_EQ(StoreChapterPath("/home/ann/chapters", "Botany"), "/home/ann/chapters/Botany.tkb");
  // A folder given with its closing slash does not get a second one, and a space inside a chapter
  // name is allowed.
  EXPECT_EQ(StoreChapterPath("/home/ann/chapters/", "Old Botany"), "/home/ann/chapters/Old Botany.tkb");
  // A name is refused with an empty path as soon as it could lead out of the folder or holds a
  // separator of either kind or a control character.
  for (const char* bad : {"", ".", "..", "../Botany", "/etc/passwd", "a\\b", "sub/Botany", "tab\there"}) {
    EXPECT_EQ(StoreChapterPath("/home/ann/chapters", bad), "") << bad;
  }
  EXPECT_EQ(FileObjectStore::StorePath("/x/Botany.tkb"), "/x/Botany.tkf");
  EXPECT_EQ(StoreChapterName("/x/Botany.tkb"), "Botany");
}

TEST_F(StoreTest, FirstObjectMakesTheStore) {
  const std::string bytes = Payload(7, 3000);
  auto checksum = store.AddObject(chapterPath, 0, ".jpg", bytes, false);
  ASSERT_TRUE(checksum);
  // Read as stored, because the checksum and the size of the file are both about the encoded
  // bytes.
  const std::string stored = Read(0, *checksum, ".jpg", true);
  EXPECT_EQ(StoreChecksum(stored), *checksum);
  const std::string file = ReadFile(storePath);
  // Four bytes of length and one block of 1000 for the index come before the data, and nothing
  // follows the object.
  EXPECT_EQ(file.size(), 1004 + stored.size());
  EXPECT_EQ(file.substr(1004), stored);

  const StoreIndex index = store.ReadIndex(chapterPath);
  EXPECT_EQ(index.indexLength, NumberAt(file, 0));
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(index.text.rfind("<CHP>Botany</CHP><FON>0\r\n\t\t<s>0</s>\r\n\t\t<f>", 0), 0u) << index.text;
  EXPECT_EQ(Read(0, *checksum), bytes);
  EXPECT_TRUE(store.HasObject(chapterPath, 0, *checksum, ".jpg"));
  // Number, checksum and extension must all match, and the extension is compared with its case.
  EXPECT_FALSE(store.HasObject(chapterPath, 0, *checksum, ".JPG"));
  EXPECT_FALSE(store.HasObject(chapterPath, 0, *checksum + 1, ".jpg"));
  EXPECT_EQ(store.HighestNumber(chapterPath), 0);
  EXPECT_EQ(Read(1, *checksum), "<unreadable>");
}

TEST_F(StoreTest, GrowingIndexMovesTheDataAreaAndKeepsEveryObject) {
  // Each record is about 70 bytes: the index passes 1000 bytes after some 14
  // objects and 2000 after some 28.
  AddPlain(32, 700);
  const std::string file = ReadFile(storePath);
  const std::int32_t indexLength = NumberAt(file, 0);
  // Makes sure that the index really has outgrown two blocks; otherwise the checks below would
  // pass without the data area having moved twice.
  ASSERT_GE(indexLength, 2000);
  // Integer division cuts to whole blocks: an index of 2240 bytes gives 2 * 1000 + 1004, so the
  // data starts at 3004.
  EXPECT_EQ(store.ReadIndex(chapterPath).DataStart(), (indexLength / 1000) * 1000 + 1004);
  EXPECT_EQ(store.HighestNumber(chapterPath), 31);
  ExpectAllReadable();
}

TEST_F(StoreTest, StoredBytesAreAddedAsTheyAre) {
  const std::string first(100, 'a');
  const std::string second(50, 'b');
  // Stored as given, these objects have known sizes, so the positions in the index can be written
  // out: 0 to 99 and then 100 to 149.
  auto one = store.AddObject(chapterPath, 0, ".png", first, true);
  auto two = store.AddObject(chapterPath, 1, ".png", second, true);
  ASSERT_TRUE(one && two);
  const std::string index = store.ReadIndex(chapterPath).text;
  EXPECT_NE(index.find("<FON>0\r\n\t\t<s>0</s>\r\n\t\t<f>99</f>"), std::string::npos) << index;
  EXPECT_NE(index.find("<FON>1\r\n\t\t<s>100</s>\r\n\t\t<f>149</f>"), std::string::npos) << index;

  ASSERT_TRUE(store.DeleteObject(chapterPath, 0, *one, ".png"));
  const StoreIndex after = store.ReadIndex(chapterPath);
  // The data of the second object moves down by the 100 bytes that were removed, so its record
  // goes from 100 and 149 to 0 and 49. Its number and checksum stay, since cards refer to the
  // object by them. The text read back ends at the closing tag, without a line break.
  EXPECT_EQ(after.text, "<CHP>Botany</CHP><FON>1\r\n\t\t<s>0</s>\r\n\t\t<f>49</f>\r\n\t\t<cksm>" +
                            std::to_string(*two) + "</cksm>\r\n\t\t<Ext>.png</Ext>\r\n\t</FON>");
  // The file shrinks with the data area: no unused bytes are left behind the remaining object.
  EXPECT_EQ(after.fileLength - after.DataStart(), 50);
  EXPECT_EQ(Read(1, *two, ".png", true), second);
}

TEST_F(StoreTest, DeletingKeepsEveryOtherObject) {
  AddPlain(20, 900);  // the index lies past the first block
  // Takes the first object, one in the middle, the last one, and then the neighbour of one already
  // gone, since each leaves different data to be moved.
  for (int number : {0, 7, 19, 8}) {
    ASSERT_TRUE(store.DeleteObject(chapterPath, number, objects[number].checksum, ".jpg")) << number;
    // Must come before the check, which would otherwise ask for the object just deleted.
    objects.erase(number);
    ExpectAllReadable();
  }
  // Number 7 was deleted in the loop, so a second delete finds no record and reports failure.
  EXPECT_FALSE(store.DeleteObject(chapterPath, 7, 1, ".jpg"));
}

TEST_F(StoreTest, DeletingTheLastObjectRemovesTheStore) {
  AddPlain(1, 10);
  env.ui.ExpectMessage("Last AudioVisual File Deleted");
  EXPECT_TRUE(store.DeleteObject(chapterPath, 0, objects[0].checksum, ".jpg"));
  EXPECT_FALSE(std::filesystem::exists(storePath));
  // Without a store the highest number is -1, so the next number, one higher, comes out as 0.
  EXPECT_EQ(store.HighestNumber(chapterPath), -1);
}

TEST_F(StoreTest, AnotherChaptersStoreIsNeitherReadNorExtended) {
  AddPlain(2, 40);
  // Only the file gets a new name; its index still begins with the chapter name Botany, and that
  // mismatch is what the store has to notice.
  std::filesystem::rename(storePath, folder.File("Renamed.tkf"));
  const std::string renamed = folder.File("Renamed.tkb");
  const std::string before = ReadFile(folder.File("Renamed.tkf"));
  Scrambler buffer;
  EXPECT_FALSE(store.ReadObject(buffer, renamed, ".jpg", objects[0].checksum, 0, false));
  EXPECT_FALSE(store.HasObject(renamed, 1, objects[1].checksum, ".jpg"));
  // Adding must fail as well: it would otherwise mix objects of two chapters under one index.
  EXPECT_FALSE(store.AddObject(renamed, 2, ".jpg", "more", false));
  EXPECT_EQ(ReadFile(folder.File("Renamed.tkf")), before);

  Chapter chapter(renamed);
  env.ui.ExpectMessage("Error in Binary file");
  EXPECT_FALSE(store.PurgeUnreferenced(chapter));
  EXPECT_EQ(ReadFile(folder.File("Renamed.tkf")), before);
}

TEST_F(StoreTest, PlainIndexOfAnOlderStoreIsRead) {
  const std::string stored = "0123456789";
  const std::string index = "<FON>4\r\n\t\t<s>0</s>\r\n\t\t<f>9</f>\r\n\t\t<cksm>" +
                            std::to_string(StoreChecksum(stored)) + "</cksm>\r\n\t\t<Ext>.gif</Ext>\r\n\t</FON>\r\n";
  std::string file(4, '\0');
  // One byte is enough for the length, as this index stays below 256 bytes; the other three remain
  // zero.
  file[0] = static_cast<char>(index.size());
  file += index;
  // Fills the index block with zeros up to the data start for an index below 1000 bytes, so that
  // position 0 in the record is the first stored byte.
  file.resize(1004, '\0');
  file += stored;
  WriteFile(storePath, file);
  EXPECT_EQ(Read(4, StoreChecksum(stored), ".gif", true), stored);
  // Adding to it puts the chapter in front and encrypts the index.
  ASSERT_TRUE(store.AddObject(chapterPath, 5, ".gif", "abcdef", true));
  // The old record follows directly behind the new chapter name, so object 4 keeps its number and
  // its place in the index.
  EXPECT_EQ(store.ReadIndex(chapterPath).text.rfind("<CHP>Botany</CHP><FON>4", 0), 0u);
  EXPECT_EQ(Read(4, StoreChecksum(stored), ".gif", true), stored);
  EXPECT_EQ(Read(5, StoreChecksum("abcdef"), ".gif", true), "abcdef");
}

TEST_F(StoreTest, DamagedStoresFailWithoutLosingAnything) {
  AddPlain(3, 200);
  const std::string good = ReadFile(storePath);
  struct Damage {
    const char* what;
    std::string file;
    bool message;  // "Unable to access the Images/Sounds file"
  };
  std::string scrambledIndex = good;
  // The index starts at offset 4, behind its length, so offset 10 lies inside the encrypted text.
  scrambledIndex[10] = static_cast<char>(scrambledIndex[10] ^ 0x55);
  std::string hugeLength = good;
  // Byte 3 is the highest of the length, so 0x7F makes it more than two thousand million, yet
  // still positive.
  hugeLength[3] = 0x7F;
  std::string negativeLength = good;
  // 0x80 in the highest byte sets the sign bit, which makes the length negative when read as a
  // signed number.
  negativeLength[3] = static_cast<char>(0x80);
  const std::vector<Damage> damages = {
      {"index does not decrypt", scrambledIndex, true},
      {"index length past the buffer", hugeLength, true},
      {"negative index length", negativeLength, true},
      {"shorter than the data start", good.substr(0, 900), true},
      {"last object cut short", good.substr(0, good.size() - 5), false},
      {"empty file", "", true},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteFile(storePath, damage.file);
    // The message is expected where the index itself cannot be used. With the last object cut
    // short the index still reads well, and only the object fails.
    if (damage.message) env.ui.ExpectMessage("Unable to access the Images/Sounds file");
    // Object 2 lies last in the data area, so it is the one that loses bytes when the file is cut
    // by five.
    const std::string third = Read(2, objects[2].checksum);
    EXPECT_EQ(third, "<unreadable>");
    // A read that fails must not repair, shorten or remove the file.
    EXPECT_EQ(ReadFile(storePath), damage.file);
  }
  // A record that points past the end of the file, or before the data area.
  for (const char* range : {"<s>0</s>\r\n\t\t<f>99999</f>", "<s>-20</s>\r\n\t\t<f>5</f>", "<s>9</s>\r\n\t\t<f>3</f>"}) {
    SCOPED_TRACE(range);
    std::string index = "<CHP>Botany</CHP><FON>9\r\n\t\t" + std::string(range) + "\r\n\t\t<cksm>1</cksm>\r\n\t\t<Ext>.jpg</Ext>\r\n\t</FON>\r\n";
    std::string file(4, '\0');
    file[0] = static_cast<char>(index.size());
    file += index;
    file.resize(1004, '\0');
    file += "tiny";
    // A plain index must begin with <FON>; this one is made readable by
    // encrypting it as the store does.
    Scrambler buffer;
    buffer.AppendText(index);
    ASSERT_EQ(buffer.Encrypt(Keys().Value("store-index")), 1);
    std::string encrypted(buffer.Text());
    file = std::string(4, '\0');
    // Two bytes are enough here, since the encrypted index has to fit into the first block anyway.
    file[0] = static_cast<char>(encrypted.size() & 0xFF);
    file[1] = static_cast<char>(encrypted.size() >> 8);
    file += encrypted;
    file.resize(1004, '\0');
    file += "tiny";
    WriteFile(storePath, file);
    // Number 9 and checksum 1 are those of the record, so the lookup has no reason to miss it and
    // the range is what is put to the test.
    EXPECT_EQ(Read(9, 1), "<unreadable>");
  }
  std::filesystem::remove(storePath);
  EXPECT_EQ(Read(0, objects[0].checksum), "<unreadable>");
  EXPECT_FALSE(store.DeleteObject(chapterPath, 0, objects[0].checksum, ".jpg"));
}

// An index that the walk cannot read to its end may name objects that no
// reader sees: such a store is neither rewritten, nor added to, nor removed.
TEST_F(StoreTest, IndexThatDoesNotReadCompletelyIsNeverChanged) {
  const std::string first = "first object";
  const std::string second = "second object";
  const std::string data = first + second;
  const std::string good = RecordOf("0", 0, first);
  // Starts where the first object ends, at 12, so its data is present in the file even when the
  // index no longer shows it.
  const std::string hidden = RecordOf("1", static_cast<std::int64_t>(first.size()), second);
  struct Damage {
    const char* what;
    std::string index;
  };
  // In each case the first record is intact and the trouble comes after it. Cutting ten bytes off
  // the second record, for example, takes away its closing tag and the line break before it in
  // part.
  const std::vector<Damage> damages = {
      {"a record that does not close", "<CHP>Botany</CHP>" + good + hidden.substr(0, hidden.size() - 10)},
      {"text after the last record", "<CHP>Botany</CHP>" + good + "garbage " + hidden.substr(0, 20)},
      {"another chapter's name inside", "<CHP>Botany</CHP>" + good + "<CHP>Zoology</CHP>" + hidden},
      {"a record without its checksum", "<CHP>Botany</CHP>" + good + "<FON>1\r\n<s>12</s><f>24</f><Ext>.jpg</Ext></FON>"},
  };
  Chapter chapter(chapterPath);
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const std::string file = StoreFileWith(damage.index, data);
    ASSERT_FALSE(file.empty());
    WriteFile(storePath, file);
    EXPECT_FALSE(WalkStoreIndex(store.ReadIndex(chapterPath).text, "Botany").complete);
    // Reading is still allowed: the first record is found before the walk reaches the damage.
    EXPECT_EQ(Read(0, StoreChecksum(first), ".jpg", true), first);

    // The choice hangs on the word "another" in the description, so rewording that text changes
    // which message is expected from the purge. Delete and add give the same message in all four
    // cases.
    const bool otherChapter = std::string(damage.what).find("another") != std::string::npos;
    env.ui.ExpectMessage("cannot be read completely");
    EXPECT_FALSE(store.DeleteObject(chapterPath, 0, StoreChecksum(first), ".jpg"));
    env.ui.ExpectMessage("cannot be read completely");
    EXPECT_FALSE(store.AddObject(chapterPath, 5, ".jpg", "more", true));
    env.ui.ExpectMessage(otherChapter ? "Error in Binary file" : "cannot be read completely");
    EXPECT_FALSE(store.PurgeUnreferenced(chapter));
    EXPECT_EQ(ReadFile(storePath), file);
  }
  // The same store read whole is changed as usual.
  WriteFile(storePath, StoreFileWith("<CHP>Botany</CHP>" + good + hidden, data));
  EXPECT_TRUE(WalkStoreIndex(store.ReadIndex(chapterPath).text, "Botany").complete);
  EXPECT_TRUE(store.DeleteObject(chapterPath, 0, StoreChecksum(first), ".jpg"));
  EXPECT_EQ(Read(1, StoreChecksum(second), ".jpg", true), second);
}

// A store whose file gives the person no write permission is left as it is.
TEST_F(StoreTest, ReadOnlyStoreIsNeverReplaced) {
  AddPlain(2, 100);
  const std::string before = ReadFile(storePath);
  // On POSIX systems a rename over a file asks for permission on the folder, not on the file, so
  // the mode of the file alone would not stop a replacement.
  std::filesystem::permissions(storePath, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  Chapter chapter(chapterPath);
  // One message for each of the three changes tried below: delete, add and purge.
  for (int i = 0; i < 3; ++i) env.ui.ExpectMessage("is read-only");
  EXPECT_FALSE(store.DeleteObject(chapterPath, 0, objects[0].checksum, ".jpg"));
  EXPECT_FALSE(store.AddObject(chapterPath, 2, ".jpg", "more", true));
  EXPECT_FALSE(store.PurgeUnreferenced(chapter));
  EXPECT_EQ(ReadFile(storePath), before);
  ExpectAllReadable();
}

// An object is taken when its stored form is one the store reads back, and
// refused with the sizes when it is not; random bytes grow when encoded.
TEST_F(StoreTest, TooLargeObjectsAreRefusedWithTheirSizes) {
  // Small enough that its encoded form still stays within the limit of 1980000 bytes; the next
  // picture, only 200000 bytes larger, does not.
  const std::string fits = Payload(11, 1700000);
  WriteFile(folder.File("fits.jpg"), fits);
  const auto added = store.AddFile(chapterPath, 0, ".jpg", folder.File("fits.jpg"));
  ASSERT_TRUE(added);
  EXPECT_EQ(Read(added->number, added->checksum), fits);
  const std::string before = ReadFile(storePath);

  WriteFile(folder.File("grows.jpg"), Payload(12, 1900000));
  // Only the leading digit of the encoded size is compared, while the size of the source is
  // compared in full.
  env.ui.ExpectMessage("its 1900000 bytes take 2");
  EXPECT_FALSE(store.AddFile(chapterPath, 0, ".jpg", folder.File("grows.jpg")));
  // Stops the test before back() is called on an empty list, which would be undefined.
  ASSERT_FALSE(env.ui.messages.empty());
  EXPECT_NE(env.ui.messages.back().find("a stored object may take at most 1980000 bytes"), std::string::npos)
      << env.ui.messages.back();
  env.ui.ExpectMessage("it has 1990000 bytes");
  // Here the plain bytes alone are already more than a stored object may take.
  EXPECT_FALSE(store.AddObject(chapterPath, 1, ".jpg", Payload(13, 1990000), false));
  env.ui.ExpectMessage("it takes 1980001 bytes");
  // Exactly one byte over the limit, and added as stored, so no encoding changes the size.
  EXPECT_FALSE(store.AddObject(chapterPath, 1, ".jpg", std::string(1980001, 'x'), true));
  EXPECT_EQ(ReadFile(storePath), before);
}

// Numbers end at 2147483647: an add past it is refused, never wrapped.
TEST_F(StoreTest, NoNumberPastTheHighest) {
  ASSERT_TRUE(store.AddObject(chapterPath, 2147483647, ".jpg", "last", true));
  WriteFile(folder.File("leaf.jpg"), "leaf");
  const std::string before = ReadFile(storePath);
  env.ui.ExpectMessage("number 2147483647, the highest there can be");
  // The 0 is only the lowest number wanted; the store holds 2147483647, so the next one would no
  // longer fit into 32 signed bits.
  EXPECT_FALSE(store.AddFile(chapterPath, 0, ".jpg", folder.File("leaf.jpg")));
  EXPECT_EQ(ReadFile(storePath), before);

  Chapter chapter(folder.File("Zoology.tkb"));
  std::vector<std::unique_ptr<CardElement>> elements;
  elements.push_back(std::make_unique<ImageElement>(1, 0, 0, 0, 40, 40, ".jpg", "Zoology", "2147483647", 1));
  chapter.AddCard(CardWith(std::move(elements)));
  // The number comes from a picture, as this chapter has no store. The result is wider than 32
  // bits, so one past the highest is passed on as it is and AddFile can refuse it.
  EXPECT_EQ(NewObjectNumber(store, chapter), 2147483648LL);
  env.ui.ExpectMessage("number 2147483647, the highest there can be");
  EXPECT_FALSE(store.AddFile(chapter.Path(), NewObjectNumber(store, chapter), ".jpg", folder.File("leaf.jpg")));
  // A refused first add must not leave an empty store behind.
  EXPECT_FALSE(std::filesystem::exists(folder.File("Zoology.tkf")));
}

// A change waits for the lock of the store that another writer holds, and
// the number an add takes is chosen under it.
TEST_F(StoreTest, ChangesWaitForTheStoresLock) {
  AddPlain(1, 100);
  const std::string before = ReadFile(storePath);
  WriteFile(folder.File("leaf.jpg"), "leaf");
  std::optional<FileObjectStore::Added> added;
  {
    // Held through a pointer, so that the lock can be given up at a chosen moment inside the
    // block.
    auto held = std::make_unique<FileLock>(storePath);
    ASSERT_TRUE(held->Held());
    std::thread writer([&] { added = store.AddFile(chapterPath, 0, ".jpg", folder.File("leaf.jpg")); });
    // Gives the other thread time to reach the lock. A slow start of that thread can only make the
    // check below pass too easily, not fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(storePath), before) << "the add did not wait for the lock";
    // The lock must go before the join: the writer waits for it, and joining first would wait for
    // ever.
    held.reset();
    writer.join();
  }
  ASSERT_TRUE(added);
  // Asked for 0 or higher, the add takes 1, because object 0 is already in the store.
  EXPECT_EQ(added->number, 1);
  EXPECT_EQ(Read(1, added->checksum), "leaf");
  ExpectAllReadable();
}

TEST_F(StoreTest, SourceThatCannotBeLoaded) {
  env.ui.ExpectMessage("Unable to load file requested to add");
  EXPECT_FALSE(store.AddFile(chapterPath, 0, ".jpg", folder.File("missing.jpg")));
  const std::string big = folder.File("big.jpg");
  WriteFile(big, std::string(2000000, 'x'));
  // A source that is too large brings two messages, first the reason and then the failed add; a
  // missing one brings only the second.
  env.ui.ExpectMessage("to large").ExpectMessage("Unable to load file requested to add");
  EXPECT_FALSE(store.AddFile(chapterPath, 0, ".jpg", big));
  EXPECT_FALSE(std::filesystem::exists(storePath));

  const std::string picture = folder.File("leaf.png");
  WriteFile(picture, Payload(3, 5000));
  auto added = store.AddFile(chapterPath, 0, ".png", picture);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->number, 0);
  EXPECT_EQ(Read(0, added->checksum, ".png"), Payload(3, 5000));
}

// Every write of every kind of change fails in turn; the objects that were
// there before can all be read afterwards, and a rewrite leaves the file
// exactly as it was.
TEST_F(StoreTest, FailedWritesLeaveTheOldStoreWhole) {
  AddPlain(3, 300);
  // Bring the index to the end of its block: add until an add moves the data
  // area, then go back one step, so that the same add moves it again.
  std::int32_t moving = 100;
  // Reads the index anew on each call, so it shows the state of the file and not of an earlier
  // add.
  auto dataStart = [&] { return store.ReadIndex(chapterPath).DataStart(); };
  const std::int64_t oldDataStart = dataStart();
  while (true) {
    const std::string before = ReadFile(storePath);
    ASSERT_TRUE(store.AddObject(chapterPath, moving, ".jpg", "x", true));
    if (dataStart() != oldDataStart) {
      // Puts the file back as it was before the last add and leaves the number unchanged, so
      // adding that number again is sure to move the data area.
      WriteFile(storePath, before);
      break;
    }
    ++moving;
  }

  struct Change {
    const char* what;
    std::function<bool()> run;
    bool rewrite;  // the whole store is written anew
  };
  // The order matters: the add that moves the data area needs the full index prepared above, and
  // after it the larger block has room for object 51. The delete comes last because it removes an
  // object that the earlier rounds still check.
  const std::vector<Change> changes = {
      {"add that moves the data area", 
       [&] { return store.AddObject(chapterPath, moving, ".jpg", "x", true) && dataStart() > oldDataStart; },
       true},
      {"add that fits", [&] { return store.AddObject(chapterPath, 51, ".jpg", "y", true).has_value(); }, false},
      {"delete", [&] { return store.DeleteObject(chapterPath, 1, objects[1].checksum, ".jpg"); }, true},
  };
  // A failed add says "Unable to open objectfiledata"; a failed delete says nothing.
  env.ui.onUnexpected = [](const std::string&) {};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    bool done = false;
    // Fails the first write, then the second, then the third. A change that needs one write fails
    // in round 1 and gets through in round 2, where the write that would fail is never reached.
    for (int failing = 1; failing <= 3 && !done; ++failing) {
      const std::string before = ReadFile(storePath);
      const std::size_t messages = env.ui.messages.size();
      FaultyFiles faulty(failing);
      SetFiles(&faulty);
      done = change.run();
      // The real files must be back before the checks read the store and before the faulty ones go
      // out of scope at the end of the round.
      SetFiles(nullptr);
      if (done) continue;
      EXPECT_LE(env.ui.messages.size(), messages + 1);
      for (std::size_t i = messages; i < env.ui.messages.size(); ++i) {
        EXPECT_EQ(env.ui.messages[i], "Unable to open objectfiledata");
      }
      ExpectAllReadable();
      // An add that fits does not rewrite the store, so for it only the old objects must stay
      // readable; the bytes of the file may differ.
      if (change.rewrite) {
        EXPECT_EQ(ReadFile(storePath), before);
      }
    }
    EXPECT_TRUE(done) << "the change never got through";
  }
  // The delete got through in its last round, so object 1 is no longer expected.
  objects.erase(1);
  ExpectAllReadable();
  EXPECT_EQ(Read(moving, StoreChecksum("x"), ".jpg", true), "x");
  EXPECT_EQ(Read(51, StoreChecksum("y"), ".jpg", true), "y");
}

TEST_F(StoreTest, PurgeKeepsWhatCardsNameInOneRewrite) {
  AddPlain(8, 500);
  Chapter chapter(chapterPath);
  std::vector<std::unique_ptr<CardElement>> elements;
  // Number, checksum, extension and chapter name all agree with the store, which is the plain case
  // of an object that is kept.
  elements.push_back(std::make_unique<ImageElement>(1, 0, 0, 0, 40, 40, ".jpg", "Botany", "2", objects[2].checksum));
  // The primary chapter of the chapter's own elements is not compared.
  elements.push_back(std::make_unique<PextElement>(2, 0, 5, 5, ".jpg", "Elsewhere", "5", objects[5].checksum));
  // A wrong checksum marks nothing.
  elements.push_back(std::make_unique<ImageElement>(3, 0, 0, 0, 40, 40, ".jpg", "Botany", "6", objects[6].checksum + 1));
  chapter.AddCard(CardWith(std::move(elements)));
  // A card moved into another chapter still names object 7 of this store.
  Chapter other(folder.File("Zoology.tkb"));
  std::vector<std::unique_ptr<CardElement>> moved;
  moved.push_back(std::make_unique<ImageElement>(1, 0, 0, 0, 40, 40, ".jpg", "Botany", "7", objects[7].checksum));
  // Same number and checksum as object 0 of this store, but named for Zoology, so object 0 is not
  // kept by it.
  moved.push_back(std::make_unique<ImageElement>(2, 0, 0, 0, 40, 40, ".jpg", "Zoology", "0", objects[0].checksum));
  other.AddCard(CardWith(std::move(moved)));

  FaultyFiles counting;
  SetFiles(&counting);
  // Goes through the shared store object instead of the fixture's own; both work on the same file,
  // so the fixture sees the result afterwards.
  const bool purged = TheFileObjectStore().PurgeUnreferenced(chapter, {&other});
  SetFiles(nullptr);
  ASSERT_TRUE(purged);
  // Five objects go at once: the whole purge is one write, not one for each object.
  EXPECT_EQ(counting.Writes(), 1);
  // Objects 2 and 5 are kept by the chapter itself and 7 by the other one; everything else goes,
  // also 6, whose checksum did not match.
  for (int gone : {0, 1, 3, 4, 6}) objects.erase(gone);
  ExpectAllReadable();
  EXPECT_EQ(store.HighestNumber(chapterPath), 7);
  EXPECT_FALSE(store.HasObject(chapterPath, 0, 0, ".jpg"));

  // Nothing to do is no write at all; nothing named removes the store.
  SetFiles(&counting);
  // The check for zero writes counts from here, although the purge above has already made one
  // through the same object.
  counting.FailOnWrite(0);
  EXPECT_TRUE(store.PurgeUnreferenced(chapter, {&other}));
  SetFiles(nullptr);
  EXPECT_EQ(counting.Writes(), 0);
  // Has the same path but no cards, so it names no object and the purge removes the store file
  // itself.
  Chapter empty(chapterPath);
  env.ui.ExpectMessage("Last AudioVisual File Deleted");
  EXPECT_TRUE(store.PurgeUnreferenced(empty));
  EXPECT_FALSE(std::filesystem::exists(storePath));
  EXPECT_TRUE(store.PurgeUnreferenced(empty));  // no store: nothing to do
}

TEST_F(StoreTest, FailedPurgeLeavesTheStoreWhole) {
  AddPlain(5, 100);
  const std::string before = ReadFile(storePath);
  Chapter chapter(chapterPath);
  std::vector<std::unique_ptr<CardElement>> elements;
  // Naming only the last of five objects gives the purge four to remove, so it has to write and
  // meets the failing write.
  elements.push_back(std::make_unique<ImageElement>(1, 0, 0, 0, 40, 40, ".jpg", "Botany", "4", objects[4].checksum));
  chapter.AddCard(CardWith(std::move(elements)));
  FaultyFiles faulty(1);
  SetFiles(&faulty);
  const bool purged = store.PurgeUnreferenced(chapter);
  SetFiles(nullptr);
  EXPECT_FALSE(purged);
  EXPECT_EQ(ReadFile(storePath), before);
}

TEST_F(StoreTest, NewObjectNumberLooksAtStoreAndPictures) {
  Chapter chapter(chapterPath);
  EXPECT_EQ(NewObjectNumber(store, chapter), 0);
  AddPlain(3, 10);
  EXPECT_EQ(NewObjectNumber(store, chapter), 3);
  std::vector<std::unique_ptr<CardElement>> elements;
  elements.push_back(std::make_unique<ImageElement>(1, 0, 0, 0, 40, 40, ".jpg", "Botany", "9", 1));
  elements.push_back(std::make_unique<ImageElement>(2, 0, 0, 0, 40, 40, ".jpg", "Zoology", "20", 1));
  chapter.AddCard(CardWith(std::move(elements)));
  // The store alone would give 3, but a picture already names 9, so the next is 10. The 20 belongs
  // to Zoology and does not count.
  EXPECT_EQ(NewObjectNumber(store, chapter), 10);
}

TEST_F(StoreTest, TemporaryCopiesArePrivateAndNeverShared) {
  TempFolder home;
  SetTemporaryCopiesRoot(home.path().string());
  const std::string bytes = Payload(1, 800);
  auto checksum = store.AddObject(chapterPath, 0, ".jpg", bytes, false);
  ASSERT_TRUE(checksum);
  // A second store with an object of the same number, extension and stored bytes.
  const std::string otherChapter = folder.File("Zoology.tkb");
  const std::string stored = Read(0, *checksum, ".jpg", true);
  // Adding the stored bytes as they are gives the second object the same checksum too, so only the
  // chapter can tell the two copies apart.
  ASSERT_TRUE(store.AddObject(otherChapter, 0, ".jpg", stored, true));

  const std::string copy = store.ObjectTempFile(chapterPath, 0, *checksum, ".jpg");
  const std::string otherCopy = store.ObjectTempFile(otherChapter, 0, *checksum, ".jpg");
  ASSERT_FALSE(copy.empty());
  ASSERT_FALSE(otherCopy.empty());
  EXPECT_NE(copy, otherCopy);
  EXPECT_EQ(ReadFile(copy), bytes);
  EXPECT_EQ(copy.rfind(TemporaryCopiesFolder(), 0), 0u);
  EXPECT_EQ(TemporaryCopiesFolder().rfind(home.File("temp/"), 0), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(TemporaryCopiesFolder().c_str(), &info), 0);
  // Masked to the permission bits: only the owner may enter or list the folder that holds the
  // decoded copies.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(store.ObjectTempFile(chapterPath, 0, *checksum, ".jpg"), copy);  // made once

  // The extension becomes part of a file name, so one that could lead elsewhere gives an empty
  // path and no copy.
  for (const char* unsafe : {"", ".jpg/../../x", "/etc", ".toolongextension"}) {
    EXPECT_EQ(store.ObjectTempFile(chapterPath, 0, *checksum, unsafe), "") << unsafe;
  }
  EXPECT_EQ(store.ObjectTempFile(chapterPath, 1, *checksum, ".jpg"), "");

  env.ui.ExpectMessage("Last AudioVisual File Deleted");
  ASSERT_TRUE(store.DeleteObject(chapterPath, 0, *checksum, ".jpg"));
  // The copy goes together with its object, while the copy of the other chapter lives on until its
  // files are released.
  EXPECT_FALSE(std::filesystem::exists(copy));
  store.ReleaseTempFiles(otherChapter);
  EXPECT_FALSE(std::filesystem::exists(otherCopy));
  // Taken before the removal, since asking for the folder afterwards could make a new one.
  const std::string privateFolder = TemporaryCopiesFolder();
  RemoveTemporaryCopies();
  EXPECT_FALSE(std::filesystem::exists(privateFolder));
  // The root is shared by the whole program, so it is reset before the temporary home disappears
  // and later tests would point into it.
  SetTemporaryCopiesRoot("");
}

// Copies left by a copy of the program that ended without tidying up go when
// the next one makes its folder; those of a running copy, and a folder that
// is only being made, stay.
TEST_F(StoreTest, CopiesLeftByAnEndedProgramAreRemovedAtTheNextStart) {
  TempFolder home;
  namespace fs = std::filesystem;
  // Makes a folder with one copy in it, and on request an empty lock file that nobody holds.
  auto copyFolder = [&](const std::string& name, bool withLock) {
    const fs::path folderPath = home.path() / "temp" / name;
    fs::create_directories(folderPath / "store1");
    std::ofstream(folderPath / "store1" / "BiFi1_5.jpg") << "plain picture";
    if (withLock) std::ofstream(folderPath / ".lock");
    return folderPath;
  };
  const fs::path abandoned = copyFolder("copies-crashd", true);
  const fs::path running = copyFolder("copies-runnin", true);
  const fs::path beingMade = copyFolder("copies-justmd", false);
  const fs::path notCopies = copyFolder("other-folder", true);
  // The running copy holds its lock through an open file description.
  int held = ::open((running / ".lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // Zeroed, so start and length of 0 cover the whole file and the process id is 0, as locks of
  // this kind demand.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  // An ordinary record lock belongs to the process, so this same program would not be stopped by
  // it. A lock on the open file description conflicts even within one process, which lets the test
  // play the other running copy.
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

  SetTemporaryCopiesRoot(home.path().string());
  // Asking for the folder is what makes it and clears the leftovers, so the checks come after this
  // call.
  const std::string own = TemporaryCopiesFolder();
  ASSERT_FALSE(own.empty());
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(running / "store1" / "BiFi1_5.jpg"));
  // Without a lock file there is no telling whether its maker is still at work, so the folder is
  // left alone.
  EXPECT_TRUE(fs::exists(beingMade / "store1" / "BiFi1_5.jpg"));
  // Its lock is free as well, but its name does not begin like that of a copies folder.
  EXPECT_TRUE(fs::exists(notCopies / "store1" / "BiFi1_5.jpg"));
  EXPECT_TRUE(fs::exists(fs::path(own) / ".lock"));
  ::close(held);
  RemoveTemporaryCopies();
  EXPECT_FALSE(fs::exists(own));
  SetTemporaryCopiesRoot("");
}

TEST_F(StoreTest, ConversionNamesTheNewChapter) {
  AddPlain(2, 300);
  const std::string active = folder.File("Active.tkb");
  ASSERT_TRUE(store.ConvertStore(chapterPath, active));
  // From here on the fixture reads through the new path, so the final check proves that the
  // objects kept their numbers, checksums and bytes in the converted store.
  chapterPath = active;
  EXPECT_EQ(store.ReadIndex(active).text.rfind("<CHP>Active</CHP>", 0), 0u);
  ExpectAllReadable();
}

}  // namespace
}  // namespace lantern
