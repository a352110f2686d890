/*
 * Checks a scrambler that encodes and decodes one in-memory buffer in place and moves it to and
 * from disk. Tests load plain bytes, encode them under a password, decode the result in the same
 * buffer and compare; others call single stages such as Pack, Encrypt or Unbloat to reach their
 * own failure results. The two sources that vary an encoding, timeSeed and random, can be replaced
 * so that output repeats. Messages for the user are announced with env.ui.ExpectMessage before the
 * call that shows them.
 */
#include "crypto/scrambler.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "crypto/key_material.h"
#include "platform/fake/faulty_files.h"
#include "test_support.h"

namespace lantern {
namespace {

// The generator starts from the same seed at every call, so results repeat, and a shorter result
// is a prefix of a longer one with the same seed.
std::string RandomBytes(std::size_t size, unsigned seed = 7) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Runs of every length from 1 to 70,000 bytes (so also runs cut at 64,001),
// of changing byte values.
std::string RunHeavyBytes(std::size_t size) {
  std::mt19937 generator(11);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    std::size_t run = generator() % 4 == 0 ? generator() % 70000 + 1 : generator() % 12 + 1;
    bytes.append(std::min(run, size - bytes.size()), static_cast<char>(generator()));
  }
  return bytes;
}

using testing::ReadFile;
using testing::WriteFile;

// The time-seeded choices fixed, so that an encoding can be repeated.
void MakeRepeatable(Scrambler& scrambler, int seed = 1234) {
  // The lambda holds the generator through a shared pointer, so it outlives this function and
  // copies of the lambda draw from one sequence. A second encoding with the same scrambler goes on
  // in that sequence; to repeat an encoding, start from a new scrambler as Encoded does.
  auto generator = std::make_shared<std::minstd_rand>(seed);
  scrambler.timeSeed = [seed] { return seed; };
  scrambler.random = [generator] { return static_cast<std::uint32_t>((*generator)()); };
}

std::string Encoded(std::string_view plain, std::string_view password, int seed = 1234) {
  Scrambler scrambler;
  MakeRepeatable(scrambler, seed);
  EXPECT_TRUE(scrambler.AppendText(plain));
  EXPECT_TRUE(scrambler.Encode(password));
  return std::string(scrambler.Text());
}

class ScramblerTest : public ::testing::Test {
 protected:
  testing::TestEnvironment env;
  Scrambler scrambler;
  void SetUp() override { MakeRepeatable(scrambler); }

  // AppendText adds to what is there, so the buffer is cleared first. A failed ASSERT leaves just
  // this helper, not the test that called it.
  void Load(std::string_view bytes) {
    scrambler.Clear();
    ASSERT_TRUE(scrambler.AppendText(bytes));
  }
  // Encodes then decodes the bytes and checks that they come back.
  void ExpectRoundTrip(const std::string& plain, std::string_view password) {
    Load(plain);
    ASSERT_TRUE(scrambler.Encode(password)) << plain.size() << " bytes";
    // The encoded length is a multiple of 8 whatever the plain length was, so Decode has to
    // restore the exact length, which is checked below.
    EXPECT_EQ(scrambler.Length() % 8, 0);
    if (!password.empty() && plain.size() > 16) {
      EXPECT_NE(scrambler.Text().substr(0, 16), plain.substr(0, 16));
    }
    ASSERT_TRUE(scrambler.Decode(password)) << plain.size() << " bytes";
    ASSERT_EQ(scrambler.Length(), static_cast<std::int64_t>(plain.size()));
    EXPECT_TRUE(scrambler.Text() == plain) << plain.size() << " bytes";
  }
};

TEST_F(ScramblerTest, EncodeThenDecodeGivesBackTheBytes) {
  const std::vector<std::size_t> sizes = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 99, 100, 255, 256, 257,
                                          4096, 64001, 64009, 200000};
  // From 53 characters on PaddedPassword adds nothing, and 56 is the longest password accepted.
  // The 0xE9 bytes have the high bit set, so they are negative where char is signed.
  const std::vector<std::string> passwords = {"abc", "Secret password", std::string(53, 'k'), std::string(56, '\xE9'),
                                              "a\0b\xff" + std::string(1, '\0')};
  for (const auto& password : passwords) {
    for (std::size_t size : sizes) {
      ExpectRoundTrip(RandomBytes(size), password);
      ExpectRoundTrip(RunHeavyBytes(size), password);
      ExpectRoundTrip(std::string(size, '\0'), password);
    }
  }
}

