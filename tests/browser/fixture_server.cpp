// A small program for the browser tests: the loopback server with the real
// channel and scripts, serving tests/browser/fixtures/ as "pages/".
//
//   lantern_web_fixture --pages DIR --scripts DIR
//
// It prints "BASE <address>" when it listens, then one line per page event:
//   NAVIGATE <text>  (and NAVIGATE-HEX <bytes> for the exact bytes)
//   LOADED <address>
// Command texts are refused, other navigations allowed. Lines on stdin ask
// the page something, fields separated by TABs, and are answered with
// "ANSWER <operation> <ok> <value>":
//   title TEXT | gettitle | click ID | html ID HTML | gethtml ID | body HTML | show PATH
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/web_browser_page.h"
#include "platform/web/web_security.h"
#include "platform/web/web_server.h"

namespace {

using lantern::web::WebBrowserPage;
using lantern::web::WebServer;

std::string Hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

class LoggingEvents final : public lantern::BrowserPageEvents {
 public:
  bool BeforeNavigate(std::string_view url) override {
    std::cout << "NAVIGATE " << url << "\nNAVIGATE-HEX " << Hex(url) << std::endl;
    return !lantern::web::IsCommandText(url);
  }
  void LoadCompleted(std::string_view url) override { std::cout << "LOADED " << url << std::endl; }
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

void Answer(const std::string& operation, bool ok, const std::string& value = "") {
  std::cout << "ANSWER " << operation << " " << (ok ? "true" : "false") << " " << value << std::endl;
}

void Perform(WebBrowserPage& page, const std::vector<std::string>& fields) {
  if (fields.empty()) return;
  const std::string& operation = fields[0];
  auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  if (operation == "title") {
    Answer(operation, page.SetTitle(field(1)));
  } else if (operation == "gettitle") {
    Answer(operation, page.HasDocument(), page.Title());
  } else if (operation == "click") {
    Answer(operation, page.ClickElement(field(1)));
  } else if (operation == "html") {
    Answer(operation, page.SetElementHtml(field(1), field(2), false));
  } else if (operation == "gethtml") {
    auto html = page.ElementHtml(field(1), false);
    Answer(operation, html.has_value(), html.value_or(""));
  } else if (operation == "body") {
    Answer(operation, page.SetBodyHtml(field(1), false));
  } else if (operation == "show") {
    Answer(operation, page.ShowPage(field(1)));
  } else {
    Answer(operation, false, "unknown operation");
  }
}

}  // namespace

int main(int argc, char** argv) {
  WebServer::Options options;
  std::string pages;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--pages") pages = argv[i + 1];
    if (option == "--scripts") options.scriptFolder = argv[i + 1];
  }
  if (pages.empty() || options.scriptFolder.empty()) {
    std::cerr << "usage: lantern_web_fixture --pages DIR --scripts DIR\n";
    return 2;
  }
  WebServer server(options);
  if (!server.Start() || !server.AddFolder("pages", pages)) {
    std::cerr << "cannot start the server\n";
    return 1;
  }
  WebBrowserPage page(server, std::chrono::milliseconds(3000));
  LoggingEvents events;
  page.SetEvents(&events);
  std::cout << "BASE " << server.BaseUrl() << std::endl;

  // The user-interface loop: page events, and the test's questions on stdin.
  std::string pending;
  for (;;) {
    page.DispatchEvents(std::chrono::milliseconds(20));
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) {
      char buffer[4096];
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) break;  // the test closed stdin: stop
      pending.append(buffer, static_cast<size_t>(got));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        Perform(page, Fields(pending.substr(0, end)));
        pending.erase(0, end + 1);
      }
    }
  }
  server.Stop();
  return 0;
}
