// The loopback server on a real socket, talked to byte by byte: what it
// answers to requests without its token, how much of a request it reads
// before it refuses it, and that idle connections hold nothing up.
#include "platform/web/web_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/loopback_client.h"
#include "platform/web/web_security.h"
#include "test_support.h"

namespace lantern::web {
namespace {

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lantern::testing::WriteFile((temp.path() / "page.txt").string(), "served text");
    server = std::make_unique<WebServer>(WebServer::Options{});
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(server->AddFolder("files", temp.path()));
    host = "127.0.0.1:" + std::to_string(server->Port());
  }

  std::string Get(const std::string& target, const std::string& hostHeader) {
    Client client(server->Port());
    client.Send("GET " + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n");
    return client.Receive();
  }

  // The head of a POST to the channel with the server's own Host and Origin.
  std::string PostHead(const std::string& target, size_t length, std::string_view more = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           std::string(more) + "\r\n";
  }

  lantern::testing::TempFolder temp;
  std::unique_ptr<WebServer> server;
  std::string host;
};

TEST_F(WebServerTest, AddressesWithoutTheTokenGetAPageThatSaysWhichAddressToUse) {
  std::string token = server->Token();
  std::string wrongToken = token;
  wrongToken[5] = wrongToken[5] == 'a' ? 'b' : 'a';
  struct Case {
    std::string target;
    std::string host;
  };
  const std::vector<Case> cases = {
      {"/", host},
      {"/files/page.txt", host},
      {"/" + wrongToken + "/files/page.txt", host},
      {"/" + token, host},                       // the token without the slash after it
      {"/" + token + "/files/page.txt", "localhost:" + std::to_string(server->Port())},
  };
  for (const Case& c : cases) {
    std::string response = Get(c.target, c.host);
    EXPECT_EQ(StatusLine(response), "HTTP/1.1 403 Forbidden") << c.target;
    EXPECT_NE(response.find("Content-Type: text/html"), std::string::npos) << c.target;
    EXPECT_NE(Body(response).find("the address that <code>lantern</code> printed"), std::string::npos) << c.target;
    EXPECT_EQ(response.find(token), std::string::npos) << c.target;
  }

  std::string icon = Get("/favicon.ico", host);
  EXPECT_EQ(StatusLine(icon), "HTTP/1.1 200 OK");
  EXPECT_NE(icon.find("Content-Type: image/png"), std::string::npos);
  EXPECT_TRUE(Body(icon).starts_with("\x89PNG\r\n\x1a\n"));

  std::string file = Get("/" + token + "/files/page.txt", host);
  EXPECT_EQ(StatusLine(file), "HTTP/1.1 200 OK");
  EXPECT_EQ(Body(file), "served text");
}

TEST_F(WebServerTest, OneConnectionCarriesRequestsOneAfterAnother) {
  std::string get = "GET /" + server->Token() + "/files/page.txt HTTP/1.1\r\nHost: " + host + "\r\n";
  std::string answer = R"({"id":99,"ok":true})";
  Client client(server->Port());
  // Sent at once: each request must end exactly where the next begins.
  client.Send(get + "\r\n" + PostHead("/" + server->Token() + "/channel/answer", answer.size()) + answer + get +
              "Connection: close\r\n\r\n");
  std::string responses = client.Receive();
  std::vector<std::string> statuses;
  for (size_t at = responses.find("HTTP/1.1 "); at != std::string::npos; at = responses.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(responses.substr(at, 12));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"HTTP/1.1 200", "HTTP/1.1 204", "HTTP/1.1 200"})) << responses;
}