TEST_F(ScramblerTest, LargestBuffersRoundTrip) {
  // Runs pack small; random data grows by the inserted bytes and is accepted
  // up to the size a file may have.
  // "pw" inserts nothing into a run of 'A' (65 + 65 and 'p' differ modulo 8),
  // so the largest such buffer is the largest that bloat takes.
  ExpectRoundTrip(std::string(Scrambler::kMaxBloated, 'A'), "pw");
  ExpectRoundTrip(RunHeavyBytes(2000000), "pw");
  ExpectRoundTrip(RandomBytes(1700000), "pw");

  // 1,900,000 bytes are still under the file limit of 1,980,000; it is the bytes inserted while
  // encoding that take the result over it.
  Load(RandomBytes(1900000));
  EXPECT_FALSE(scrambler.Encode("pw"));  // would not load again
}

TEST_F(ScramblerTest, EmptyPasswordLeavesTheBufferAsItIs) {
  Load("plain text");
  EXPECT_TRUE(scrambler.Encode(""));
  EXPECT_EQ(scrambler.Text(), "plain text");
  EXPECT_TRUE(scrambler.Decode(""));
  EXPECT_EQ(scrambler.Text(), "plain text");
}

TEST_F(ScramblerTest, EncodingIsRepeatableWithFixedSourcesAndVariesWithTheTime) {
  std::string text = "<TMFM>1000</TMFM>\r\n<CHN>Heart</CHN>\r\n" + std::string(40, 'x');
  EXPECT_EQ(Encoded(text, "pw", 100), Encoded(text, "pw", 100));
  EXPECT_NE(Encoded(text, "pw", 100), Encoded(text, "pw", 101));

  // By default the seed comes from the clock: the same local minute and second
  // give the same encoding.
  auto withClock = [&] {
    Scrambler fromClock;
    fromClock.AppendText(text);
    EXPECT_TRUE(fromClock.Encode("pw"));
    return std::string(fromClock.Text());
  };
  env.clock.SetLocal(2004, 3, 1, 9, 5);
  std::string first = withClock();
  EXPECT_EQ(first, withClock());
  env.clock.SetLocal(2004, 3, 1, 9, 6);
  EXPECT_NE(first, withClock());
}

// The encoding of a fixed text under the shipped key material. Every
// installation must read every other's files, so this must never change.
TEST_F(ScramblerTest, EncodingUnderTheShippedKeysStaysTheSame) {
  std::string text = "<TMFM>7</TMFM>\r\n<CHN>Golden</CHN>\r\n<ERF>f</ERF>aaaaaaaaaaaaaaaaaaaaaaaaa the end";
  std::string encoded = Encoded(text, "golden", 42);
  std::string hex;
  // Unsigned, so that the shift gives an index from 0 to 15: byte 0xad yields 10 and 13, the
  // digits "ad". As a signed char it would be negative and index before the table.
  for (unsigned char byte : encoded) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  EXPECT_EQ(hex,
            "ad2bd4988e04c4ca5ecaa96b8aa85aa709212b64892a19a082db7117017e9f4df09c4d44b171f0bd5e45d329f762de6856f80c"
            "3291d12bdb161a662cc4cae34f06e50b47f34758c43f4567c544ec0f59a718082d8225240ba6d3168304de5331921a7f37aaa4"
            "5fd9c5159286c8933b8f8c97f2cc53e392a846f314d7ef84e315dc047b36b9d3331a2f35bcd3d62d74341a5af45359bdd5c4fe"
            "09ae027b4d6ab986b6083659ab19e2bbdaa722cdb41db33232c6225f760ab61b61388c2dc85b82a4135215a0c2aca2110dcc71"
            "51281abd6921cd71e7911733d747b1af0b49ac188ed2c4baec087c0fee310eb3031a87e2aa6ac0f454188ed78dcbb7fc9a5566"
            "7af1c84fa4d13371edb0c216f93474d2903f07deaa4aa7c779f588f229d7e6089a");
}

