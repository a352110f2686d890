/*
 * Checks the rules that decide which requests the loopback server admits and which files it may
 * hand out. The small checks come first: own Host and Origin, token form, percent-decoding and
 * command texts. The request test then runs whole heads through HeadEnd, ReadRequestHead and
 * ScreenRequest in that order, each step working on what the one before it established. The last
 * part builds a folder tree on disk with links and a sibling folder, and asks ResolveInside which
 * relative paths lead to a file inside.
 */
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
  // Each value is tried both as a Host and as an Origin. A Host carries no scheme and an Origin
  // needs one, so no row is true in both columns. The port has to match too: 8124 fails against
  // 8123.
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
  // One hex digit holds 4 bits, so 128 bits take 128 / 4 = 32 digits.
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(WebSecurityTest, PercentDecodingRefusesBrokenEscapesAndNul) {
  // Hex digits count in either case, and an escaped slash becomes a real one. The byte 0xFC comes
  // out as it is, without a check for valid UTF-8.
  EXPECT_EQ(PercentDecode("a%20b%2Fc%fc"), std::optional<std::string>("a b/c\xfc"));
  EXPECT_EQ(PercentDecode("plain"), std::optional<std::string>("plain"));
  EXPECT_EQ(PercentDecode("bad%2"), std::nullopt);
  EXPECT_EQ(PercentDecode("bad%zz"), std::nullopt);
  // A decoded NUL would end the path early wherever it is passed on as a C string, so the whole
  // text is refused.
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

TEST(WebSecurityTest, RequestHeadsAreJudgedBeforeAnyBodyIsRead) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string host = "Host: 127.0.0.1:8123\r\n";
  const std::string origin = "Origin: http://127.0.0.1:8123\r\n";
  // This ends after the Host line, without the blank line that closes a head, so that each case
  // can add its own headers and then the final line break.
  const std::string post = "POST /" + token + "/channel/answer HTTP/1.1\r\n" + host;
  struct Case {
    std::string head;
    int status;
    std::string path;
  };
  // Status 0 means that the request may go on; otherwise the status is the answer to send and the
  // path stays empty. An admitted path has lost the token and the query but is still
  // percent-encoded: "/<token>/home/a%20b.htm?x=1" gives "home/a%20b.htm". A GET passes without an
  // Origin, a POST does not. The body limit is inclusive: kMaxBodyLength passes and one byte more
  // gives 413.
  const std::vector<Case> cases = {
      {"GET /" + token + "/home/a%20b.htm?x=1 HTTP/1.1\r\n" + host + "\r\n", 0, "home/a%20b.htm"},
      {"HEAD /" + token + "/lantern/channel.js HTTP/1.0\r\nhost:\t127.0.0.1:8123 \r\n\r\n", 0, "lantern/channel.js"},
      {post + origin + "Content-Length: 5\r\n\r\n", 0, "channel/answer"},
      {"GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n", 200, ""},
      {"GET / HTTP/1.1\r\n" + host + "\r\n", 403, ""},
      {"GET /" + token + " HTTP/1.1\r\n" + host + "\r\n", 403, ""},
      {"GET /" + token + "/x HTTP/1.1\r\nHost: localhost:8123\r\n\r\n", 403, ""},
      {"GET /" + token + "/x HTTP/1.1\r\n\r\n", 403, ""},                        // no Host
      {post + "Content-Length: 5\r\n\r\n", 403, ""},                              // no Origin
      {post + "Origin: http://evil.example\r\nContent-Length: 5\r\n\r\n", 403, ""},
      {"PUT /" + token + "/x HTTP/1.1\r\n" + host + "\r\n", 405, ""},
      {post + origin + "\r\n", 411, ""},                                          // no length
      {post + origin + "Transfer-Encoding: chunked\r\n\r\n", 411, ""},
      {post + origin + "Content-Length: " + std::to_string(kMaxBodyLength) + "\r\n\r\n", 0, "channel/answer"},
      {post + origin + "Content-Length: " + std::to_string(kMaxBodyLength + 1) + "\r\n\r\n", 413, ""},
      // Anything the library could read differently is malformed.
      {"GET /" + token + "/x HTTP/1.1\r\n" + host + host + "\r\n", 400, ""},        // two Hosts
      {post + origin + origin + "Content-Length: 5\r\n\r\n", 400, ""},
      {post + origin + "Content-Length: 5\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {post + origin + "Content-Length: +5\r\n\r\n", 400, ""},
      {"GET /" + token + "/x HTTP/1.1\n" + host + "\r\n", 400, ""},               // a bare LF
      {"GET /" + token + "/x HTTP/1.1\r\nX: a\rb\r\n" + host + "\r\n", 400, ""},
      {"GET  /" + token + "/x HTTP/1.1\r\n" + host + "\r\n", 400, ""},
      {"GET http://127.0.0.1:8123/" + token + "/x HTTP/1.1\r\n" + host + "\r\n", 400, ""},
      {"GET /" + token + "/x HTTP/2\r\n" + host + "\r\n", 400, ""},
      {"GET /" + token + "/x HTTP/1.1\r\n folded: x\r\n" + host + "\r\n", 400, ""},
      {"GET /" + token + "/x HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\n", 400, ""},  // a GET with a body
  };
  for (const Case& c : cases) {
    // The added "body" shows that HeadEnd returns the position just after the blank line, not the
    // length of the text it was given.
    ASSERT_EQ(HeadEnd(c.head + "body"), c.head.size()) << c.head;
    RequestHead head = ReadRequestHead(c.head);
    Screening screening = ScreenRequest(head, token, 8123);
    EXPECT_EQ(screening.status, c.status) << c.head;
    EXPECT_EQ(screening.path, c.path) << c.head;
  }
  // Without the blank line the head is incomplete, and npos tells the caller so.
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string_view::npos);
}

// Builds a served folder with two files, and next to it a secret file and a second folder that
// must stay out of reach. The links cover the three cases that matter: to a file inside, to a file
// outside and to a folder outside. The tree lives in temp, so each test gets a new one.
class ResolveInsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    served = temp.path() / "served";
    fs::create_directories(served / "sub");
    // The name begins with "served" on purpose: a plain comparison of path prefixes would take
    // this folder for a part of the served one.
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
  // The result is the real file behind the link, not the link's own path. The expected path is
  // made canonical as well, since the temporary folder may itself be reached through a link.
  EXPECT_EQ(ResolveInside(served, "link-in.png"), std::filesystem::canonical(served / "sub" / "pic.png"));
}

}  // namespace
}  // namespace lantern::web
