#include "card_shell.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cardview/card_commands.h"
#include "cardview/card_page_writer.h"
#include "cardview/command_queue.h"
#include "cardview/history.h"
#include "cardview/title_message.h"
#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_fragments.h"
#include "document/file_object_store.h"
#include "document/store_media_copies.h"
#include "document/string_helpers.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "platform/web/web_browser_page.h"
#include "platform/web/web_server.h"
#include "platform/web/web_ui.h"
#include "dialog_console.h"

namespace lantern {
namespace {

constexpr int kDispatchTimerId = 9101;  // page events, every 20 ms
constexpr int kQueueTimerId = 9102;     // queued commands, every 100 ms, as the study window's timer
constexpr std::string_view kShellPrefix = "LanternShell";
constexpr std::size_t kLogLines = 200;

// web/ as built beside the resources, or in the source tree.
std::string WebFolder() {
  std::filesystem::path resources = ResourceFolder();
  for (const std::filesystem::path& candidate : {resources / "web", resources.parent_path() / "web"}) {
    std::error_code error;
    if (std::filesystem::exists(candidate / "shell.htm", error)) return candidate.string();
  }
  return {};
}

// One line of the shell's state file: tabs and line ends would split it.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// The file as named or, when it is missing, the file below the home whose
// names differ from it only in case: pages name "HELP FILES/ImageNotFound.gif",
// which the home holds as "help files/ImageNotFound.gif".
std::string ExistingPath(const std::string& path, const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(path, error) || !path.starts_with(home)) return path;
  fs::path found = home;
  for (const fs::path& part : fs::path(path.substr(home.size()))) {
    if (fs::exists(found / part, error)) {
      found /= part;
      continue;
    }
    std::optional<fs::path> match;
    for (const fs::directory_entry& entry : fs::directory_iterator(found, error)) {
      if (EqualsNoCase(entry.path().filename().string(), part.string())) {
        match = entry.path();
        break;
      }
    }
    if (!match) return path;
    found = *match;
  }
  return found.string();
}

// The copies of stored objects that the shell's pages show, served by the
// shell's server while the shell runs.
class ServedMediaCopies {
 public:
  ServedMediaCopies(const std::string& home, const web::WebServer& server)
      : copies_(TheFileObjectStore(), home,
                [home, &server](const std::string& path) {
                  return server.UrlFor(ExistingPath(path, home)).value_or(path);
                }),
        previous_(SetMediaCopies(&copies_)) {}
  ~ServedMediaCopies() { SetMediaCopies(previous_); }
  ServedMediaCopies(const ServedMediaCopies&) = delete;
  ServedMediaCopies& operator=(const ServedMediaCopies&) = delete;

 private:
  StoreMediaCopies copies_;
  MediaCopies* previous_;
};

// Writes the shell's state file on a thread of its own. WriteAtomic syncs
// the file to disk, which takes milliseconds (tens on a busy disk) that the
// user-interface thread must not spend between a card command and its
// answer. Only the newest state is written; the last one before the end.
class StateFileWriter {
 public:
  explicit StateFileWriter(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
  ~StateFileWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  StateFileWriter(const StateFileWriter&) = delete;
  StateFileWriter& operator=(const StateFileWriter&) = delete;

  void Write(std::string state) {
    {
      std::lock_guard lock(mutex_);
      pending_ = std::move(state);
    }
    changed_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (!pending_) return;
      std::string state = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      if (!TheFiles().WriteAtomic(path_, state)) {
        std::fprintf(stderr, "lantern: the shell's state file cannot be written\n");
      }
      lock.lock();
    }
  }

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> pending_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is there
};

class CardShell final : public ViewOwner, public BrowserPageEvents, public CardCommandHost {
 public:
  // pageFolder: this copy's private folder (ending with "/"), where the card
  // page and the state file are written.
  CardShell(const StartValues& start, const Settings& settings, const std::string& pageFolder,
            web::WebServer& server, bool console)
      : start_(start),
        console_(console),
        cardPage_(pageFolder + "tkc.htm"),
        page_(server),
        view_(page_, queue_, this),
        writer_(PageSettingsFor(start, settings, pageFolder)),
        stateFile_(pageFolder + "tkshell.txt") {
    page_.SetEvents(this);  // the shell's own requests first, everything else to the view
    commandContext_.chapter = &chapter_;
    commandContext_.openChapters = {&chapter_};
    commandContext_.view = &view_;
    commandContext_.queue = &queue_;
    commandContext_.history = &history_;
    commandContext_.host = this;
    commandContext_.programFolder = start.programFolder;
    commandContext_.returnFunction = settings.ReturnFunctionIndicator;
    commandContext_.autoOrganise = settings.AutoOrganiseWhenAppropriateTF;
    commandContext_.disallowUnsafeFiles = settings.DisallowOpeningofUnsafeFileTypesTF;
  }

