// lantern-tool from the shell: the built program run with real files.
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "crypto/key_material.h"
#include "tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// With nothing put ahead of the arguments, each test here writes the whole command line, the
// command's name included.
class LanternToolTest : public testing::ToolTest {
 protected:
  LanternToolTest() : ToolTest("") {}
};

TEST_F(LanternToolTest, EncodeThenDecodeRoundTripsAFile) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 generator(3);
  std::string plain(250000, '\0');
  // About a third of the bytes are 'a' and the others are the low byte of a random number, so zero
  // bytes and line breaks occur too and the file is truly binary.
  for (auto& byte : plain) byte = static_cast<char>(generator() % 3 == 0 ? 'a' : generator());
  WriteFile(folder.File("plain.bin"), plain);
  WriteFile(folder.File("password"), "correct horse\n");
  // Differs from the right password in its last letter only.
  WriteFile(folder.File("wrong"), "correct horsf\n");

  ASSERT_EQ(Run("encode --password-file password plain.bin coded.bin"), 0) << err;
  std::string coded = ReadFile(folder.File("coded.bin"));
  EXPECT_EQ(coded.size() % 8, 0u);
  EXPECT_EQ(coded.find(plain.substr(0, 64)), std::string::npos);

  // With no file named, decode reads standard input and writes standard output. The second form
  // below takes the password from standard input instead, so there the coded file has to be named.
  ASSERT_EQ(Run("decode --password-file password < coded.bin"), 0) << err;
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print 250000 bytes of binary.
  EXPECT_TRUE(out == plain);
  ASSERT_EQ(Run("decode --password-file - coded.bin - < password"), 0) << err;
  EXPECT_TRUE(out == plain);

  // A wrong password fails and leaves the output file as it was.
  WriteFile(folder.File("kept.bin"), "old content");
  EXPECT_EQ(Run("decode --password-file wrong coded.bin kept.bin"), 1);
  EXPECT_NE(err.find("decoding failed"), std::string::npos);
  EXPECT_EQ(ReadFile(folder.File("kept.bin")), "old content");
}

TEST_F(LanternToolTest, SystemKeysAreUsedByNameAndNeverShown) {
  ASSERT_EQ(Run("keys"), 0) << err;
  std::string expected;
  // One name to a line, in the order of KeyNames(); the comparison is exact, so any further output
  // fails the test.
  for (const auto& name : KeyNames()) expected += name + "\n";
  EXPECT_EQ(out, expected);
  for (const auto& name : KeyNames()) EXPECT_EQ(out.find(std::string(Keys().Value(name))), std::string::npos);

  WriteFile(folder.File("settings.txt"), "<AmericanDatesTF>f</AmericanDatesTF>");
  // The shell reports the status of the last command in a pipe, here decode. A failed encode would
  // show in the decoded text instead. Run supplies only the first program, so the second is
  // written out with its path.
  ASSERT_EQ(Run("encode --key settings settings.txt | '" LANTERN_TOOL "' decode --key settings"), 0) << err;
  EXPECT_EQ(out, "<AmericanDatesTF>f</AmericanDatesTF>");
  // An unknown key name gives 1 and not 2: the arguments are well formed, but the key cannot be
  // found.
  EXPECT_EQ(Run("encode --key colour settings.txt"), 1);
  EXPECT_NE(err.find("no key named 'colour'"), std::string::npos);
}

