// quillstone-floater: the gatherer. A small page beside the person's reading,
// served on 127.0.0.1 with its own token, that gathers pasted or typed text
// into a card (gatherer/gatherer_window.h) and hands finished cards to the
// study program through "float.dat" in the Lantern home and the instance
// message "ADD_FLOAT_CARD_TO_CHAPTER".
//
//   quillstone-floater [--home DIR] [--port N] [--no-browser] [--browser COMMAND] [--] [CHAPTER]
//
// Without a chapter it asks for one (Open Chapter) once its page is up. It
// ends with "Exit", a signal, or when its page has gone away for a while.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/file_object_store.h"
#include "gatherer/gatherer_window.h"
#include "platform/browser_page.h"
#include "platform/console_ui.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/instance_bus.h"
#include "platform/ui.h"
#include "platform/web/browser_start.h"
#include "platform/web/web_browser_page.h"
#include "platform/web/web_server.h"
#include "platform/web/web_ui.h"
#include "shell/start_up.h"

namespace lantern {
namespace {

// The timer with this id both dispatches the page's events and watches for a page that has gone.
constexpr int kDispatchTimerId = 1;
// The absence must last longer than this: a page that connects again sooner clears the count and
// the gatherer goes on.
constexpr std::chrono::milliseconds kGoneGrace(4000);
constexpr std::string_view kUsage =
    "Usage: quillstone-floater [--home DIR] [--port N] [--no-browser] [--browser COMMAND] [--] [CHAPTER]\n"
    "Gathers pasted or typed text into cards for the chapter and hands them to Lantern.\n";

// A filled `error` means the other fields must not be used. Run looks at it before `help`, so a
// bad command line ends with 2 even when help was asked for too.
struct Options {
  std::string home;
  int port = 0;
  bool noBrowser = false;
  std::string browser;
  std::string chapter;
  std::string error;
  bool help = false;
};

// Reads the words from left to right. For example "--port 8080 -- --notes" gives port 8080 and the
// chapter "--notes", because after "--" every word counts as a chapter.
Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Moves `i` on, so the loop does not read the value again as a word of its own. The next word
    // is taken whatever it looks like: "--home --port" makes the home "--port".
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) {
        options.error = word + " needs a value";
        return std::nullopt;
      }
      return arguments[++i];
    };
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word == "--home") {
      if (auto v = value()) options.home = *v;
    } else if (!optionsEnded && word == "--port") {
      // Text that does not start with a number becomes 0, the same as leaving the option out.
      if (auto v = value()) options.port = std::atoi(v->c_str());
    } else if (!optionsEnded && word == "--browser") {
      if (auto v = value()) options.browser = *v;
    } else if (!optionsEnded && word == "--no-browser") {
      options.noBrowser = true;
    } else if (!optionsEnded && (word == "--help" || word == "-h")) {
      options.help = true;
    } else if (!optionsEnded && word.starts_with("--")) {
      options.error = "unknown option " + word;
    } else if (options.chapter.empty()) {
      // A word with a single dash, such as "-x", also ends up here, since only a leading "--"
      // makes an unknown option.
      options.chapter = word;
    } else {
      options.error = "one chapter only";
    }
    // Stops at the first error, so a later word cannot replace the message.
    if (!options.error.empty()) break;
  }
  return options;
}

// The page's events go to the window; "Exit" and a page gone for good end the loop.
class GathererHost final : public BrowserPageEvents {
 public:
  GathererHost(GathererWindow& window, web::WebServer& server, EventLoop& loop)
      : window_(window), server_(server), loop_(loop) {}

  bool BeforeNavigate(std::string_view url) override { return window_.Navigate(url); }
  void LoadCompleted(std::string_view) override {
    window_.PageLoaded();
    // Asked once for each host, so loading the page again does not repeat the question. A chapter
    // given on the command line skips it.
    if (!askedForChapter_ && window_.Chapter().empty()) {
      askedForChapter_ = true;
      window_.Run("OPENCHAPTER");
    }
  }
  // A page that has gone and not come back within the grace period ends the gatherer.
  void WatchPage() {
    // Runs on each timer tick. Nothing is counted until the page has connected once, so a browser
    // that is slow to start does not end the program.
    if (server_.PageConnected()) {
      seenPage_ = true;
      goneSince_.reset();
    } else if (seenPage_ && !goneSince_) {
      // Set only on the first tick of an absence; setting it on later ticks would keep moving the
      // deadline. If the page goes at 10.0 seconds, the first tick after 14.0 ends the loop.
      goneSince_ = std::chrono::steady_clock::now();
    } else if (goneSince_ && std::chrono::steady_clock::now() - *goneSince_ > kGoneGrace) {
      std::printf("quillstone-floater: the page went away: ending\n");
      loop_.Quit();
    }
  }

 private:
  // Borrowed from Run, which declares all three before the host, so they outlive it.
  GathererWindow& window_;
  web::WebServer& server_;
  EventLoop& loop_;
  bool askedForChapter_ = false;
  bool seenPage_ = false;
  std::optional<std::chrono::steady_clock::time_point> goneSince_;
};