  // CardCommandHost: the card command processor's page writes and card changes.
  PageWriteResult WritePage(const CardPageRequest& request) override {
    view_.SaveScroll();
    PageWriteResult result;
    if (writer_.Write(*cards_[current_], request)) showPending_ = !view_.ShowPage(cardPage_);
    result.shown = !showPending_;
    result.removedElements = writer_.RemovedAfterFailure();
    return result;
  }
  bool ShowCard(Chapter&, Card& card) override {
    auto found = std::find(cards_.begin(), cards_.end(), &card);
    if (found == cards_.end()) return false;
    ShowCard(static_cast<std::size_t>(found - cards_.begin()));
    return true;
  }
  // The changed chapter is written when the shell ends.
  void SaveIfChanged() {
    if (chapter_.modified && !chapter_.Save()) std::fprintf(stderr, "lantern: the chapter cannot be saved\n");
  }
  ~CardShell() override { page_.SetEvents(nullptr); }

  bool Open(const std::string& chapterPath) {
    if (!chapter_.Open(chapterPath, false)) return false;
    for (Card& card : chapter_.cards) cards_.push_back(&card);
    if (cards_.empty()) {
      ShowMessage("The chapter '" + chapterPath + "' holds no cards.", "Problem");
      return false;
    }
    Log("opened " + chapter_.Name() + " with " + std::to_string(cards_.size()) + " cards");
    return true;
  }

  void DispatchEvents() {
    page_.DispatchEvents(std::chrono::milliseconds(0));
    // The shell may ask for its first card before its event stream is open.
    if (showPending_ && page_.HasDocument()) showPending_ = !view_.ShowPage(cardPage_);
  }

  // The study window's timer: one queued command per tick.
  void TakeOneCommand() {
    if (auto command = queue_.TakeCardCommand()) Took(*command);
  }

  // The dialogs of the page's Ui.
  void SetDialogs(web::PageDialogs* dialogs) { page_.SetDialogs(dialogs); }

  // Test console: "fast" TAB message, "html" TAB id TAB html, "title",
  // "reply" TAB command start TAB message (see Took), and the dialogs of
  // dialog_console.h.
  void ConsoleLine(const std::string& line, EventLoop& loop) {
    std::size_t tab = line.find('\t');
    std::string word = line.substr(0, tab);
    std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (DialogConsoleLine(word, rest, loop)) return;
    bool ok = false;
    if (word == "reply") {
      std::size_t split = rest.find('\t');
      if (split == std::string::npos) {
        reply_.reset();
      } else {
        reply_ = Reply{rest.substr(0, split), rest.substr(split + 1)};
      }
      std::printf("ANSWER reply %s\n", reply_ ? "true" : "false");
      return;
    }
    if (word == "fast") {
      ok = view_.SendFastMessage(kFastMessageElement, rest);
    } else if (word == "html") {
      std::size_t split = rest.find('\t');
      ok = split != std::string::npos && view_.ReplaceElement(rest.substr(0, split), rest.substr(split + 1));
    } else if (word == "title") {
      std::printf("ANSWER title true %s\n", view_.GetTitle(false).c_str());
      return;
    }
    std::printf("ANSWER %s %s\n", word.c_str(), ok ? "true" : "false");
  }

  // ViewOwner: an urgent command empties the queue at once.
  bool ProcessQueuedCommands() override {
    while (auto command = queue_.TakeCardCommand()) Took(*command);
    return true;
  }