TEST_F(ScramblerTest, WrongPasswordFailsAtTheChecksumWithoutMessages) {
  for (const std::string& plain : {RandomBytes(5000), RunHeavyBytes(300000), std::string("short")}) {
    Load(Encoded(plain, "the right one"));
    EXPECT_FALSE(scrambler.Decode("the wrong one"));
    // Decode works in the buffer, and a failed one may leave it altered, so the encoded text is
    // loaded afresh for the second password.
    Load(Encoded(plain, "the right one"));
    EXPECT_FALSE(scrambler.Decode("the right onf"));
  }
  EXPECT_TRUE(env.ui.messages.empty());  // no position-guard message either
}

TEST_F(ScramblerTest, PasswordLimits) {
  Load("some text to scramble");
  env.ui.ExpectMessage("Password too long error 650");
  EXPECT_FALSE(scrambler.Encode(std::string(57, 'p')));

  Load(Encoded("some text", std::string(56, 'p')));
  env.ui.ExpectMessage("Password too long error 650");
  EXPECT_FALSE(scrambler.Decode(std::string(57, 'p')));

  Load("some text");
  env.ui.ExpectMessage("Password too short - error in code");
  EXPECT_EQ(scrambler.Encrypt("pw"), 0);
  EXPECT_EQ(scrambler.Text(), "some text");
}

TEST_F(ScramblerTest, PaddedPasswordTakesThePadString) {
  std::string_view pad = Keys().Pad();
  // Asserted first because substr(0, 51) would quietly return less from a shorter pad. "ab" gets 2
  // + 51 = 53 characters; at 53 nothing is added, and 60 are not cut.
  ASSERT_EQ(pad.size(), kPadLength);
  EXPECT_EQ(Scrambler::PaddedPassword("ab"), "ab" + std::string(pad.substr(0, 51)));
  EXPECT_EQ(Scrambler::PaddedPassword(std::string(53, 'z')), std::string(53, 'z'));
  EXPECT_EQ(Scrambler::PaddedPassword(std::string(60, 'z')), std::string(60, 'z'));
}

TEST_F(ScramblerTest, StageFailuresShowTheirTextsAndFail) {
  // Bloat: random data that would grow past 2,199,000 bytes. The later
  // stages still run on the unbloated data, each with its own message.
  Load(RandomBytes(Scrambler::kBufferSize));
  env.ui.ExpectMessage("unable to bloat this size buffer- error");
  env.ui.ExpectMessage("table size unexpectedly too small !");
  env.ui.ExpectMessage(" the size passed to the encryptor <1 or >SBUFFER");
  EXPECT_FALSE(scrambler.Encode("pw"));
  EXPECT_EQ(env.ui.messages.size(), 3u);

  // Pack: a full buffer without runs has no room for the table count and padding;
  // the data stays unpacked.
  std::string full = RandomBytes(Scrambler::kBufferSize);
  Load(full);
  env.ui.ExpectMessage("table size unexpectedly too small !");
  EXPECT_FALSE(scrambler.Pack());
  EXPECT_TRUE(scrambler.Text() == full);

  // One byte over the limit gives -1 and a message, whereas the empty buffer below gives 0 and
  // none.
  Load(std::string(Scrambler::kMaxCipherLength + 1, 'e'));
  env.ui.ExpectMessage(" the size passed to the encryptor <1 or >SBUFFER");
  EXPECT_EQ(scrambler.Encrypt("password"), -1);

  Load("");
  EXPECT_EQ(scrambler.Encrypt("password"), 0);

  Load("abc");
  env.ui.ExpectMessage(" the size passed decrypt >SBUFFER or <10000");
  EXPECT_EQ(scrambler.Decrypt("password"), -1);

  Load("twelve bytes");
  env.ui.ExpectMessage("error Scrambling");
  EXPECT_FALSE(scrambler.BlockScramble("password"));
}

TEST_F(ScramblerTest, DamagedDataFailsQuietly) {
  std::string good = Encoded(RunHeavyBytes(100000), "pw");
  // Taking 8 bytes off the end keeps a length divisible by 8 and taking 1 off does not, so a
  // length test alone could not refuse both.
  std::vector<std::string> damaged = {
      "", "ab", "abc", good.substr(0, good.size() - 8), good.substr(0, good.size() - 1), good.substr(8),
      good.substr(0, 8), RandomBytes(8), RandomBytes(64), RandomBytes(1000000),
      std::string(Scrambler::kMaxCipherLength + 8, 'x')};
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 1;
  damaged.push_back(flipped);
  for (const auto& bytes : damaged) {
    Load(bytes);
    EXPECT_FALSE(scrambler.Decode("pw")) << bytes.size() << " bytes";
  }
  EXPECT_TRUE(env.ui.messages.empty());
}

