#include "study_window_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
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
#include "document/string_helpers.h"
#include "gatherer/float_file.h"
#include "platform/clock.h"
#include "platform/console_ui.h"
#include "platform/sound.h"
#include "platform/ui.h"
#include "platform/web/web_browser_page.h"
#include "platform/web/web_server.h"
#include "platform/web/web_ui.h"
#include "shell/study_controls.h"
#include "shell/study_window.h"
#include "study/progress_store.h"
#include "dialog_console.h"
#include "web_serving.h"

namespace lantern {
namespace {

constexpr int kDispatchTimerId = 9101;  // page events, every 20 ms
constexpr int kStudyTimerId = 9923;     // the study window's timer, every 100 ms
constexpr std::string_view kShellPrefix = "LanternShell";
constexpr std::size_t kLogLines = 200;
// How long a page that went away has to come back (a reload does) before
// the window closes.
constexpr std::chrono::milliseconds kGoneGrace(4000);

// Texts in the state file keep their line ends as "\n".
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The program's Ui in front of the page's dialogs. With the developer switch
// every message and question is also printed to standard output ("MESSAGE"
// and "QUESTION" lines), and the answers queued on the console answer the
// next questions without a dialog; everything else goes to the page's
// dialogs (WebUi), which use the terminal while no page is connected.
class ConsoleAnswersUi final : public ForwardingUi {
 public:
  ConsoleAnswersUi(bool console, Ui& next) : ForwardingUi(next), console_(console) {}
  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override {
    if (console_) std::printf("MESSAGE\t%s\t%s\n", Escaped(caption).c_str(), Escaped(text).c_str());
    if (!answers.empty() && buttons != Buttons::Ok) {
      Answer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return ForwardingUi::Message(text, caption, buttons, icon);
  }
  std::optional<std::string> AskText(std::string_view prompt, std::string_view initial, bool masked) override {
    if (console_) std::printf("QUESTION\t%s\n", Escaped(prompt).c_str());
    if (!texts.empty()) {
      std::optional<std::string> text = texts.front();
      texts.pop_front();
      return text;
    }
    return ForwardingUi::AskText(prompt, initial, masked);
  }
  std::deque<Answer> answers;
  std::deque<std::optional<std::string>> texts;

 private:
  bool console_;
};

// The study window's progress window is the Ui's (a dialog of the page).
class UiProgress final : public StudyView::ProgressWindow {
 public:
  explicit UiProgress(const StudyView::ProgressSpec& spec)
      : window_(TheUi().OpenProgress(lantern::ProgressSpec{spec.title, spec.label, spec.text, spec.button, spec.steps})) {}
  void Step() override { window_->Step(); }
  bool Cancelled() const override { return window_->Cancelled(); }

 private:
  std::unique_ptr<lantern::ProgressWindow> window_;
};

class StudyWindowHost;

class StudyWindowHost final : public ViewOwner, public BrowserPageEvents, public StudyView, public CardCommandHost {
 public:
  StudyWindowHost(StartValues& start, Settings& settings, const std::string& pageFolder, web::WebServer& server,
                  EventLoop& loop, const StudyWindowOptions& options)
      : start_(start),
        settings_(settings),
        console_(options.console),
        cardPage_(pageFolder + "tkc.htm"),
        server_(server),
        loop_(loop),
        page_(server),
        view_(page_, queue_, this),
        writer_(PageSettingsFor(start, settings, pageFolder)),
        store_(start.programFolder + "users/", "_Anonymous_User"),
        window_(settings, start.programFolder, *this, &store_),
        stateFile_(pageFolder + "tkshell.txt") {
    page_.SetEvents(this);  // the window's own requests first, everything else to the view
    commandContext_.view = &view_;
    commandContext_.queue = &queue_;
    commandContext_.history = &history_;
    commandContext_.host = this;
    commandContext_.scheduler = &window_.Scheduler();
    commandContext_.programFolder = start.programFolder;
    commandContext_.returnFunction = settings.ReturnFunctionIndicator;
    commandContext_.autoOrganise = settings.AutoOrganiseWhenAppropriateTF;
    commandContext_.disallowUnsafeFiles = settings.DisallowOpeningofUnsafeFileTypesTF;
    RealSound().Configure(settings.SoundRecorderCommand, settings.SoundPlayerCommand);
    window_.cardCommands = [this](const std::string& command) { RunProcessor(command); };
    window_.emptyUndoHistory = [this] { history_.Clear(); };
    // Work left for after a command's answer runs on the next turn of the
    // event loop, after the page has its verdict; never after the window.
    commandContext_.afterAnswer = [this, alive = alive_](std::function<void()> work) {
      loop_.Post([alive, work = std::move(work)] {
        if (*alive) work();
      });
    };
    // The gatherer lies beside this program and works on the same home.
    window_.gathererProgram =
        (std::filesystem::path(start.programFile).parent_path() / "quillstone-floater").string();
    window_.gathererOptions = {"--home", start.programFolder};
    if (options.noBrowser) {
      window_.gathererOptions.push_back("--no-browser");
    } else if (!options.browser.empty()) {
      window_.gathererOptions.insert(window_.gathererOptions.end(), {"--browser", options.browser});
    }
  }
  ~StudyWindowHost() override {
    *alive_ = false;
    page_.SetEvents(nullptr);
  }

