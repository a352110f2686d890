// lantern-tool from the shell: the built program run with real files.
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/wait.h>

#include "document/key_material.h"
#include "tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class LanternToolTest : public testing::ToolTest {
 protected:
  LanternToolTest() : ToolTest("") {}
};

TEST_F(LanternToolTest, EncodeThenDecodeRoundTripsAFile) {
  std::mt19937 generator(3);
  std::string plain(250000, '\0');
  for (auto& byte : plain) byte = static_cast<char>(generator() % 3 == 0 ? 'a' : generator());
  WriteFile(folder.File("plain.bin"), plain);
  WriteFile(folder.File("password"), "correct horse\n");
  WriteFile(folder.File("wrong"), "correct horsf\n");

  ASSERT_EQ(Run("encode --password-file password plain.bin coded.bin"), 0) << err;
  std::string coded = ReadFile(folder.File("coded.bin"));
  EXPECT_EQ(coded.size() % 8, 0u);
  EXPECT_EQ(coded.find(plain.substr(0, 64)), std::string::npos);

  ASSERT_EQ(Run("decode --password-file password < coded.bin"), 0) << err;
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
  for (const auto& name : KeyNames()) expected += name + "\n";
  EXPECT_EQ(out, expected);
  for (const auto& name : KeyNames()) EXPECT_EQ(out.find(std::string(Keys().Value(name))), std::string::npos);

  WriteFile(folder.File("settings.txt"), "<AmericanDatesTF>f</AmericanDatesTF>");
  ASSERT_EQ(Run("encode --key settings settings.txt | '" LANTERN_TOOL "' decode --key settings"), 0) << err;
  EXPECT_EQ(out, "<AmericanDatesTF>f</AmericanDatesTF>");
  EXPECT_EQ(Run("encode --key colour settings.txt"), 1);
  EXPECT_NE(err.find("no key named 'colour'"), std::string::npos);
}

TEST_F(LanternToolTest, HelpAndBadArguments) {
  for (const char* command : {"keys", "encode", "decode"}) {
    EXPECT_EQ(Run(std::string(command) + " --help"), 0) << command;
    EXPECT_NE(out.find(std::string("usage: lantern-tool ") + command), std::string::npos);
  }
  WriteFile(folder.File("password"), "pw");
  WriteFile(folder.File("empty"), "\n");
  struct Case {
    std::string arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"encode plain.bin", "give --password-file FILE or --key NAME"},
      {"encode --password-file missing plain.bin", "cannot read the password file 'missing'"},
      {"encode --password-file empty password", "the password is empty"},
      {"encode --password-file password missing.bin", "cannot read 'missing.bin'"},
      {"encode --password-file - -", "standard input cannot give both"},
      {"encode --password-file password --key settings password", "give one of --password-file and --key"},
      {"decode --password-file password a b c", "too many arguments"},
      {"decode --password-file password --verbose", "unknown option: --verbose"},
      {"decode --key settings --keys missing.keys password", "cannot read the key material file"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(Run(arguments + " </dev/null"), 1) << arguments;
    EXPECT_NE(err.find(error), std::string::npos) << arguments << ": " << err;
  }
}

}  // namespace
}  // namespace lantern

#endif  // LANTERN_TOOL