TEST_F(ScramblerTest, UnbloatRefusesDataThatLacksTheInsertedByte) {
  // "\x01\x01" sums to 2; a password byte of 2 modulo 8 asks for an inserted
  // byte after it, which is missing at the end of the data.
  Load(std::string("\x05\x05\x05\x01\x01", 5));
  EXPECT_FALSE(scrambler.Unbloat("\x02zzzz"));
}

TEST_F(ScramblerTest, AppendAndText) {
  EXPECT_TRUE(scrambler.AppendText("abcdef", 3));
  EXPECT_TRUE(scrambler.AppendText("xy", 4));
  EXPECT_TRUE(scrambler.AppendText(std::string_view()));
  EXPECT_TRUE(scrambler.AppendNumber(0x01020304));
  EXPECT_TRUE(scrambler.AppendNumber(-2));
  // 3 + 4 + 4 + 4 = 15 bytes: the first text is cut to 3, the second filled with zeros to 4, and
  // the numbers are stored lowest byte first. The explicit length is needed because the literal
  // holds zero bytes.
  EXPECT_EQ(scrambler.Text(), std::string("abcxy\0\0\x04\x03\x02\x01\xfe\xff\xff\xff", 15));
  EXPECT_EQ(scrambler.Text().data()[scrambler.Length()], '\0');

  scrambler.Clear();
  // With 3 bytes free, the 4-byte pieces are refused whole: had any part been stored, the three
  // letters after them would not fit.
  EXPECT_TRUE(scrambler.AppendText(std::string(Scrambler::kBufferSize - 3, 'a')));
  EXPECT_FALSE(scrambler.AppendNumber(1));
  EXPECT_FALSE(scrambler.AppendText("abcd"));
  EXPECT_TRUE(scrambler.AppendText("abc"));
  EXPECT_EQ(scrambler.Length(), Scrambler::kBufferSize);
  scrambler.Truncate(5);
  EXPECT_EQ(scrambler.Text(), "aaaaa");
}

TEST(ScramblerCountTest, CountsLiveScramblers) {
  int before = Scrambler::LiveCount();
  {
    Scrambler first;
    auto second = std::make_unique<Scrambler>();
    EXPECT_EQ(Scrambler::LiveCount(), before + 2);
  }
  EXPECT_EQ(Scrambler::LiveCount(), before);
}

class ScramblerFileTest : public ScramblerTest {
 protected:
  testing::TempFolder folder;
};

TEST_F(ScramblerFileTest, LoadFileTakesAbsolutePathsUpToTheSizeLimit) {
  std::string path = folder.File("notes.txt");
  WriteFile(path, std::string(Scrambler::kMaxFileSize, 'n'));
  EXPECT_TRUE(scrambler.LoadFile("  " + path));
  EXPECT_EQ(scrambler.Length(), Scrambler::kMaxFileSize);

  // A relative path is refused even where it names a file.
  std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process. The check before it is put back is
  // non-fatal, so a failure cannot leave later tests in the temporary folder.
  std::filesystem::current_path(folder.path());
  EXPECT_FALSE(scrambler.LoadFile("notes.txt"));
  std::filesystem::current_path(before);
  EXPECT_FALSE(scrambler.LoadFile(""));
  EXPECT_FALSE(scrambler.LoadFile(folder.File("missing.txt")));
  EXPECT_EQ(scrambler.Length(), 0);

  WriteFile(path, std::string(Scrambler::kMaxFileSize + 1, 'n'));
  env.ui.ExpectMessage("File (" + path + ") to large (1980001)");
  EXPECT_FALSE(scrambler.LoadFile(path));
  EXPECT_EQ(scrambler.Length(), 0);
}