  // The chapter of the command line, else the last one (both load behind the
  // loading window, as the command tail of the window does), else, in a
  // new home, the example chapter at its first card.
  bool OpenStartChapters() {
    const std::string& tail = start_.commandTail;
    std::string path;
    if (tail.size() > 4 && EqualsNoCase(tail.substr(tail.size() - 4), ".tkb")) path = tail.substr(1);
    std::error_code error;
    if (path.empty() && settings_.OpenLastChapterandCardOnOpeningTF &&
        !settings_.LastChapterOpenedFullFilename.empty() &&
        std::filesystem::is_regular_file(settings_.LastChapterOpenedFullFilename, error)) {
      path = settings_.LastChapterOpenedFullFilename;
    }
    if (!path.empty()) {
      if (!std::filesystem::is_regular_file(path, error)) return false;
      std::printf("lantern: opening %s\n", path.c_str());
      window_.OpenFromCommandTail(path);
    } else {
      if (!window_.OpenChapter(start_.programFolder + "Example_Chapter.tkb")) return false;
      std::printf("lantern: opened %s\n", window_.CurrentChapter()->Path().c_str());
      window_.ShowStartCard("");
    }
    // Cards the gatherer handed over while this program was not running; the
    // window takes them on a tick once the chapters above have loaded.
    if (TheFiles().Size(start_.programFolder + std::string(kFloatFileName))) window_.FloatCardsArrived();
    WriteState();
    return true;
  }

  void DispatchEvents() {
    page_.DispatchEvents(std::chrono::milliseconds(0));
    // The window may show its first card before the page is up.
    if (showPending_ && pageUp_ && page_.HasDocument() && !ShowInFlight()) SendShow();
    StateChanged();
  }

  // The study window's timer: one queued card command per tick, then the window's own duties.
  void Tick() {
    if (start_.floatCardsWaiting) {
      start_.floatCardsWaiting = false;
      window_.FloatCardsArrived();
    }
    if (auto command = queue_.TakeCardCommand()) Took(*command);
    if (goneSince_ && std::chrono::steady_clock::now() - *goneSince_ > kGoneGrace && !window_.Closing()) {
      goneSince_.reset();
      Log("the page went away: closing");
      window_.Close(true);
    }
    window_.Tick();
    StateChanged();
  }

  // The study window's timer, at the window's present interval.
  void StartTicking() {
    ticking_ = true;
    loop_.StartTimer(kStudyTimerId, tickInterval_, [this] { Tick(); });
  }

  // stdin closed: the window closes as "Exit" does, through its saving path.
  void CloseNow() {
    commands_.FinishPendingRead();
    window_.Close(true);
  }