  // BrowserPageEvents.
  bool BeforeNavigate(std::string_view url) override {
    if (!url.starts_with(kShellPrefix)) return view_.BeforeNavigate(url);
    std::string_view request = url.substr(kShellPrefix.size());
    if (request == "READY") {
      ShowCard(current_);
    } else if (request == "NEXT") {
      if (current_ + 1 < cards_.size()) ShowCard(current_ + 1);
    } else if (request == "PREVIOUS") {
      if (current_ > 0) ShowCard(current_ - 1);
    } else if (request.starts_with("SHOWCARD")) {
      std::size_t index = 0;
      for (char c : request.substr(8)) {
        if (c < '0' || c > '9' || index > cards_.size()) break;
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      if (index < cards_.size()) ShowCard(index);
    }
    return false;  // the shell page stays
  }
  void LoadCompleted(std::string_view url) override {
    view_.LoadCompleted(url);
    WriteState();
  }

 private:
  static PageSettings PageSettingsFor(const StartValues& start, const Settings& settings,
                                      const std::string& pageFolder) {
    PageSettings page;
    page.programFolder = start.programFolder;
    page.pageFolder = pageFolder;
    page.returnFunctionIndicator = settings.ReturnFunctionIndicator;
    // The shell's view frame; the drawing program keeps its context menus inside it.
    page.windowRight = 1000;
    page.windowBottom = 800;
    return page;
  }

  void ShowCard(std::size_t index) {
    if (index == current_) view_.SaveScroll();  // only a redraw of the same card keeps its place
    current_ = index;
    commandContext_.card = cards_[index];
    commandContext_.studyMode = 1;
    commandContext_.editedTextbox = -1;
    CardPageRequest request;
    request.studyMode = 1;
    request.view = &view_;
    request.write = true;
    if (writer_.Write(*cards_[index], request)) showPending_ = !view_.ShowPage(cardPage_);
    Log("card " + cards_[index]->number + " shown");
  }

  // A card command taken from the queue: run by the card command processor,
  // logged, and with the test console also printed ("COMMAND" TAB the text,
  // on one line).
  //
  // Items armed on the console ("reply" TAB start TAB items, "<FM>" in
  // front taken off) go with the
  // processor's fast message answering the next command beginning with start
  // (on their own, as "<FM>" + items, when it sends none): the round-trip
  // benchmark sees its marker move with the real answer. "{1}", "{2}", ...
  // in the items become the command's fields after start (separated by "*").
  // Its "ANSWER fast" line follows the "COMMAND" line.
  void Took(const std::string& command) {
    std::optional<bool> replied;
    const bool armed = reply_ && command.starts_with(reply_->start);
    if (armed) {
      std::string_view items = reply_->message;
      if (items.starts_with(kFastMessageMark)) items.remove_prefix(kFastMessageMark.size());
      commandContext_.fastMessageExtra = FillFields(items, std::string_view(command).substr(reply_->start.size()));
      commandContext_.fastMessageSent = false;
      reply_.reset();
    }
    if (commandContext_.card) commands_.Run(command);
    if (armed) {
      if (!commandContext_.fastMessageExtra.empty()) {
        commandContext_.fastMessageSent = view_.SendFastMessage(kFastMessageElement, "<FM>" + commandContext_.fastMessageExtra);
        commandContext_.fastMessageExtra.clear();
      }
      replied = commandContext_.fastMessageSent;
    }
    if (console_) std::printf("COMMAND\t%s\n", OneLine(command).c_str());
    if (replied) std::printf("ANSWER fast %s\n", *replied ? "true" : "false");
    Log("command " + command);
  }

  // "{n}" in text becomes field n (from 1) of fields, which are separated by
  // "*"; a field that is not there becomes nothing.
  static std::string FillFields(std::string_view text, std::string_view fields) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      std::size_t star = fields.find('*', start);
      parts.push_back(fields.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
      if (star == std::string_view::npos) break;
      start = star + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // "{" one or two digits "}"
      std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
      std::string_view digits = close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
      if (!digits.empty() && digits.size() <= 2 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t n = static_cast<std::size_t>(std::stoi(std::string(digits)));
        if (n >= 1 && n <= parts.size()) out += parts[n - 1];
        i = close;
        continue;
      }
      out += text[i];
    }
    return out;
  }