int Run(int argc, char** argv) {
  // Line buffering lets each line, the page's address among them, reach a pipe or log at once and
  // not when the buffer fills.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::umask(077);
  // Keep this ahead of anything that may start a thread, because a new thread inherits the signal
  // mask of the one that starts it.
  BlockEndingSignals();
  Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) {
    std::fprintf(stderr, "quillstone-floater: %s\n%.*s", options.error.c_str(), static_cast<int>(kUsage.size()),
                 kUsage.data());
    return 2;
  }
  if (options.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  ConsoleUi console("quillstone-floater: ", true);
  // Messages go to the console until the page can show them; the web Ui takes over further down.
  SetUi(&console);

  // With an error code the folder test does not throw: a folder that cannot be examined counts as
  // not found.
  std::error_code noFolder;
  const std::string currentFolder = CurrentFolder();
  const std::string home = ChooseProgramFolder(ProcessHomeSources(options.home));
  if (home.empty() || !std::filesystem::is_directory(home, noFolder)) {
    ShowMessage("The Lantern home " + home + " cannot be found: start Lantern once, or give --home.");
    return 1;
  }
  const std::string webFolder = WebFolder("gatherer.htm");
  if (webFolder.empty()) {
    ShowMessage("The browser pages of Lantern (web/gatherer.htm) cannot be found.", "Problem");
    return 1;
  }

  PosixEventLoop loop;
  WatchEndingSignals(loop, "quillstone-floater");
  std::string busError;
  // The handler is empty because the gatherer only sends on the bus and ignores what arrives.
  std::unique_ptr<PosixInstanceBus> bus =
      PosixInstanceBus::Open(RuntimeFolder(home), [](const InstanceMessage&) {}, &busError);
  // Stands in when the bus does not open, so that cards can still be gathered. It is declared
  // before the window, which keeps using it.
  NoInstanceBus noBus;
  if (!bus) std::fprintf(stderr, "quillstone-floater: Lantern cannot be told of new cards: %s\n", busError.c_str());

  web::WebServer::Options serverOptions;
  serverOptions.port = options.port;
  serverOptions.scriptFolder = webFolder;
  web::WebServer server(serverOptions);
  if (!server.Start()) {
    ShowMessage(server.StartError(), "Problem");
    return 1;
  }
  web::WebBrowserPage page(server);
  web::ServerDialogChannel dialogChannel(server);
  const char* personHome = std::getenv("HOME");
  // Only an absolute HOME is used; a missing or relative one is replaced by the Lantern home.
  web::WebUi webUi(dialogChannel, loop, console, personHome != nullptr && *personHome == '/' ? personHome : home,
                   currentFolder);
  SetUi(&webUi);
  page.SetDialogs(&webUi);

  // The cast gives both branches the type InstanceBus&; the two classes have no common type of
  // their own for the choice.
  GathererWindow window(home, page, bus ? static_cast<InstanceBus&>(*bus) : noBus);
  // Set before the loop runs, so that LoadCompleted sees the chapter and does not ask for one.
  window.SetChapter(options.chapter);
  window.onExit = [&loop] { loop.Quit(); };
  GathererHost host(window, server, loop);
  page.SetEvents(&host);
  // Posted to the loop instead of dispatched on the spot, so the events are handled in the loop's
  // own turn. The zero wait keeps that turn from blocking.
  server.SetEventNotifier([&loop, &page] { loop.Post([&page] { page.DispatchEvents(std::chrono::milliseconds(0)); }); });

  // The address carries the session's token: printed only when no browser is started.
  const std::string address = server.BaseUrl() + "lantern/gatherer.htm";
  // The root has to be set before the folder below it is asked for.
  SetTemporaryCopiesRoot(home);
  const std::string pageFolder = TemporaryCopiesFolder();
  std::string openingPage;
  if (!options.noBrowser && !pageFolder.empty() && OpenBrowser(address, pageFolder + "/", options.browser, openingPage)) {
    std::printf("quillstone-floater: the gatherer opens in the browser\n");
  } else {
    std::printf("quillstone-floater: %sthe gatherer is at %s\n",
                options.noBrowser ? "" : "no browser could be started: ", address.c_str());
  }
  // Dispatches every 20 ms as well as on the notifier's word, and gives WatchPage its regular tick
  // even when no event arrives.
  loop.StartTimer(kDispatchTimerId, 20, [&] {
    page.DispatchEvents(std::chrono::milliseconds(0));
    host.WatchPage();
  });
  loop.Run();
  loop.StopTimer(kDispatchTimerId);
  // The host and the web Ui are destroyed before the page, so the page must let go of both
  // pointers first.
  page.SetEvents(nullptr);
  page.SetDialogs(nullptr);
  // The Ui pointer is shared by the whole program and must not be left on the web Ui, which ends
  // with this function.
  SetUi(&console);
  server.Stop();
  return 0;
}

}  // namespace
}  // namespace lantern

int main(int argc, char** argv) { return lantern::Run(argc, argv); }