  // ---- StudyView ----
  bool ShowCardPage(Card& card, const CardPageRequest& request) override {
    commands_.FinishPendingRead();  // the text typed on the page before it is replaced
    CardPageRequest written = request;
    written.view = &view_;
    if (card.number == shownCard_) view_.SaveScroll();  // only a redraw of the same card keeps its place
    if (&card != commandContext_.card) {
      // A card shown anew is edited from scratch.
      commandContext_.card = &card;
      commandContext_.editedTextbox = -1;
      commandContext_.subject.clear();
    }
    if (request.purpose == PagePurpose::OnscreenEdit) {
      // A new card opens with its subject textbox ("%d&Nil") in editing.
      const std::string subject = request.argument.substr(0, request.argument.find('&'));
      const std::size_t number = Index(subject);
      if (!subject.empty() && number != static_cast<std::size_t>(-1)) {
        commandContext_.editedTextbox = static_cast<std::int32_t>(number);
        commandContext_.subject = subject;
        commandContext_.studyMode = static_cast<std::int32_t>(StudyMode::TextEdit);
      }
    }
    shownCard_ = card.number;
    if (!writer_.Write(card, written)) return false;
    Show();
    Log("card " + card.number + " shown");
    return true;
  }
  void ShowNoCardPage(bool questionnaire) override {
    shownCard_.clear();
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title></title></head>\n"
        "<body style=\"font:11pt sans-serif;color:#555;background:#F4F8FF;margin:2em\">";
    if (questionnaire && !settings_.OnlineServicesAddress.empty()) {
      const std::string address = EscapeAttribute(settings_.OnlineServicesAddress + "/questionnaire");
      page += "<p>The feedback questionnaire opens in a tab of its own: <a target=\"_blank\" rel=\"noopener\" "
              "href=\"" + address + "\">" + address + "</a></p>";
    } else {
      page += "<p>No card is shown.</p><p>Choose a chapter and a card above, or open a chapter.</p>";
    }
    page += "</body></html>\n";
    if (!TheFiles().WriteAtomic(cardPage_, page)) return;
    Show();
  }
  bool SendTitleCommand(std::string_view text) override { return view_.SendTitleCommand(text); }
  void OpenInBrowser(const std::string& where) override {
    std::string address = where;
    if (!where.starts_with("http://") && !where.starts_with("https://")) {
      address = server_.UrlFor(ExistingPath(where, start_.programFolder)).value_or("");
      if (address.empty()) {
        ShowMessage("The page " + where + " cannot be shown.", "Problem");
        return;
      }
    }
    opens_.push_back(address);
    ++openCount_;
    StateChanged(true);
  }
  std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) override {
    return std::make_unique<UiProgress>(spec);
  }
  void EndProgram() override {
    Log("the window has closed");
    ended_ = true;
    loop_.Quit();
  }
  // While chapters load the timer ticks every millisecond; the page's events
  // still come in between the ticks.
  void SetTickInterval(int milliseconds) override {
    if (milliseconds == tickInterval_) return;
    tickInterval_ = milliseconds;
    if (ticking_) StartTicking();
  }
  void SetFrameTitle(const std::string& title) override {
    frameTitle_ = title;
    StateChanged(true);
  }

  // ---- CardCommandHost: the card command processor's page writes and card changes ----
  PageWriteResult WritePage(const CardPageRequest& request) override {
    PageWriteResult result;
    Card* card = window_.CurrentCard();
    if (card == nullptr) return result;
    result.shown = ShowCardPage(*card, request) && !showPending_;
    result.removedElements = writer_.RemovedAfterFailure();
    return result;
  }
  bool ShowCard(Chapter& chapter, Card& card) override {
    const auto& chapters = window_.Chapters();
    auto open = std::find_if(chapters.begin(), chapters.end(), [&](const auto& one) { return one.get() == &chapter; });
    auto shown = std::find_if(chapter.cards.begin(), chapter.cards.end(), [&](const Card& one) { return &one == &card; });
    if (open == chapters.end() || shown == chapter.cards.end()) return false;
    if (window_.CurrentChapter() != &chapter) window_.SelectChapter(static_cast<std::size_t>(open - chapters.begin()));
    window_.SelectCard(static_cast<std::size_t>(std::distance(chapter.cards.begin(), shown)));
    return window_.CurrentCard() == &card;
  }
  bool Print() override { return view_.SendTitleCommand("<APP>Print"); }
  // After the card command: the card it worked on may go with the command.
  bool RunWindowCommand(std::string_view command) override {
    loop_.Post([this, word = std::string(command)] {
      window_.Run(word);
      StateChanged();
    });
    return true;
  }