  void Log(const std::string& text) {
    log_.push_back(std::to_string(++logCount_) + "\t" + OneLine(text));
    if (log_.size() > kLogLines) log_.erase(log_.begin());
    WriteState();
  }

  // "tkshell.txt": the chapter's name, its cards, the current card and the log.
  void WriteState() {
    std::string state = "CHAPTER\t" + OneLine(chapter_.Name()) + "\n";
    for (std::size_t i = 0; i < cards_.size(); ++i) {
      state += "CARD\t" + std::to_string(i) + "\t" + OneLine(cards_[i]->number) + "\t" +
               OneLine(cards_[i]->Title(80)) + "\n";
    }
    state += "CURRENT\t" + std::to_string(current_) + "\n";
    for (const std::string& line : log_) state += "LOG\t" + line + "\n";
    stateFile_.Write(std::move(state));
  }

  const StartValues& start_;
  const bool console_;
  const std::string cardPage_;
  struct Reply {
    std::string start;
    std::string message;
  };
  std::optional<Reply> reply_;  // armed on the test console
  web::WebBrowserPage page_;
  CommandQueue queue_;
  ViewCtrl view_;
  CardPageWriter writer_;
  Chapter chapter_;
  std::vector<Card*> cards_;
  std::size_t current_ = 0;
  bool showPending_ = false;
  std::vector<std::string> log_;
  std::size_t logCount_ = 0;
  undo::History history_;
  CardCommandContext commandContext_;
  CardCommands commands_{commandContext_};
  StateFileWriter stateFile_;  // last: ends (after its final write) before the rest
};

// A file: address for a local file, its path percent-encoded.
std::string FileAddress(const std::string& path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += kDigits[c >> 4];
      address += kDigits[c & 0xF];
    }
  }
  return address;
}

// The browser is started on a page in this copy's private folder that
// forwards to the address: the address carries the session's token, and a
// program's arguments can be read by every user of the computer. False when
// the page cannot be written or no browser can be started.
bool OpenBrowser(const std::string& address, const std::string& pageFolder, const CardShellOptions& options,
                 std::string& openingPage) {
  openingPage = pageFolder + "open.htm";
  const std::string quoted = EscapeAttribute(address);
  const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lantern</title>\n"
                           "<meta http-equiv=\"refresh\" content=\"0; url=" + quoted + "\"></head>\n"
                           "<body><a href=\"" + quoted + "\">Lantern</a></body></html>\n";
  if (!TheFiles().WriteAtomic(openingPage, page)) return false;  // a new file, so 0600
  const std::string target = FileAddress(openingPage);
  StartError error = options.browser.empty() ? TheShell().OpenDocument(target)
                                             : TheShell().StartProgram(options.browser, {target});
  return error == StartError::None;
}

// Of the home, the browser gets only the help files; settings, user lists,
// progress, chapters and their stores stay unserved. The pages the program
// writes, and the shell's state, are in the copy's private folder.
bool ServedFromHome(const std::filesystem::path& relative) {
  return std::distance(relative.begin(), relative.end()) > 1 && EqualsNoCase(relative.begin()->string(), "help files");
}

// Of the copy's private folder, all but its lock and the page that starts the browser.
bool ServedFromPrivateFolder(const std::filesystem::path& relative) {
  const std::string first = relative.begin()->string();
  return !first.starts_with(".") && first != "open.htm";
}

}  // namespace

