/*
 * Shows the program's dialogs, file choosers and progress windows in the browser page, and hands a
 * call to the fallback Ui when no page is there. Each window gets a number. Run registers a dialog
 * under it, sends the operation, and runs the event loop until Request has stored an answer or the
 * connection changes. Request is the way back: it finds the window by number, and file choosers go
 * on to ChooserRequest. Text is Windows-1252 in the program and UTF-8 in the JSON, so it is
 * converted at that border. A lost page or a cancel gives the caller a refusal, never a made-up
 * answer.
 */
#include "platform/web/web_ui.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/log.h"
#include "platform/web/web_server.h"
#include "platform/web/windows1252.h"

namespace lantern::web {
namespace {

constexpr std::size_t kRecentFolders = 6;
// The longest that ServerDialogChannel::Send blocks its caller while the page confirms an
// operation. This is not the time a person has to answer, which Run does not limit.
constexpr auto kSendTimeout = std::chrono::milliseconds(3000);

struct ButtonSet {
  Buttons buttons;
  std::vector<Answer> answers;  // in the order shown; the first is the default
  Answer refusal;               // Escape, and the answer of a lost dialog
};

const ButtonSet& SetOf(Buttons buttons) {
  static const std::vector<ButtonSet> kSets = {
      {Buttons::Ok, {Answer::Ok}, Answer::Ok},
      {Buttons::OkCancel, {Answer::Ok, Answer::Cancel}, Answer::Cancel},
      {Buttons::YesNo, {Answer::Yes, Answer::No}, Answer::No},
      {Buttons::YesNoCancel, {Answer::Yes, Answer::No, Answer::Cancel}, Answer::Cancel},
      {Buttons::RetryCancel, {Answer::Retry, Answer::Cancel}, Answer::Cancel},
      {Buttons::AbortRetryIgnore, {Answer::Abort, Answer::Retry, Answer::Ignore}, Answer::Abort},
  };
  for (const ButtonSet& set : kSets) {
    if (set.buttons == buttons) return set;
  }
  // A value that is not in the table gets the first set, a single OK button.
  return kSets.front();
}

// The names serve twice: the page gets them as its buttons, and Message finds the chosen Answer by
// comparing the returned name with them. They must therefore stay distinct.
std::string NameOf(Answer answer) {
  switch (answer) {
    case Answer::Ok: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::Retry: return "Retry";
    case Answer::Abort: return "Abort";
    case Answer::Ignore: return "Ignore";
  }
  return "OK";
}

std::string NameOf(Icon icon) {
  switch (icon) {
    case Icon::None: return "";
    case Icon::Information: return "information";
    case Icon::Warning: return "warning";
    case Icon::Error: return "error";
    case Icon::Question: return "question";
  }
  return "";
}

// A text field of a page request, in Windows-1252; empty when absent.
std::string TextOf(const nlohmann::json& request, const char* key) {
  auto found = request.find(key);
  return found != request.end() && found->is_string() ? Windows1252FromUtf8(found->get<std::string>())
                                                      : std::string();
}

// A missing key or a value that is not an integer gives the caller's default, so a malformed
// request does not throw here.
int NumberOf(const nlohmann::json& request, const char* key, int otherwise) {
  auto found = request.find(key);
  return found != request.end() && found->is_number_integer() ? found->get<int>() : otherwise;
}

bool FlagOf(const nlohmann::json& request, const char* key) {
  auto found = request.find(key);
  return found != request.end() && found->is_boolean() && found->get<bool>();
}

// Tells the page why a request was not accepted. The dialog's answer is left unset, so the dialog
// goes on waiting and the person can try again.
nlohmann::json Refused(const std::string& message) {
  return {{"ok", false}, {"message", Utf8FromWindows1252(message)}};
}

// "#RRGGBB" in upper case, or no value.
std::optional<std::string> ColourOf(std::string text) {
  // "#ff8000" passes and becomes "#FF8000"; the short form "#fff" has four characters and gives no
  // value.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
  return text;
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a name without a slash gives an empty string,
// which Remember ignores.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ServerDialogChannel::Send(const PageOperation& operation) {
  auto answer = server_.Call(operation, kSendTimeout);
  // False covers three cases alike: no page connected, no answer in time, and a page that answered
  // that it failed.
  return answer && answer->ok;
}

uint64_t ServerDialogChannel::Connection() const { return server_.PageConnection(); }

// A progress window in the page. Updates are sent only when something
// changed; once the page has gone away, a window with Cancel counts as
// cancelled, so that the work it shows stops rather than running unseen.
class WebProgress final : public ProgressWindow {
 public:
  // Remembers the connection it was opened on. A page that connects later does not know this
  // window, so nothing about it is sent there.
  WebProgress(WebUi& ui, uint64_t number, ProgressSpec spec, uint64_t connection)
      : ui_(&ui), number_(number), spec_(std::move(spec)), connection_(connection) {
    // At least one step keeps the range in SetPosition valid, since std::clamp needs its lower
    // bound not to exceed the upper one.
    if (spec_.steps < 1) spec_.steps = 1;
    // The map holds a plain pointer, which Request uses to deliver a cancel. Close must remove it
    // before this object goes away, and the destructor sees to that.
    ui_->progress_[number_] = this;
    Send();
  }
  ~WebProgress() override { Close(); }