  // Test console: "fast" TAB message, "html" TAB id TAB html, "title", "reply"
  // TAB command start TAB message, "answer" TAB yes|no|ok|cancel, "text" TAB
  // value (a text answer; "text" alone cancels), "run" TAB command word.
  void ConsoleLine(const std::string& line) {
    std::size_t tab = line.find('\t');
    std::string word = line.substr(0, tab);
    std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (DialogConsoleLine(word, rest, loop_)) return;
    bool ok = false;
    if (word == "reply") {
      std::size_t split = rest.find('\t');
      reply_.reset();
      if (split != std::string::npos) reply_ = Reply{rest.substr(0, split), rest.substr(split + 1)};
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
    } else if (word == "answer" && ui_ != nullptr) {
      const std::pair<std::string_view, Answer> names[] = {
          {"yes", Answer::Yes}, {"no", Answer::No}, {"ok", Answer::Ok}, {"cancel", Answer::Cancel}};
      for (const auto& [name, answer] : names) {
        if (rest == name) {
          ui_->answers.push_back(answer);
          ok = true;
        }
      }
    } else if (word == "text" && ui_ != nullptr) {
      ui_->texts.push_back(tab == std::string::npos ? std::nullopt : std::optional<std::string>(rest));
      ok = true;
    } else if (word == "run") {
      ok = window_.Run(rest);
      StateChanged();
    }
    std::printf("ANSWER %s %s\n", word.c_str(), ok ? "true" : "false");
  }
  void SetConsoleUi(ConsoleAnswersUi* ui) { ui_ = ui; }
  // The dialogs of the page's Ui.
  void SetDialogs(web::PageDialogs* dialogs) { page_.SetDialogs(dialogs); }
  bool Ended() const { return ended_; }

  // ViewOwner: an urgent command empties the queue at once.
  bool ProcessQueuedCommands() override {
    while (auto command = queue_.TakeCardCommand()) Took(*command);
    return true;
  }

  // BrowserPageEvents.
  bool BeforeNavigate(std::string_view url) override {
    if (!url.starts_with(kShellPrefix)) return view_.BeforeNavigate(url);
    PageRequest(url.substr(kShellPrefix.size()));
    return false;  // the window's page stays
  }
  void LoadCompleted(std::string_view url) override {
    view_.LoadCompleted(url);
    StateChanged(true);
  }

 private:
  static PageSettings PageSettingsFor(const StartValues& start, const Settings& settings,
                                      const std::string& pageFolder) {
    PageSettings page;
    page.programFolder = start.programFolder;
    page.pageFolder = pageFolder;
    page.returnFunctionIndicator = settings.ReturnFunctionIndicator;
    page.drawingColour = settings.DefaultConnectColor;
    // The view frame; the drawing program keeps its context menus inside it.
    page.windowRight = 1000;
    page.windowBottom = 800;
    return page;
  }

  // Shows the page written last in the view frame. Before the page has said
  // it is up, its view frame may not be there yet, and the channel would
  // show the card in the whole tab: the showing waits for READY.
  // Shows the card page. A page written while the one shown just before is
  // still loading waits for that load (at most a second): the browser may fold
  // two loads of one address into one and keep the older page on screen.
  void Show() {
    if (ShowInFlight()) {
      showPending_ = true;
      return;
    }
    SendShow();
  }
  void SendShow() {
    showPending_ = !pageUp_ || !view_.ShowPage(cardPage_);
    if (!showPending_) showSentAt_ = std::chrono::steady_clock::now();
  }
  bool ShowInFlight() const {
    return showSentAt_ && !view_.PageReady() &&
           std::chrono::steady_clock::now() - *showSentAt_ < std::chrono::seconds(1);
  }