TEST_F(ScramblerFileTest, SaveFileReplacesTheFileOrLeavesTheOldOne) {
  std::string path = folder.File("chapter.tkb");
  Load(Encoded("the first text", "pw"));
  ASSERT_EQ(scrambler.SaveFile(path), Scrambler::kWritten);
  std::string first = ReadFile(path);
  EXPECT_TRUE(first == scrambler.Text());

  EXPECT_EQ(scrambler.SaveFile("chapter.tkb"), Scrambler::kPathRefused);

  FaultyFiles faulty(1);
  Files* previous = SetFiles(&faulty);
  Load("the second text");
  EXPECT_EQ(scrambler.SaveFile(path), Scrambler::kWriteFailed);
  // SetFiles handed back the object it replaced, which must be installed again before faulty goes
  // out of scope.
  SetFiles(previous);
  EXPECT_EQ(ReadFile(path), first);
  // One directory entry means that the failed save left no helper file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

  ASSERT_TRUE(scrambler.LoadFile(path));
  EXPECT_TRUE(scrambler.Decode("pw"));
  EXPECT_EQ(scrambler.Text(), "the first text");
}

TEST_F(ScramblerFileTest, WriteFileWritesAtOffsetsAndAtTheEnd) {
  std::string path = folder.File("store.tkf");
  WriteFile(path, "0123456789");
  Load("ab");
  // Traced: "ab" at offset 3 replaces the digits 3 and 4, giving 012ab56789; kAtEnd and
  // kModeAppend then add two bytes apiece, append mode in spite of its offset 0.
  EXPECT_EQ(scrambler.WriteFile(path, Scrambler::kModeShared, 3), Scrambler::kWritten);
  EXPECT_EQ(scrambler.WriteFile(path, Scrambler::kModeOpenShared, Scrambler::kAtEnd), Scrambler::kWritten);
  EXPECT_EQ(scrambler.WriteFile(path, Scrambler::kModeAppend, 0), Scrambler::kWritten);
  EXPECT_EQ(ReadFile(path), "012ab56789abab");
  EXPECT_EQ(scrambler.WriteFile("store.tkf", Scrambler::kModeShared, 0), Scrambler::kPathRefused);

  std::string created = folder.File("new.tkf");
  EXPECT_EQ(scrambler.WriteFile(created, Scrambler::kModeExclusive, 4), Scrambler::kWritten);
  EXPECT_EQ(ReadFile(created), std::string("\0\0\0\0ab", 6));

  FaultyFiles faulty(1);
  Files* previous = SetFiles(&faulty);
  EXPECT_EQ(scrambler.WriteFile(path, Scrambler::kModeAppend, 0), Scrambler::kWriteFailed);
  faulty.FailOnWrite(1);
  EXPECT_EQ(scrambler.WriteFile(path, Scrambler::kModeShared, 2), Scrambler::kWriteFailed);
  faulty.FailOnWrite(1);
  EXPECT_EQ(scrambler.WriteFile(folder.File("never.tkf"), 0, 0), Scrambler::kWriteFailed);
  SetFiles(previous);
  EXPECT_EQ(ReadFile(path), "012ab56789abab");
  EXPECT_FALSE(std::filesystem::exists(folder.File("never.tkf")));
}

// A write that the disk stops half-way (here a file size limit) leaves the old
// length, and a file that the write created is removed.
TEST_F(ScramblerFileTest, WriteStoppedHalfWayLeavesTheOldLength) {
  std::string path = folder.File("store.tkf");
  WriteFile(path, "0123456789");
  Load("abcdefghij");

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with an error instead.
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // With 14 bytes allowed, the append has room for 4 of its 10, the write at offset 8 for 6, and
  // the new file for 4 after a gap of 10, so all three can start but not finish.
  limited.rlim_cur = 14;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Results are kept and checked later, because the limit also applies to files the test program
  // itself may write, such as a report.
  int appended = scrambler.WriteFile(path, Scrambler::kModeAppend, 0);
  int atOffset = scrambler.WriteFile(path, Scrambler::kModeShared, 8);
  int created = scrambler.WriteFile(folder.File("new.tkf"), Scrambler::kModeShared, 10);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);

  EXPECT_EQ(appended, Scrambler::kWriteFailed);
  EXPECT_EQ(atOffset, Scrambler::kWriteFailed);
  EXPECT_EQ(created, Scrambler::kWriteFailed);
  // Just the length is compared: the write at offset 8 may have replaced the last two old bytes
  // before it stopped.
  EXPECT_EQ(std::filesystem::file_size(path), 10u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("new.tkf")));
}

}  // namespace
}  // namespace lantern