  void SetText(std::string_view text) override {
    // Each update waits for the page's confirmation, so repeating the same text or position would
    // slow the work down for nothing.
    if (text == spec_.text) return;
    spec_.text = std::string(text);
    Send();
  }
  void SetPosition(int step) override {
    // With 10 steps, a position of 12 becomes 10 and -1 becomes 0.
    step = std::clamp(step, 0, spec_.steps);
    if (step == position_) return;
    position_ = step;
    Send();
  }
  int Position() const override { return position_; }
  bool Cancelled() const override {
    // A window without a button offers no way to cancel, so losing the page does not cancel its
    // work. Once set, the flag stays set, and the loss is logged a single time.
    if (cancelled_ || spec_.button.empty()) return cancelled_;
    if (ui_ != nullptr && ui_->channel_.Connection() != connection_) {
      Log("the page went away while a progress window was open; it counts as cancelled");
      cancelled_ = true;
    }
    return cancelled_;
  }
  void Close() override {
    // A null ui_ means already closed or orphaned, so the destructor may follow an explicit Close
    // without harm.
    if (ui_ == nullptr) return;
    ui_->progress_.erase(number_);
    if (ui_->channel_.Connection() == connection_) {
      ui_->channel_.Send(PageOperation("closeDialog").Number("dialog", static_cast<long long>(number_)));
    }
    ui_ = nullptr;
  }

  // Called by Request when the page reports a cancel. It only sets the flag; the running work has
  // to notice it by asking Cancelled.
  void PersonCancelled() { cancelled_ = true; }
  // Called when the WebUi is destroyed first. Afterwards the window keeps its text and position
  // but no longer reaches for the WebUi or the page.
  void Orphan() { ui_ = nullptr; }

 private:
  void Send() {
    // The whole state is sent each time, so an update that got lost is made good by the next one.
    // The result is not looked at: a failed display must not stop the work.
    if (ui_ == nullptr || ui_->channel_.Connection() != connection_) return;
    ui_->channel_.Send(PageOperation("progress")
                           .Number("dialog", static_cast<long long>(number_))
                           .Text("title", spec_.title)
                           .Text("label", spec_.label)
                           .Text("text", spec_.text)
                           .Number("steps", spec_.steps)
                           .Number("position", position_)
                           .Text("button", spec_.button));
  }