  static std::size_t Index(std::string_view digits) {
    std::size_t index = 0;
    for (char c : digits) {
      if (c < '0' || c > '9' || index > 1000000) return static_cast<std::size_t>(-1);
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index;
  }

  void PageRequest(std::string_view request) {
    if (request.starts_with("READY")) {
      pageId_ = std::string(request.substr(5));
      goneSince_.reset();
      pageUp_ = true;
      if (window_.Closing()) return;
      window_.SetMinimised(false);  // a tab that went away hid its page first
      // A page that (re)loads shows the current card again where it was.
      window_.Redraw();
      StateChanged(true);
    } else if (request.starts_with("GONE")) {
      // Only the page that came up last counts: a reloaded page's farewell
      // may arrive after its successor's greeting.
      if (request.substr(4) != pageId_) return;
      goneSince_ = std::chrono::steady_clock::now();
      pageUp_ = false;  // until a page comes back and says so
    } else if (request.starts_with("RUN")) {
      std::string command(request.substr(3));
      if (!window_.Run(command)) Log("unknown command " + command);
    } else if (request.starts_with("CHAPTER")) {
      window_.SelectChapter(Index(request.substr(7)));
    } else if (request.starts_with("CARD")) {
      window_.SelectCard(Index(request.substr(4)));
    } else if (request == "HIDDEN" || request == "SHOWN") {
      window_.SetMinimised(request == "HIDDEN");
      if (request == "SHOWN") window_.Redraw();
    }
    StateChanged();
  }

  // A card command taken from the queue goes to the window, which runs the
  // commands of testing itself and passes the rest to the card command
  // processor; with the test console it is also printed ("COMMAND" TAB the
  // text, on one line).
  //
  // Items armed on the console ("reply" TAB start TAB items, a leading "<FM>"
  // taken off) go with the processor's fast message answering the next
  // command beginning with start (on their own, as "<FM>" + items, when it
  // sends none): the round-trip benchmark sees its marker move with the real
  // answer. "{1}", "{2}", ... in the items become the command's fields after
  // start (separated by "*"). Its "ANSWER fast" line follows the "COMMAND" line.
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
    window_.RunCardCommand(command);
    if (armed) {
      if (!commandContext_.fastMessageExtra.empty()) {
        commandContext_.fastMessageSent =
            view_.SendFastMessage(kFastMessageElement, std::string(kFastMessageMark) + commandContext_.fastMessageExtra);
        commandContext_.fastMessageExtra.clear();
      }
      replied = commandContext_.fastMessageSent;
    }
    if (console_) std::printf("COMMAND\t%s\n", OneLine(command).c_str());
    if (replied) std::printf("ANSWER fast %s\n", *replied ? "true" : "false");
    Log("command " + command);
  }

  // The processor works on the window's current card, in its mode.
  void RunProcessor(const std::string& command) {
    Chapter* chapter = window_.CurrentChapter();
    Card* card = window_.CurrentCard();
    if (chapter == nullptr || card == nullptr) {
      Log("no card for " + command);
      return;
    }
    commandContext_.chapter = chapter;
    commandContext_.card = card;
    commandContext_.openChapters.clear();
    for (const auto& open : window_.Chapters()) commandContext_.openChapters.push_back(open.get());
    commandContext_.studyMode = static_cast<std::int32_t>(window_.Mode());
    commands_.Run(command);
    // The processor starts and ends on-screen editing and the add-graphic
    // mode; the window follows, so that its guard knows.
    const auto editing = [](std::int32_t mode) {
      return mode == static_cast<std::int32_t>(StudyMode::Learning) ||
             mode == static_cast<std::int32_t>(StudyMode::TextEdit) ||
             mode == static_cast<std::int32_t>(StudyMode::AddGraphics);
    };
    const auto windowMode = static_cast<std::int32_t>(window_.Mode());
    if (commandContext_.studyMode != windowMode && editing(commandContext_.studyMode) && editing(windowMode)) {
      window_.SetMode(static_cast<StudyMode>(commandContext_.studyMode));
    }
  }

  // "{n}" in text becomes field n (from 1) of fields, which are separated by "*".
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
      std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
      std::string_view digits = close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
      if (!digits.empty() && digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        std::size_t n = Index(digits);
        if (n >= 1 && n <= parts.size()) out += parts[n - 1];
        i = close;
        continue;
      }
      out += text[i];
    }
    return out;
  }

  void Log(const std::string& text) {
    if (!console_) return;
    log_.push_back(std::to_string(++logCount_) + "\t" + OneLine(text));
    if (log_.size() > kLogLines) log_.erase(log_.begin());
    StateChanged(true);
  }

  // Writes the state when the window changed since the last write (or when told).
  void StateChanged(bool force = false) {
    if (!force && window_.Revision() == writtenRevision_) return;
    WriteState();
  }

