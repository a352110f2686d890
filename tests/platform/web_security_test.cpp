#include "platform/web/web_security.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace lantern::web {
namespace {

TEST(WebSecurityTest, OnlyTheServersOwnHostAndOriginAreAdmitted) {
  struct Case {
    std::string value;
    bool host;
    bool origin;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:8123", true, false},
      {"http://127.0.0.1:8123", false, true},
      {"localhost:8123", false, false},        // a name can be rebound by anyone
      {"127.0.0.1:8124", false, false},
      {"127.0.0.1", false, false},
      {"evil.example:8123", false, false},
      {"http://evil.example", false, false},
      {"https://127.0.0.1:8123", false, false},
      {"null", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOwnHost(c.value, 8123), c.host) << c.value;
    EXPECT_EQ(IsOwnOrigin(c.value, 8123), c.origin) << c.value;
  }
}

TEST(WebSecurityTest, TokensAreFreshHexOf128Bits) {
  std::string first = NewToken();
  std::string second = NewToken();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(WebSecurityTest, PercentDecodingRefusesBrokenEscapesAndNul) {
  EXPECT_EQ(PercentDecode("a%20b%2Fc%fc"), std::optional<std::string>("a b/c\xfc"));
  EXPECT_EQ(PercentDecode("plain"), std::optional<std::string>("plain"));
  EXPECT_EQ(PercentDecode("bad%2"), std::nullopt);
  EXPECT_EQ(PercentDecode("bad%zz"), std::nullopt);
  EXPECT_EQ(PercentDecode("nul%00here"), std::nullopt);
}

TEST(WebSecurityTest, CommandTextsAreFoundAnywhereInTheText) {
  EXPECT_TRUE(IsCommandText("CommandThinketREDRAW"));
  EXPECT_TRUE(IsCommandText("/abc/pages/CommandThinketUrgentFINISHONSCREENEDIT"));
  EXPECT_TRUE(IsCommandText("CommandEditTextDlgTW120"));
  EXPECT_TRUE(IsCommandText("x/CommandTriageAssist3"));
  EXPECT_FALSE(IsCommandText("help.htm"));
  EXPECT_FALSE(IsCommandText("commandthinketredraw"));  // the prefixes are matched as written
}

class ResolveInsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    served = temp.path() / "served";
    fs::create_directories(served / "sub");
    fs::create_directories(temp.path() / "servedother");
    std::ofstream(served / "page.htm") << "x";
    std::ofstream(served / "sub" / "pic.png") << "x";
    std::ofstream(temp.path() / "secret.txt") << "x";
    std::ofstream(temp.path() / "servedother" / "file.txt") << "x";
    fs::create_symlink(temp.path() / "secret.txt", served / "link-out.txt");
    fs::create_symlink(served / "sub" / "pic.png", served / "link-in.png");
    fs::create_symlink(temp.path() / "servedother", served / "dir-out");
  }
  lantern::testing::TempFolder temp;
  std::filesystem::path served;
};

TEST_F(ResolveInsideTest, ServesOnlyRegularFilesInsideTheFolderAfterResolvingLinks) {
  struct Case {
    std::string relative;
    bool served;
  };
  const std::vector<Case> cases = {
      {"page.htm", true},
      {"sub/pic.png", true},
      {"link-in.png", true},          // a link that stays inside
      {"link-out.txt", false},        // a link that leaves the folder
      {"dir-out/file.txt", false},    // through a linked folder outside
      {"../secret.txt", false},
      {"sub/../page.htm", false},     // ".." is refused before the file system is asked
      {"../servedother/file.txt", false},  // a sibling whose name starts like the folder
      {"/etc/passwd", false},
      {"", false},
      {"sub", false},                 // folders are not listed
      {"sub//pic.png", false},
      {"missing.htm", false},
  };
  for (const Case& c : cases) {
    auto resolved = ResolveInside(served, c.relative);
    EXPECT_EQ(resolved.has_value(), c.served) << c.relative;
  }
  EXPECT_EQ(ResolveInside(served, "link-in.png"), std::filesystem::canonical(served / "sub" / "pic.png"));
}

}  // namespace
}  // namespace lantern::web