TEST_F(WebServerTest, ABodyIsReadOnlyFromARequestWithTheTokenAndUpToItsLimit) {
  constexpr size_t kHuge = 60u << 20;
  // The server answers from the head and closes; the client cannot get more
  // than the sockets' buffers on their way (a few MB on loopback).
  constexpr size_t kMostTaken = 16u << 20;
  const std::string channel = "/" + server->Token() + "/channel/answer";
  struct Case {
    std::string name;
    std::string head;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"no token", PostHead("/channel/answer", kHuge), "HTTP/1.1 403 Forbidden"},
      {"another Origin",
       "POST " + channel + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://evil.example\r\nContent-Length: " +
           std::to_string(kHuge) + "\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"too long with the token", PostHead(channel, kMaxBodyLength + 1), "HTTP/1.1 413 Payload Too Large"},
      {"no length", "POST " + channel + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                        "\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 411 Length Required"},
  };
  for (const Case& c : cases) {
    Client client(server->Port());
    size_t sent = client.Send(c.head, kHuge);
    EXPECT_LT(sent, kMostTaken) << c.name;
    EXPECT_EQ(StatusLine(client.Receive()), c.status) << c.name;
  }

  // The longest body allowed is read whole.
  std::string prefix = R"({"id":7,"ok":true,"value":")";
  std::string answer = prefix + std::string(kMaxBodyLength - prefix.size() - 2, 'a') + "\"}";
  std::string request = PostHead(channel, answer.size(), "Connection: close\r\n") + answer;
  Client client(server->Port());
  EXPECT_EQ(client.Send(request), request.size());
  EXPECT_EQ(StatusLine(client.Receive()), "HTTP/1.1 204 No Content");
}

TEST_F(WebServerTest, HeadsTooLargeOrWithTooManyLinesAreRefused) {
  std::string start = "GET /" + server->Token() + "/files/page.txt HTTP/1.1\r\nHost: " + host + "\r\n";
  std::string manyLines;
  for (size_t i = 0; i <= kMaxHeaderLines; ++i) manyLines += "X-Line-" + std::to_string(i) + ": x\r\n";
  struct Case {
    std::string name;
    std::string head;
    size_t filler;  // header bytes that follow without end
  };
  const std::vector<Case> cases = {
      {"too many lines", start + manyLines + "\r\n", 0},
      {"one line too long", start + "X-Long: " + std::string(kMaxHeadLength, 'y') + "\r\n\r\n", 0},
      {"a head without end", start + "X-Endless: ", 30u << 20},
  };
  for (const Case& c : cases) {
    Client client(server->Port());
    size_t sent = client.Send(c.head, c.filler);
    EXPECT_LT(sent, 16u << 20) << c.name;
    EXPECT_EQ(StatusLine(client.Receive()), "HTTP/1.1 431 Request Header Fields Too Large") << c.name;
  }
  // Just under the limits the request is served.
  std::string fewLines;
  for (size_t i = 0; i + 3 < kMaxHeaderLines; ++i) fewLines += "X-Line-" + std::to_string(i) + ": x\r\n";
  std::string response = Get("/" + server->Token() + "/files/page.txt", host + "\r\n" + fewLines + "X-End: y");
  EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
}

TEST_F(WebServerTest, IdleAndSlowConnectionsDoNotHoldUpARequest) {
  // Far more than the server serves at the same time: some send nothing,
  // some half a head and then nothing.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<Client>(server->Port()));
    ASSERT_TRUE(idle.back()->connected());
    if (i % 2 == 1) idle.back()->Send("GET /" + server->Token() + "/files/page.txt HTTP/1.1\r\nHost: ");
  }
  // The client gives up after its receive time-out (30 s); a server that
  // gave each idle connection a worker for a few seconds would answer later.
  std::string response = Get("/" + server->Token() + "/files/page.txt", host);
  EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
  EXPECT_EQ(Body(response), "served text");
}

TEST(WebServerPortTest, ASecondServerCannotTakeAPortThatIsServed) {
  WebServer first(WebServer::Options{});
  ASSERT_TRUE(first.Start());
  WebServer::Options options;
  options.port = first.Port();
  WebServer second(options);
  EXPECT_FALSE(second.Start());
  EXPECT_NE(second.StartError().find("Port " + std::to_string(first.Port()) + " on 127.0.0.1 is in use"),
            std::string::npos)
      << second.StartError();
  first.Stop();
  // Once the first has stopped, the port can be had again.
  WebServer third(options);
  EXPECT_TRUE(third.Start()) << third.StartError();
}

}  // namespace
}  // namespace lantern::web