  // "tkshell.txt": docs/shell_page.md lists its lines.
  void WriteState() {
    writtenRevision_ = window_.Revision();
    std::string state = "TITLE\t" + OneLine(window_.Title()) + "\n";
    if (!frameTitle_.empty()) state += "FRAME\t" + OneLine(frameTitle_) + "\n";
    if (window_.Loading()) state += "LOADING\n";
    const StudyMode mode = window_.Mode();
    static constexpr const char* kModeNames[] = {"", "Learning", "Testing", "Integrating", "Text edit",
                                                 "Add graphics", "", "Questionnaire"};
    const int modeNumber = static_cast<int>(mode);
    state += "MODE\t" + std::to_string(modeNumber) + "\t" +
             (modeNumber >= 1 && modeNumber <= 7 ? kModeNames[modeNumber] : "") + "\n";
    std::size_t index = 0;
    for (const auto& chapter : window_.Chapters()) {
      state += "CHAPTER\t" + std::to_string(index++) + "\t" + OneLine(chapter->Name()) + "\t" +
               (chapter.get() == window_.CurrentChapter() ? "1" : "0") + "\n";
    }
    if (Chapter* chapter = window_.CurrentChapter()) {
      index = 0;
      for (const Card& card : chapter->cards) {
        state += "CARD\t" + std::to_string(index++) + "\t" + OneLine(card.number) + "\t" + OneLine(card.Title(80)) +
                 "\t" + (&card == window_.CurrentCard() ? "1" : "0") + "\n";
      }
    }
    state += "FORCE\t" + std::string(window_.ForceTestDown() ? "1" : "0") + "\t" +
             Escaped(window_.ForceTestCaption()) + "\n";
    state += "AUTO\t" + std::string(window_.AutoDown() ? "1" : "0") + "\n";
    const NextTestButton& next = window_.Scheduler().Button();
    static constexpr const char* kNextStates[] = {"none", "waiting", "due"};
    state += "NEXTTEST\t" + std::string(kNextStates[static_cast<int>(next.state)]) + "\t" +
             Escaped(window_.NextTestCaption()) + "\t" + next.background + "\t" + next.highlight + "\t" +
             Escaped(next.tooltip) + "\n";
    const CardHistory& history = window_.History();
    const std::size_t cursor = history.Cursor().value_or(0);
    state += "HISTORY\t" + std::string(history.Cursor() && cursor > 0 ? "1" : "0") + "\t" +
             (history.Cursor() && cursor + 1 < history.Visits().size() ? "1" : "0") + "\n";
    if (!opens_.empty()) state += "OPEN\t" + std::to_string(openCount_) + "\t" + OneLine(opens_.back()) + "\n";
    if (window_.Closing()) state += "CLOSING\n";
    if (console_) state += "CONSOLE\n";
    for (const StudyControl& control : StudyControls()) {
      state += "CONTROL\t" + std::to_string(control.id) + "\t" + std::to_string(static_cast<int>(control.kind)) +
               "\t" + Escaped(control.caption) + "\t" + Escaped(control.tooltip) + "\t" + std::string(control.command) +
               "\n";
    }
    for (const StudyMenu& menu : StudyMenus()) {
      state += "MENU\t" + std::string(menu.caption) + "\n";
      AppendItems(state, menu.items, 1, window_.RecentCaptions());
    }
    for (const std::string& line : log_) state += "LOG\t" + line + "\n";
    stateFile_.Write(std::move(state));
  }

  static void AppendItems(std::string& state, const std::vector<StudyMenuItem>& items, int depth,
                          const std::vector<std::string>& recent) {
    for (const StudyMenuItem& item : items) {
      state += "ITEM\t" + std::to_string(depth) + "\t" + std::string(item.caption) + "\t" + std::string(item.command) +
               "\n";
      AppendItems(state, item.items, depth + 1, recent);
      if (item.caption == " Recent File") {
        int number = 1;
        for (const std::string& caption : recent) {
          state += "ITEM\t" + std::to_string(depth + 1) + "\t" + OneLine(caption.empty() ? "(empty)" : caption) +
                   "\tRecent" + std::to_string(number++) + "\n";
        }
      }
    }
  }

