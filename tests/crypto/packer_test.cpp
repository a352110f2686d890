/*
 * Tests a run-length packer by taking its output apart and by feeding it forms built by hand.
 * Parse splits real output into literals, run entries and padding, while Form goes the other way
 * and can also produce damaged data. A packed form holds the literals, seven bytes per run, a
 * four-byte entry count, the padding, the padding count and 17 closing bytes, so it has to be read
 * from its end.
 */
#include "crypto/packer.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace lantern {
namespace {

// A run taken out of the data. count is the run's length less one, and start is its position in
// the unpacked data, not among the literals.
struct Entry {
  unsigned char byte;
  std::uint32_t count;
  std::uint32_t start;
};

// A packed form taken apart: literal bytes, table entries and padding count.
struct Packed {
  std::string literals;
  std::vector<Entry> entries;
  std::uint32_t padding = 0;
  std::size_t length = 0;
};

// Reads a number stored lowest byte first by going from its last byte down: 02 01 gives 0x0102, or
// 258.
std::uint32_t Number(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

class PackerTest : public ::testing::Test {
 protected:
  testing::TestEnvironment env;
  // Somewhat larger than the 2,199,000 bytes Unpack may produce, so that limit is met before the
  // buffer is full.
  std::vector<unsigned char> out = std::vector<unsigned char>(2200000);
  // A fixed seed gives the same padding in every run.
  std::minstd_rand generator{5};
  Packer::Random random = [this] { return static_cast<std::uint32_t>(generator()); };

  std::string Pack(const std::string& in) {
    std::int64_t length = Packer::Pack(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out.data(),
                                       out.size(), random);
    EXPECT_GE(length, 0);
    // Copies the result out of the shared buffer, so it can be passed to Unpack, which writes to
    // the same buffer. A failure has been reported by then and yields an empty string.
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  }

  static Packed Parse(const std::string& packed) {
    Packed result;
    result.length = packed.size();
    // The last 21 bytes are the padding count and the 17 closing bytes. Stepping back over the
    // padding leads to the entry count, and seven bytes per entry lead to the end of the literals.
    result.padding = Number(packed, packed.size() - 21, 4);
    std::size_t body = packed.size() - 21 - result.padding;
    std::uint32_t count = Number(packed, body - 4, 4);
    std::size_t table = body - 4 - 7 * count;
    result.literals = packed.substr(0, table);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::size_t at = table + 7 * i;
      // One byte for the value, two for the count and four for the start.
      result.entries.push_back({static_cast<unsigned char>(packed[at]), Number(packed, at + 1, 2), Number(packed, at + 3, 4)});
    }
    return result;
  }

  // Unpacks raw bytes; -1 on failure.
  std::int64_t Unpack(const std::string& packed, std::string* plain = nullptr) {
    std::int64_t length = Packer::Unpack(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(),
                                         out.data(), out.size());
    // On failure plain keeps its old content.
    if (plain && length >= 0) plain->assign(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
    return length;
  }
};

TEST_F(PackerTest, RunsOfEightOrMoreBecomeTableEntries) {
  Packed seven = Parse(Pack("ab" + std::string(7, 'x') + "cd"));
  EXPECT_EQ(seven.literals, "abxxxxxxxcd");
  EXPECT_TRUE(seven.entries.empty());

  Packed eight = Parse(Pack("ab" + std::string(8, 'x') + "cd"));
  EXPECT_EQ(eight.literals, "abcd");
  ASSERT_EQ(eight.entries.size(), 1u);
  EXPECT_EQ(eight.entries[0].byte, 'x');
  // Eight bytes are stored as 7, and the start 2 counts the "ab" before them.
  EXPECT_EQ(eight.entries[0].count, 7u);
  EXPECT_EQ(eight.entries[0].start, 2u);

  // A run is cut after 64,001 bytes: the rest is a run of its own, literal when short.
  Packed cut = Parse(Pack(std::string(64001 + 8, 'y') + std::string(64001 + 3, 'z')));
  // The 64,009 y's split into runs of 64,001 and 8, so the z's begin at 64,009. Of their 64,004
  // bytes three are left over, too few for an entry.
  ASSERT_EQ(cut.entries.size(), 3u);
  EXPECT_EQ(cut.entries[0].count, 64000u);
  EXPECT_EQ(cut.entries[0].start, 0u);
  EXPECT_EQ(cut.entries[1].count, 7u);
  EXPECT_EQ(cut.entries[1].start, 64001u);
  EXPECT_EQ(cut.entries[2].byte, 'z');
  EXPECT_EQ(cut.entries[2].start, 64009u);
  EXPECT_EQ(cut.literals, "zzz");
}

// The limit lies at 100 bytes before padding. Size 95 gives 99 and gets at least 100 bytes of
// padding; size 96 gives 100 and needs just 7, since 100 + 7 + 21 is 128.
TEST_F(PackerTest, PaddingMakesShortDataLongAndEveryLengthAMultipleOfEight) {
  for (std::size_t size : {0, 1, 10, 50, 95, 96, 97, 99, 100, 101, 1000, 1001, 1007}) {
    std::string in;
    // Neighbouring letters differ, so no run forms and the length can be calculated.
    for (std::size_t i = 0; i < size; ++i) in += static_cast<char>('a' + i % 7);
    Packed packed = Parse(Pack(in));
    std::size_t before = size + 4;  // no runs: the literals and the entry count
    EXPECT_EQ(packed.length % 8, 0u) << size;
    EXPECT_EQ(packed.length, before + packed.padding + 21) << size;
    if (before < 100) {
      EXPECT_GE(packed.padding, 100u) << size;
      EXPECT_LE(packed.padding, 199u + 7u) << size;
      EXPECT_GE(packed.length, 100u + before) << size;
    } else {
      EXPECT_LT(packed.padding, 8u) << size;
    }
  }
}

TEST_F(PackerTest, UnpackGivesBackThePackedData) {
  // Covers a run of zero bytes, a run long enough to be cut twice with five bytes left over, and a
  // run that ends the data.
  std::string in = "start" + std::string(20, '\0') + "middle" + std::string(64001 * 2 + 5, 'q') + std::string(8, 'e');
  std::string plain;
  ASSERT_EQ(Unpack(Pack(in), &plain), static_cast<std::int64_t>(in.size()));
  EXPECT_TRUE(plain == in);
}

// Builds a packed form by hand: literals, entries, padding count.
std::string Form(const std::string& literals, const std::vector<Entry>& entries, std::uint32_t padding = 0,
                 std::int64_t countOverride = -1) {
  // The counterpart of Number: lowest byte first.
  auto number = [](std::uint32_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
  };
  std::string form = literals;
  for (const auto& entry : entries) form += static_cast<char>(entry.byte) + number(entry.count, 2) + number(entry.start, 4);
  // A negative override means the true number of entries; anything else lets the count disagree
  // with the table.
  form += number(countOverride >= 0 ? static_cast<std::uint32_t>(countOverride) : static_cast<std::uint32_t>(entries.size()), 4);
  form += std::string(padding, 'p');
  form += number(padding, 4) + std::string(17, 'f');
  return form;
}

TEST_F(PackerTest, UnpackRefusesDataThatNoPackingMade) {
  std::string plain;
  // The count 9 stands for ten x's, placed after one literal: 1 + 10 + 1 bytes.
  ASSERT_EQ(Unpack(Form("ab", {{'x', 9, 1}}, 3), &plain), 12);
  EXPECT_EQ(plain, "a" + std::string(10, 'x') + "b");

  struct Case {
    const char* what;
    std::string packed;
  };
  // The replaced bytes are the padding count: it follows two literals and the entry count in the
  // first case, and the entry count and one padding byte in the second, where 5 - 2 leaves three
  // bytes for a four-byte count. In the row with two runs, the first fills the output up to 12, so
  // a start of 1 lies behind it.
  const std::vector<Case> cases = {
      {"three bytes", "abc"},
      {"shorter than the trailer", std::string(24, '\0')},
      {"longer than the limit", std::string(Packer::kMaxPackedInput + 1, '\0')},
      {"padding count past the start", Form("ab", {}, 0).replace(4 + 2, 4, "\xff\xff\xff\x7f", 4)},
      {"padding count leaving 3 bytes", Form("", {}, 1).replace(5, 4, "\x02\0\0\0", 4)},
      {"entry count too large", Form("ab", {}, 0, 1)},
      {"entry count huge", Form("ab", {}, 0, 0xffffffffu)},
      {"run before the output written", Form("abc", {{'x', 9, 2}, {'y', 9, 1}})},
      {"run after the literals", Form("ab", {{'x', 9, 5}})},
      {"run start huge", Form("ab", {{'x', 9, 0xfffffff0u}})},
  };
  for (const auto& [what, packed] : cases) {
    EXPECT_EQ(Unpack(packed), -1) << what;
  }

  // Runs that together pass 2,199,000 bytes of output.
  std::vector<Entry> many;
  // Makes 35 runs that join end to end, 2,240,035 bytes in all. Without the last one 2,176,034
  // remain, which is within the limit.
  for (std::uint32_t start = 0; start < 2200000; start += 64001) many.push_back({'r', 64000, start});
  EXPECT_EQ(Unpack(Form("", many)), -1);
  many.pop_back();
  EXPECT_GT(Unpack(Form("", many)), 0);
}

}  // namespace
}  // namespace lantern