TEST_F(LanternToolTest, HelpAndBadArguments) {
  for (const char* command : {"keys", "encode", "decode"}) {
    EXPECT_EQ(Run(std::string(command) + " --help"), 0) << command;
    EXPECT_NE(out.find(std::string("usage: lantern-tool ") + command), std::string::npos);
  }
  WriteFile(folder.File("password"), "pw");
  // A lone line break counts as an empty password, as the table below expects.
  WriteFile(folder.File("empty"), "\n");
  // One byte more than the 1980000 that the error message names as the limit.
  WriteFile(folder.File("huge.png"), std::string(1980001, 'x'));
  std::filesystem::create_directory(folder.File("folder.bin"));
  std::filesystem::create_directory(folder.File("shelf"));
  std::filesystem::create_directory(folder.File("shelf/folder.png"));
  // Exit 2: the command line cannot be taken; exit 1: the work failed.
  struct Case {
    std::string arguments;
    int status;
    // Looked for anywhere in standard error, so a row may give just the part of the message that
    // matters to it.
    std::string error;
  };
  // The rows run in order in one folder. "store list" comes after three failed "store add" rows
  // and must still find no store, so a failed add may not leave one behind. Some rows also fix
  // which fault is reported first: "--kind" with check gives 2 although the chapter is missing as
  // well. 2147483648 is 2^31, one more than a signed 32-bit number can hold.
  const std::vector<Case> cases = {
      {"", 2, "usage: lantern-tool COMMAND"},
      {"frobnicate", 2, "lantern-tool: unknown command: frobnicate"},
      {"encode plain.bin", 2, "lantern-tool: give --password-file FILE or --key NAME"},
      {"encode --password-file missing plain.bin", 1, "cannot read the password file 'missing': it does not exist"},
      {"encode --password-file empty password", 1, "lantern-tool: the password is empty"},
      {"encode --password-file password missing.bin", 1, "lantern-tool: cannot read 'missing.bin': it does not exist"},
      {"encode --password-file password folder.bin", 1, "cannot read 'folder.bin': it is a folder"},
      {"encode --password-file - -", 2, "standard input cannot give both"},
      {"encode --password-file password --key settings password", 2, "give one of --password-file and --key"},
      {"encode --key settings --key settings password", 2, "--key is given twice"},
      {"decode --password-file password a b c", 2, "lantern-tool: too many arguments"},
      {"decode --password-file password --verbose", 2, "lantern-tool: unknown option: --verbose"},
      {"decode --password-file", 2, "--password-file needs a value"},
      {"decode --key settings --keys missing.keys password", 1, "cannot read the key material file"},
      {"keys extra", 2, "lantern-tool: unknown argument: extra"},
      {"store list", 2, "lantern-tool: give a command and a chapter"},
      {"store extract Botany.tkb one -", 2, "lantern-tool: not an object number: one"},
      {"store extract Botany.tkb 2147483648 -", 2, "not an object number: 2147483648"},
      {"store list Botany.tkb --verbose", 2, "unknown option: --verbose"},
      {"store add Botany.tkb missing.png", 1, "lantern-tool: cannot read 'missing.png': it does not exist"},
      {"store add Botany.tkb shelf/folder.png", 1, "cannot read 'shelf/folder.png': it is a folder"},
      {"store add Botany.tkb huge.png", 1, "cannot read 'huge.png': it holds 1980001 bytes, more than the 1980000"},
      {"store list Botany.tkb", 1, "lantern-tool: no store"},
      {"chapter", 2, "lantern-tool: give a command"},
      {"chapter dump", 2, "usage: lantern-tool chapter dump FILE"},
      {"chapter dump Missing.tkb", 1, "lantern-tool: cannot read 'Missing.tkb': it does not exist"},
      {"chapter check --kind 2 Missing.tkb", 2, "--kind belongs to pack only"},
      {"chapter frobnicate x", 2, "unknown chapter command: frobnicate"},
      {"chapter pack missing.txt Botany.tkb", 1, "cannot read 'missing.txt': it does not exist"},
  };
  for (const auto& [arguments, status, error] : cases) {
    // The empty standard input lets a command that reads it come to the end at once instead of
    // waiting for a terminal.
    EXPECT_EQ(Run(arguments + " </dev/null"), status) << arguments << ": " << err;
    EXPECT_NE(err.find(error), std::string::npos) << arguments << ": " << err;
    // rfind with position 0 tests only the start of the text, so every message must open with the
    // tool's name or with its usage.
    EXPECT_EQ(err.rfind("lantern-tool: ", 0) == 0 || err.rfind("usage:", 0) == 0, true) << arguments << ": " << err;
  }
  // Root can read a file whatever its mode, so the refusal can only be seen as another user.
  if (::getuid() != 0) {
    WriteFile(folder.File("secret.bin"), "secret");
    std::filesystem::permissions(folder.File("secret.bin"), std::filesystem::perms::none);
    EXPECT_EQ(Run("encode --password-file password secret.bin"), 1);
    EXPECT_NE(err.find("cannot read 'secret.bin': no permission to read it"), std::string::npos) << err;
  }
}

TEST_F(LanternToolTest, VersionOptionsEndAndLostOutput) {
  ASSERT_EQ(Run("--version"), 0) << err;
  EXPECT_EQ(out, "lantern-tool " LANTERN_VERSION "\n");
  ASSERT_EQ(Run("version"), 0) << err;
  EXPECT_EQ(out, "lantern-tool " LANTERN_VERSION "\n");

  // After "--" a name that begins with a dash is a name.
  WriteFile(folder.File("-leaf.png"), "a leaf");
  ASSERT_EQ(Run("store add Botany.tkb -- -leaf.png"), 0) << err;
  // The first object of a new store gets the number 0, which the extract commands below rely on.
  EXPECT_EQ(out.rfind("0 ", 0), 0u) << out;
  ASSERT_EQ(Run("store extract -- Botany.tkb 0 -copy.png"), 0) << err;
  EXPECT_EQ(ReadFile(folder.File("-copy.png")), "a leaf");
  ASSERT_EQ(Run("encode --key settings -- -leaf.png -coded"), 0) << err;
  // A single "-" still means standard output after "--"; only longer names that begin with a dash
  // change their meaning there.
  ASSERT_EQ(Run("decode --key settings -- -coded -"), 0) << err;
  EXPECT_EQ(out, "a leaf");
  EXPECT_EQ(Run("store add Botany.tkb -leaf.png"), 2);
  EXPECT_NE(err.find("unknown option: -leaf.png"), std::string::npos) << err;

  // Output that cannot be written is a failure, said on standard error.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // These commands use the store and the file -coded made above, so they must stay after those
  // steps. Writing to /dev/full fails as a full disk would.
  for (const char* arguments : {"--version", "keys", "store list Botany.tkb", "store check Botany.tkb",
                                "store extract Botany.tkb 0 -", "decode --key settings -coded", "store --help"}) {
    std::string line = arguments;
    // The file's name begins with a dash and needs "--" before it: "decode --key settings -coded"
    // becomes "decode --key settings -- -coded". The 6 is the length of "-coded".
    if (line.find("-coded") != std::string::npos) line.replace(line.find("-coded"), 6, "-- -coded");
    // The second argument is where standard output goes. Output as short as the version may wait
    // in a buffer until the program ends, so a failure at that last flush has to count too.
    EXPECT_EQ(Run(line, "/dev/full"), 1) << arguments;
    EXPECT_NE(err.find("lantern-tool: cannot write to standard output"), std::string::npos) << arguments << ": " << err;
  }
}

}  // namespace
}  // namespace lantern

#endif  // LANTERN_TOOL