  StartValues& start_;
  Settings& settings_;
  const bool console_;
  const std::string cardPage_;
  web::WebServer& server_;
  EventLoop& loop_;
  struct Reply {
    std::string start;
    std::string message;
  };
  std::optional<Reply> reply_;  // armed on the test console
  ConsoleAnswersUi* ui_ = nullptr;
  web::WebBrowserPage page_;
  CommandQueue queue_;
  ViewCtrl view_;
  CardPageWriter writer_;
  ProgressStore store_;
  StudyWindow window_;
  undo::History history_;
  CardCommandContext commandContext_;
  CardCommands commands_{commandContext_};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::string> opens_;
  int openCount_ = 0;
  std::string shownCard_;
  std::string frameTitle_;
  int tickInterval_ = 100;
  bool ticking_ = false;
  bool showPending_ = false;
  std::optional<std::chrono::steady_clock::time_point> showSentAt_;  // the last card page asked of the browser
  bool pageUp_ = false;  // a page has said READY (and has not gone since)
  std::string pageId_;   // what the page that said READY last calls itself
  bool ended_ = false;
  std::optional<std::chrono::steady_clock::time_point> goneSince_;
  std::uint64_t writtenRevision_ = 0;
  std::vector<std::string> log_;
  std::size_t logCount_ = 0;
  StateFileWriter stateFile_;  // last: ends (after its final write) before the rest
};

}  // namespace

bool RunStudyWindow(StartValues& start, Settings& settings, EventLoop& loop, const StudyWindowOptions& options) {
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
  auto hostForEvents = std::make_shared<StudyWindowHost*>(nullptr);
  server.SetEventNotifier([&loop, hostForEvents] {
    loop.Post([hostForEvents] {
      if (*hostForEvents != nullptr) (*hostForEvents)->DispatchEvents();
    });
  });
  if (!server.Start() || !server.AddFolder("home", start.programFolder, ServedFromHome)) {
    ShowMessage(server.StartError().empty() ? "The page server cannot be started on 127.0.0.1." : server.StartError(),
                "Problem");
    return false;
  }
  // While a page is connected, the program's questions are dialogs in it;
  // before that (and after) they go to the terminal.
  Ui& terminalUi = TheUi();
  web::ServerDialogChannel dialogChannel(server);
  std::error_code noWorkingFolder;
  const char* personHome = std::getenv("HOME");
  web::WebUi webUi(dialogChannel, loop, terminalUi,
                   personHome != nullptr && *personHome == '/' ? personHome : start.programFolder,
                   std::filesystem::current_path(noWorkingFolder).string());
  ConsoleAnswersUi ui(options.console, webUi);
  Ui* previousUi = SetUi(&ui);
  ServedMediaCopies mediaCopies(start.programFolder, server);
  bool ok = false;
  {
    StudyWindowHost host(start, settings, pageFolder, server, loop, options);
    host.SetConsoleUi(&ui);
    host.SetDialogs(&webUi);
    if (host.OpenStartChapters()) {
      ok = true;
      *hostForEvents = &host;
      // The address carries the session's token: it is printed for the person
      // who started the program only when no browser is started, never given
      // on a command line, and logged nowhere else.
      const std::string address = server.BaseUrl() + "lantern/shell.htm";
      std::string openingPage;
      if (!options.noBrowser && OpenBrowser(address, pageFolder, options.browser, openingPage)) {
        std::printf("lantern: the study window opens in the browser; to open it again, open %s\n",
                    openingPage.c_str());
      } else {
        std::printf("lantern: %sopen this address in your browser; the study window is at %s\n",
                    options.noBrowser ? "" : "no browser could be started: ", address.c_str());
      }
      loop.StartTimer(kDispatchTimerId, 20, [&host] { host.DispatchEvents(); });
      host.StartTicking();
      if (options.console) {
        std::thread([&loop, &host] {
          std::string line;
          while (std::getline(std::cin, line)) {
            loop.Post([&host, line] { host.ConsoleLine(line); });
          }
          loop.Post([&host] { host.CloseNow(); });  // stdin closed: close and end the program
        }).detach();
      }
      while (!loop.QuitRequested()) loop.RunFor(200);
      loop.StopTimer(kDispatchTimerId);
      loop.StopTimer(kStudyTimerId);
      if (!host.Ended()) host.CloseNow();  // a signal ended the loop: save what is open
    }
    *hostForEvents = nullptr;  // events still posted find no host
    host.SetDialogs(nullptr);
  }
  server.Stop();
  SetUi(previousUi);
  return ok;
}

}  // namespace lantern