bool RunCardShell(const StartValues& start, const Settings& settings, EventLoop& loop,
                  const CardShellOptions& options) {
  // A chapter named on the command line, else the example chapter in the home
  // (a start without words, or with the word Thinket alone).
  std::string chapterPath = start.programFolder + "Example_Chapter.tkb";
  if (start.commandTail.size() > 4 && EqualsNoCase(start.commandTail.substr(start.commandTail.size() - 4), ".tkb")) {
    chapterPath = start.commandTail.substr(1);
  }
  const std::string webFolder = WebFolder();
  if (webFolder.empty()) {
    ShowMessage("The browser pages of Lantern (web/shell.htm) cannot be found.", "Problem");
    return false;
  }
  web::WebServer::Options serverOptions;
  serverOptions.port = options.port;
  serverOptions.scriptFolder = webFolder;
  web::WebServer server(serverOptions);
  // This copy's private folder in the home ("temp/copies-XXXXXX", 0700, locked
  // while the copy runs, removed at its end) holds its generated pages, its
  // state and its copies of stored objects, so that two copies on one home
  // never show each other's cards. Registered before the home, which holds
  // it, it gives them their own addresses ("copies/...").
  std::string pageFolder = TemporaryCopiesFolder();
  if (pageFolder.empty() || !server.AddFolder("copies", pageFolder, ServedFromPrivateFolder)) {
    ShowMessage("No private folder for this copy's pages can be made in the home (" + start.programFolder + "temp).",
                "Problem");
    return false;
  }
  pageFolder += '/';
  // A page event wakes the user-interface thread at once (a card command is
  // answered without waiting for the next poll); the 20 ms timer remains for
  // what is not an event, the page's first connection.
  auto shellForEvents = std::make_shared<CardShell*>(nullptr);
  server.SetEventNotifier([&loop, shellForEvents] {
    loop.Post([shellForEvents] {
      if (*shellForEvents != nullptr) (*shellForEvents)->DispatchEvents();
    });
  });
  if (!server.Start() || !server.AddFolder("home", start.programFolder, ServedFromHome)) {
    ShowMessage(server.StartError().empty() ? "The page server cannot be started on 127.0.0.1." : server.StartError(),
                "Problem");
    return false;
  }
  ServedMediaCopies mediaCopies(start.programFolder, server);
  CardShell shell(start, settings, pageFolder, server, options.console);
  if (!shell.Open(chapterPath)) return false;
  *shellForEvents = &shell;
  // While a page is connected, the program's questions are dialogs in it;
  // before that (and after) they go to the terminal as before.
  web::ServerDialogChannel dialogChannel(server);
  std::error_code noWorkingFolder;
  const char* home = std::getenv("HOME");
  web::WebUi webUi(dialogChannel, loop, TheUi(), home != nullptr && *home == '/' ? home : start.programFolder,
                   std::filesystem::current_path(noWorkingFolder).string());
  Ui* terminalUi = SetUi(&webUi);
  shell.SetDialogs(&webUi);

  // The address carries the session's token: it is printed for the person
  // who started the program only when no browser is started, never given on
  // a command line, and logged nowhere else.
  const std::string address = server.BaseUrl() + "lantern/shell.htm";
  std::string openingPage;
  if (!options.noBrowser && OpenBrowser(address, pageFolder, options, openingPage)) {
    std::printf("lantern: the study window opens in the browser; to open it again, open %s\n", openingPage.c_str());
  } else {
    std::printf("lantern: %sopen this address in your browser; the study window is at %s\n",
                options.noBrowser ? "" : "no browser could be started: ", address.c_str());
  }

  loop.StartTimer(kDispatchTimerId, 20, [&shell] { shell.DispatchEvents(); });
  loop.StartTimer(kQueueTimerId, 100, [&shell] { shell.TakeOneCommand(); });
  if (options.console) {
    std::thread([&loop, &shell] {
      std::string line;
      while (std::getline(std::cin, line)) {
        loop.Post([&shell, &loop, line] { shell.ConsoleLine(line, loop); });
      }
      loop.Quit();  // stdin closed: end the program
    }).detach();
  }
  while (!loop.QuitRequested()) loop.RunFor(200);
  loop.StopTimer(kDispatchTimerId);
  loop.StopTimer(kQueueTimerId);
  shell.SetDialogs(nullptr);
  SetUi(terminalUi);
  shell.SaveIfChanged();
  server.Stop();
  *shellForEvents = nullptr;  // events still posted find no shell
  return true;
}

}  // namespace lantern