  WebUi* ui_;
  const uint64_t number_;
  ProgressSpec spec_;
  const uint64_t connection_;
  int position_ = 0;
  mutable bool cancelled_ = false;
};

WebUi::WebUi(DialogChannel& channel, EventLoop& loop, Ui& fallback, std::string home, std::string working)
    : channel_(channel), loop_(loop), fallback_(fallback), home_(std::move(home)), working_(std::move(working)) {}

WebUi::~WebUi() {
  // The callers own the progress windows and may keep them longer than this object, so each is
  // told to forget it.
  for (auto& [number, window] : progress_) window->Orphan();
}

// The dialog lives in this call's parameter while the map points to it, and Request writes the
// answer through that pointer. Each way out must therefore erase the entry first.
std::optional<nlohmann::json> WebUi::Run(PageOperation operation, Dialog dialog) {
  const uint64_t number = nextNumber_++;
  const uint64_t connection = channel_.Connection();
  operation.Number("dialog", static_cast<long long>(number));
  // Registered before the page hears of the dialog, so that a request from it finds its number.
  dialogs_[number] = &dialog;
  if (!channel_.Send(operation)) {
    dialogs_.erase(number);
    Log("a dialog could not be shown in the page; it is answered as cancelled");
    return std::nullopt;
  }
  // The loop keeps handling events while the dialog waits, which lets the page's requests come in.
  // A changed connection number also ends the wait, since a page that took over does not show this
  // dialog.
  loop_.RunUntil([&] { return dialog.answer.has_value() || channel_.Connection() != connection; });
  dialogs_.erase(number);
  // A stored JSON null means that the person cancelled, while an empty optional means that no
  // answer came. Callers get no value for both, but only the second is logged below.
  if (dialog.answer) return dialog.answer->is_null() ? std::nullopt : dialog.answer;
  if (channel_.Connection() == connection) {
    // The program is ending: the page is told to take the dialog away.
    channel_.Send(PageOperation("closeDialog").Number("dialog", static_cast<long long>(number)));
    Log("the program ended while a dialog waited; it is answered as cancelled");
  } else {
    Log("the page went away while a dialog waited; it is answered as cancelled");
  }
  return std::nullopt;
}

Answer WebUi::Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) {
  if (!PageThere()) return fallback_.Message(text, caption, buttons, icon);
  const ButtonSet& set = SetOf(buttons);
  std::vector<std::string> names;
  for (Answer answer : set.answers) names.push_back(NameOf(answer));
  Dialog dialog;
  dialog.kind = "message";
  dialog.buttons = buttons;
  auto answer = Run(PageOperation("dialog")
                        .Text("kind", "message")
                        .Text("caption", caption)
                        .Text("text", text)
                        .Text("icon", NameOf(icon))
                        .Texts("buttons", names)
                        .Text("cancel", NameOf(set.refusal)),
                    std::move(dialog));
  // A cancel, a lost page and a dialog that could not be shown all give the set's refusal: No for
  // Yes/No, Abort for Abort/Retry/Ignore.
  if (!answer) return set.refusal;
  const std::string button = TextOf(*answer, "button");
  for (Answer candidate : set.answers) {
    if (NameOf(candidate) == button) return candidate;
  }
  // A button name that is not in this set also counts as a refusal, so the caller gets nothing but
  // an answer it offered.
  return set.refusal;
}

std::optional<std::string> WebUi::AskText(std::string_view prompt, std::string_view initial, bool masked) {
  if (!PageThere()) return fallback_.AskText(prompt, initial, masked);
  Dialog dialog;
  dialog.kind = "text";
  auto answer = Run(PageOperation("dialog")
                        .Text("kind", "text")
                        .Text("prompt", prompt)
                        .Text("initial", initial)
                        .Flag("masked", masked),
                    std::move(dialog));
  if (!answer) return std::nullopt;
  // An empty text is a valid answer and differs from no value, which means cancelled.
  return TextOf(*answer, "value");
}

bool WebUi::AskForm(std::string_view title, std::vector<FormField>& fields) {
  if (!PageThere()) return fallback_.AskForm(title, fields);
  std::vector<std::string> labels, values, kinds;
  for (const FormField& field : fields) {
    labels.push_back(field.label);
    values.push_back(field.value);
    kinds.push_back(field.kind == FormField::Kind::Number ? "number"
                    : field.kind == FormField::Kind::Colour ? "colour"
                                                            : "text");
  }
  Dialog dialog;
  dialog.kind = "form";
  auto answer = Run(PageOperation("dialog")
                        .Text("kind", "form")
                        .Text("title", title)
                        .Texts("labels", labels)
                        .Texts("values", values)
                        .Texts("kinds", kinds),
                    std::move(dialog));
  if (!answer) return false;
  auto answered = answer->find("values");
  // The values are matched to the fields by position, so a missing list or one of another length
  // is refused as a whole. The caller's fields are not changed until this check has passed.
  if (answered == answer->end() || !answered->is_array() || answered->size() != fields.size()) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const nlohmann::json& value = (*answered)[i];
    // A value that is not a string empties its field.
    fields[i].value = value.is_string() ? Windows1252FromUtf8(value.get<std::string>()) : std::string();
  }
  return true;
}

std::optional<std::string> WebUi::ChooseColour(std::string_view initial) {
  if (!PageThere()) return fallback_.ChooseColour(initial);
  Dialog dialog;
  dialog.kind = "colour";
  auto answer = Run(PageOperation("dialog")
                        .Text("kind", "colour")
                        .Text("initial", ColourOf(std::string(initial)).value_or("#000000")),
                    std::move(dialog));
  if (!answer) return std::nullopt;
  // Request has already turned away anything that is not a colour; this call also brings the
  // digits into upper case.
  return ColourOf(TextOf(*answer, "value"));
}

namespace {
std::optional<std::string> PathOf(const std::optional<nlohmann::json>& answer) {
  if (!answer) return std::nullopt;
  return TextOf(*answer, "value");
}
}  // namespace

std::optional<std::string> WebUi::ChooseOpenFile(std::string_view title, std::string_view folder,
                                                 const std::vector<FileFilter>& filters) {
  if (!PageThere()) return fallback_.ChooseOpenFile(title, folder, filters);
  return PathOf(Choose(ChooserMode::Open, title, std::string(folder), "", filters));
}

std::optional<std::vector<std::string>> WebUi::ChooseOpenFiles(std::string_view title, std::string_view folder,
                                                               const std::vector<FileFilter>& filters) {
  if (!PageThere()) return fallback_.ChooseOpenFiles(title, folder, filters);
  // The last argument asks for several files, which makes ChooserRequest store a "values" list in
  // place of the single "value" that PathOf reads.
  std::optional<nlohmann::json> answer = Choose(ChooserMode::Open, title, std::string(folder), "", filters, true);
  if (!answer) return std::nullopt;
  std::vector<std::string> paths;
  for (const nlohmann::json& value : (*answer)["values"]) {
    if (value.is_string()) paths.push_back(Windows1252FromUtf8(value.get<std::string>()));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::optional<std::string> WebUi::ChooseSaveFile(std::string_view title, std::string_view suggestedPath,
                                                 const std::vector<FileFilter>& filters) {
  if (!PageThere()) return fallback_.ChooseSaveFile(title, suggestedPath, filters);
  std::string path(suggestedPath);
  std::size_t slash = path.rfind('/');
  // The suggestion is split into folder and name: "/a/b.txt" gives "/a" and "b.txt", "/b.txt"
  // gives "/" and "b.txt". A bare "b.txt" has no folder, and Choose then looks for a starting one
  // itself.
  if (slash == std::string::npos) return PathOf(Choose(ChooserMode::Save, title, "", path, filters));
  return PathOf(
      Choose(ChooserMode::Save, title, slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), filters));
}

std::optional<std::string> WebUi::ChooseFolder(std::string_view title, std::string_view folder) {
  if (!PageThere()) return fallback_.ChooseFolder(title, folder);
  return PathOf(Choose(ChooserMode::Folder, title, std::string(folder), "", {}));
}

// The common part of the file and folder calls: finds a starting folder, describes filters and
// places to the page, runs the dialog, and remembers the folder of the result. The chooser belongs
// to the dialog, so it is there for ChooserRequest as long as Run waits.
std::optional<nlohmann::json> WebUi::Choose(ChooserMode mode, std::string_view title, std::string folder,
                                            std::string name, const std::vector<FileFilter>& filters, bool several) {
  Dialog dialog;
  dialog.several = several;
  dialog.kind = mode == ChooserMode::Open ? "open" : mode == ChooserMode::Save ? "save" : "folder";
  dialog.chooser = std::make_unique<FileChooser>(mode, filters, home_, working_);
  // Where to start: the folder of the call, else the newest recent folder,
  // else the working folder, else the home: the first one that can be listed.
  std::vector<std::string> starts = {folder};
  if (!recent_.empty()) starts.push_back(recent_.front());
  starts.push_back(working_);
  starts.push_back(home_);
  // Home stays the start even when none of the candidates can be listed, so the page always gets a
  // folder to begin with.
  std::string start = home_;
  for (const std::string& candidate : starts) {
    // Each candidate is tried by really listing it, since a remembered folder may have been
    // removed in the meantime. Relative candidates are taken from the working folder.
    if (!candidate.empty() && dialog.chooser->List(working_, candidate, -1, false).listing) {
      start = candidate;
      break;
    }
  }
  std::vector<std::string> filterNames;
  for (const FileFilter& filter : filters) {
    // The description "Text" with the extensions .txt and .log becomes "Text (*.txt *.log)"; a
    // filter without extensions shows its description alone.
    std::string patterns;
    for (const std::string& extension : filter.extensions) {
      patterns += (patterns.empty() ? "*" : " *") + extension;
    }
    filterNames.push_back(patterns.empty() ? filter.description : filter.description + " (" + patterns + ")");
  }
  std::vector<std::string> placeNames = {"Home", "Working folder"};
  std::vector<std::string> placePaths = {home_, working_};
  // A recent folder goes by its own name; the page shows the whole path as its tip.
  for (const std::string& recent : recent_) {
    std::size_t slash = recent.rfind('/');
    // "/a/b" is shown as "b". A path that ends in a slash, such as "/", would leave an empty name
    // and is shown whole. Names and paths are added in pairs, because the page gets them as two
    // lists of equal order.
    placeNames.push_back(slash == std::string::npos || slash + 1 == recent.size() ? recent : recent.substr(slash + 1));
    placePaths.push_back(recent);
  }
  // The operation is made before the dialog is handed over.
  PageOperation operation("dialog");
  operation.Text("kind", dialog.kind)
      .Text("title", title)
      .Text("folder", start)
      .Text("name", name)
      .Texts("filters", filterNames)
      .Texts("placeNames", placeNames)
      .Texts("placePaths", placePaths)
      .Flag("multiple", several);
  auto answer = Run(std::move(operation), std::move(dialog));
  if (!answer) return std::nullopt;
  std::string path = TextOf(*answer, "value");
  // With several files the answer has no "value"; the first path is enough, as all names were
  // picked in one folder.
  if (several && answer->contains("values") && !(*answer)["values"].empty()) {
    path = Windows1252FromUtf8((*answer)["values"][0].get<std::string>());
  }
  // A chosen folder is remembered itself, a chosen file by the folder it lies in.
  Remember(mode == ChooserMode::Folder ? path : FolderOf(path));
  return answer;
}

void WebUi::Remember(const std::string& folder) {
  if (folder.empty()) return;
  // Removing the folder before putting it in front keeps the list free of duplicates and newest
  // first: A, B followed by a choice of B gives B, A. Beyond six entries the oldest falls off.
  recent_.erase(std::remove(recent_.begin(), recent_.end(), folder), recent_.end());
  recent_.insert(recent_.begin(), folder);
  if (recent_.size() > kRecentFolders) recent_.resize(kRecentFolders);
}

std::unique_ptr<ProgressWindow> WebUi::OpenProgress(const ProgressSpec& spec) {
  if (!PageThere()) return fallback_.OpenProgress(spec);
  // Progress windows draw from the same counter as dialogs, so a number never stands for both and
  // Request can search the two maps in turn.
  return std::make_unique<WebProgress>(*this, nextNumber_++, spec, channel_.Connection());
}

std::string WebUi::Request(std::string_view json) {
  // The last argument turns exceptions off: text that is not valid JSON comes back as a discarded
  // value and is refused on the next line.
  auto request = nlohmann::json::parse(json, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return R"({"ok":false})";
  const int number = NumberOf(request, "dialog", 0);
  const std::string action = TextOf(request, "action");
  if (auto window = progress_.find(static_cast<uint64_t>(number)); window != progress_.end()) {
    // Cancel is the one action a progress window acts on; others are acknowledged without effect.
    if (action == "cancel") window->second->PersonCancelled();
    return R"({"ok":true})";
  }
  auto found = dialogs_.find(static_cast<uint64_t>(number));
  // A dialog that no longer waits (answered, or given up): the page takes it away.
  if (found == dialogs_.end() || found->second->answer) return R"({"ok":false,"gone":true})";
  Dialog& dialog = *found->second;
  if (action == "cancel") {
    // Stores a JSON null, which counts as an answer and so ends the wait in Run, where it is
    // turned into no value.
    dialog.answer = nullptr;
    return R"({"ok":true})";
  }
  // Comes before the plain "answer" action, so a file dialog can be completed only by a pick that
  // the chooser has accepted, not by a path the page simply states.
  if (dialog.chooser) return ChooserRequest(dialog, request).dump();
  if (action != "answer") return R"({"ok":false})";
  // A bad colour is turned away while the dialog is still open, so that the person can correct it;
  // once stored, it would end the dialog.
  if (dialog.kind == "colour" && !ColourOf(TextOf(request, "value"))) {
    return Refused("Type a colour as # and six hexadecimal digits, for example #FF8000.").dump();
  }
  // The whole request is kept, and the waiting caller takes its own field from it: "button" for
  // Message, "value" for AskText and ChooseColour, "values" for AskForm.
  dialog.answer = request;
  return R"({"ok":true})";
}

// "list" only shows a folder and leaves the dialog waiting. "pick" stores the answer, and so ends
// the dialog, once the chooser has returned a path.
nlohmann::json WebUi::ChooserRequest(Dialog& dialog, const nlohmann::json& request) {
  const std::string action = TextOf(request, "action");
  const int filter = NumberOf(request, "filter", -1);
  if (action == "list") {
    ChooserResult result =
        dialog.chooser->List(TextOf(request, "from"), TextOf(request, "path"), filter, FlagOf(request, "hidden"));
    if (!result.listing) return Refused(result.message);
    nlohmann::json entries = nlohmann::json::array();
    for (const ChooserEntry& entry : result.listing->entries) {
      entries.push_back({{"name", Utf8FromWindows1252(entry.name)},
                         {"folder", entry.folder},
                         {"size", entry.size},
                         {"modified", entry.modified}});
    }
    return {{"ok", true},
            {"folder", Utf8FromWindows1252(result.listing->folder)},
            {"parent", Utf8FromWindows1252(result.listing->parent)},
            {"entries", std::move(entries)}};
  }
  if (action == "pick" && dialog.several) {
    // Several names in one folder: every one must be a file the chooser accepts.
    auto names = request.find("names");
    if (names == request.end() || !names->is_array() || names->empty()) return Refused("Choose one or more files.");
    nlohmann::json values = nlohmann::json::array();
    for (const nlohmann::json& name : *names) {
      if (!name.is_string()) return {{"ok", false}};
      ChooserPick pick =
          dialog.chooser->Pick(TextOf(request, "folder"), Windows1252FromUtf8(name.get<std::string>()), filter, false);
      // The first name that is refused ends the request. The answer is set only after the loop, so
      // a selection is taken whole or not at all.
      if (!pick.path) return Refused(pick.message);
      values.push_back(Utf8FromWindows1252(*pick.path));
    }
    dialog.answer = nlohmann::json{{"values", std::move(values)}};
    return {{"ok", true}};
  }
  if (action == "pick") {
    ChooserPick pick =
        dialog.chooser->Pick(TextOf(request, "folder"), TextOf(request, "name"), filter, FlagOf(request, "replace"));
    // The chooser wants a confirmation first, so its question goes back and the dialog stays open.
    // A pick sent again with "replace" set passes the person's consent on to the chooser.
    if (!pick.confirm.empty()) return {{"ok", false}, {"confirm", Utf8FromWindows1252(pick.confirm)}};
    if (!pick.path) return Refused(pick.message);
    // Stored in UTF-8 like an answer from the page itself, because the callers read it through
    // TextOf, which converts it back to Windows-1252.
    dialog.answer = nlohmann::json{{"value", Utf8FromWindows1252(*pick.path)}};
    return {{"ok", true}};
  }
  return {{"ok", false}};
}

}  // namespace lantern::web
