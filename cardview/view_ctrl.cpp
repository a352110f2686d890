/*
 * Decides what becomes of each navigation a page starts and completes a page once it has loaded.
 * BeforeNavigate classifies the address and Route hands a command to the queue, the owner or the
 * desktop; its answer goes back to the page, and true lets the navigation go on. LoadCompleted
 * then puts in the pending scripts and body and restores the scroll position. The ready flag ties
 * the two together: it falls when a page is about to change and rises when an unheld load
 * completes. The remaining methods check their input or the title before passing a request to the
 * page.
 */
#include "cardview/view_ctrl.h"

#include <charconv>

#include "cardview/title_message.h"
#include "platform/log.h"
#include "platform/shell.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// The editing commands a page may be asked to run; nothing else reaches it.
constexpr std::array<std::string_view, 16> kEditingCommands = {
    "Bold",      "Overwrite", "Cut",       "Paste",         "Copy",        "Delete",       "SelectAll", "FontName",
    "FontSize",  "ForeColor", "Underline", "JustifyCenter", "JustifyLeft", "JustifyRight", "Print",     "Italic"};

bool IsEditingCommand(std::string_view name) {
  for (std::string_view known : kEditingCommands) {
    if (known == name) return true;
  }
  return false;
}

// The whole text must be one number in range: "12" gives 12, while "12pt", "+3", " 3" and an empty
// text give nothing.
std::optional<long long> WholeNumber(std::string_view text) {
  long long number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

// Put in front of a replaced textbox or connect so that its v:* tags keep
// their namespace in the page's parser.
constexpr std::string_view kVmlNamespaceDeclaration =
    "<?xml:namespace prefix = v ns = \"urn:schemas-microsoft-com:vml\" />";

constexpr std::string_view kUpdateSubjectElement = "ClickToUpdateSubjectRelativeToandChildren";

std::string_view KindName(NavigationKind kind) {
  switch (kind) {
    case NavigationKind::CardCommand: return "card command";
    case NavigationKind::ToolbarCommand: return "toolbar command";
    case NavigationKind::TriageRequest: return "triage request";
    case NavigationKind::DiskPageCommand: return "disk page command";
    case NavigationKind::PracticeCommand: return "practice command";
    case NavigationKind::PatientCommand: return "patient command";
    case NavigationKind::NameLookupError: return "name-lookup error page";
    case NavigationKind::WebAddress: return "web address";
    case NavigationKind::Refused: return "navigation";
    case NavigationKind::Page: return "page";
  }
  return "navigation";
}

}  // namespace

ViewCtrl::ViewCtrl(BrowserPage& page, CommandQueue& queue, ViewOwner* owner)
    : page_(page), queue_(queue), owner_(owner) {
  // From here on the page calls back into this object. The destructor takes the registration away
  // again, so the page must still exist when the view is destroyed.
  page_.SetEvents(this);
}

ViewCtrl::~ViewCtrl() { page_.SetEvents(nullptr); }

bool ViewCtrl::ShowPage(std::string_view path) {
  // Cleared before the page is asked, so that a load completing during the call is not
  // overwritten. It stays false if the page cannot be shown.
  pageReady_ = false;
  return page_.ShowPage(path);
}

bool ViewCtrl::BeforeNavigate(std::string_view url) {
  // Tested first, so a navigation during a hold is neither classified nor routed, and does not use
  // up the one-time permission.
  if (hold_) return true;
  if (!navigationAllowed_) {
    if (!oneShotPermission_) return false;
    // The permission is spent before the address is looked at: a command text or a refused address
    // uses it up just as a page does.
    oneShotPermission_ = false;
  }
  std::string ownAddress = page_.OwnAddress();
  CommandUrl command = ClassifyNavigation(url, ownAddress);
  if (command.kind == NavigationKind::Refused) {
    Log("view: refused a navigation to " + LoggableNavigation(url, ownAddress));
    return false;
  }
  return Route(command, url);
}

// The result is BeforeNavigate's answer. Only a real page gives true; the commands are carried out
// here and their navigation is cancelled, so the current page stays.
bool ViewCtrl::Route(const CommandUrl& command, std::string_view url) {
  switch (command.kind) {
    case NavigationKind::Page:
      pageReady_ = false;
      return true;
    case NavigationKind::CardCommand:
      RouteCardCommand(command);
      return false;
    case NavigationKind::ToolbarCommand:
      // The toolbar that owns this view polls it.
      lastCommandUrl_ = command.text;
      return false;
    case NavigationKind::TriageRequest:
      // Stored before the owner is asked, so the request can be polled even when no owner takes
      // it.
      lastCommandUrl_ = std::string(command.Argument());
      if (!owner_ || !owner_->SetTriageRequest(command.Argument())) NotTaken(command);
      return false;
    case NavigationKind::DiskPageCommand:
      if (!owner_ || !owner_->DiskPageCommand(command)) NotTaken(command);
      return false;
    case NavigationKind::PracticeCommand:
      if (!owner_ || !owner_->PracticeCommand(command)) NotTaken(command);
      return false;
    case NavigationKind::PatientCommand:
      if (!owner_ || !owner_->PatientCommand(command)) NotTaken(command);
      return false;
    case NavigationKind::NameLookupError:
      ShowMessage("Failed Navigation error 95!");
      ShowMessage(url);
      if (!owner_ || !owner_->CloseProgram()) NotTaken(command);
      return false;
    case NavigationKind::WebAddress:
      lastCommandUrl_ = command.text;
      if (TheShell().OpenDocument(command.text) != StartError::None) {
        ShowMessage("Failed to open '" + command.text + "'", "Problem");
      }
      return false;
    case NavigationKind::Refused:
      return false;
  }
  return false;
}

void ViewCtrl::RouteCardCommand(const CommandUrl& command) {
  lastCommandUrl_ = command.text;
  // Queued before the owner is called, because the owner takes its work from the queue and not
  // from an argument.
  queue_.Append(command.text);
  if (!command.urgent || owner_ == nullptr) return;
  // No navigation follows an urgent command, yet the page counts as not ready until the next load
  // completes outside a hold.
  pageReady_ = false;
  // An urgent command met while the owner is already working through the
  // queue is taken by that same pass.
  if (processingUrgent_) return;
  // Marks the owner's pass. If the page sends urgent command B while A is being processed, B is
  // queued, the test above returns, and the running pass reaches B without a second, nested call.
  processingUrgent_ = true;
  bool taken = owner_->ProcessQueuedCommands();
  processingUrgent_ = false;
  if (!taken) Log("view: an urgent card command waits for the next tick: " + LogSafe(command.text));
}

void ViewCtrl::NotTaken(const CommandUrl& command) {
  std::string what(KindName(command.kind));
  Log("view: nothing here takes the " + what + " " + LogSafe(command.text));
}

void ViewCtrl::LoadCompleted(std::string_view /*url*/) {
  if (hold_) {
    // The pending scripts, the body and the saved scroll position are left untouched, so the next
    // load outside a hold still gets them.
    loadedWhileHeld_ = true;
    return;
  }
  pageReady_ = true;
  // A pending script is one counted or one that holds text: a writer that
  // filled the texts and not the count still has them injected.
  for (int i = 0; i < static_cast<int>(pending_.scripts.size()); ++i) {
    std::string& script = pending_.scripts[static_cast<std::size_t>(i)];
    // With a count of 0 and text only in slot 1, slot 0 is skipped and slot 1 replaced. With a
    // count of 2 both slots are replaced, even by an empty text.
    if (i >= pending_.scriptCount && script.empty()) continue;
    if (!page_.ReplaceScript(i, script)) Log("view: the page's script " + std::to_string(i) + " could not be replaced");
    // Cleared whether or not the replacement worked, so a failed script is not tried again on a
    // later page.
    script.clear();
  }
  pending_.scriptCount = 0;
  // The body belongs to the page it was written for: a later load (a help page
  // reached by a link) must not receive it.
  if (!pending_.body.empty()) {
    if (!page_.SetBodyHtml(pending_.body, false)) Log("view: the page's body could not be set");
    pending_.body.clear();
  }
  // Comes last, so that the position is applied to the body just put in.
  RestoreScroll();
}

std::string ViewCtrl::GetTitle(bool clear) {
  std::string title = page_.Title();
  // The copy to be returned is already taken, so clearing the title does not affect it. An unread
  // fast message stays for the page to process.
  if (clear && !title.empty() && !HoldsFastMessage(title)) page_.SetTitle("");
  return title;
}

bool ViewCtrl::SendTitleCommand(std::string_view text) {
  if (!page_.HasDocument() || HoldsFastMessage(page_.Title())) return false;
  return page_.SetTitle(text);
}

bool ViewCtrl::SendFastMessage(std::string_view elementId, std::optional<std::string_view> message) {
  // No message is not the same as an empty one: an empty text still goes through the title.
  if (!message) return page_.ClickElement(elementId);
  // An older message the page has not read yet is flushed first, so that this
  // one does not overwrite it.
  switch (page_.WriteTitleAndClick(elementId, *message, kFastMessageMark)) {
    case BrowserPage::TitleClick::Clicked: return true;
    case BrowserPage::TitleClick::StillHeld:
      Log("view: a fast message was not written: the page still holds the previous one");
      return false;
    case BrowserPage::TitleClick::Failed: return false;
  }
  return false;
}

bool ViewCtrl::ExecCommand(std::string_view name, bool showUi, std::string_view value) {
  if (!IsEditingCommand(name)) return false;
  // Printing has its own call on the page; showUi and value play no part in it.
  if (name == "Print") return page_.Print();
  if (name == "FontSize") {
    std::optional<long long> size = WholeNumber(value);
    if (!size) return false;
    // The number is written out afresh, so "007" reaches the page as "7".
    return page_.ExecCommand(name, showUi, std::to_string(*size));
  }
  return page_.ExecCommand(name, showUi, value);
}

std::optional<std::string> ViewCtrl::QueryCommandValue(std::string_view name) {
  if (!IsEditingCommand(name)) return std::nullopt;
  std::optional<std::string> value = page_.QueryCommandValue(name);
  // Other commands hand back what the page answered, including no answer; only the font size must
  // prove to be a whole number.
  if (!value || name != "FontSize") return value;
  std::optional<long long> size = WholeNumber(*value);
  if (!size) return std::nullopt;
  return std::to_string(*size);
}

std::string ViewCtrl::GetElementHTML(std::string_view id, bool outer) {
  return page_.ElementHtml(id, outer).value_or(std::string());
}

bool ViewCtrl::ReplaceElement(std::string_view id, std::string_view html) {
  std::string replacement;
  // The kind of element is told by the start of its id, in lower case: "text4" and "connect12" get
  // the declaration, "Text4" does not.
  if (id.starts_with("text") || id.starts_with("connect")) replacement = kVmlNamespaceDeclaration;
  replacement += html;
  // The page is asked to find its subject again only once the new element is in place.
  if (!page_.SetElementHtml(id, replacement, true)) return false;
  return page_.ClickElement(kUpdateSubjectElement);
}

bool ViewCtrl::SetBodyHTML(std::string_view html, bool outer) { return page_.SetBodyHtml(html, outer); }

bool ViewCtrl::AppendBodyHTML(std::string_view html) { return page_.AppendBodyHtml(html); }

void ViewCtrl::SaveScroll() { savedScroll_ = page_.Scroll(); }

bool ViewCtrl::RestoreScroll() {
  if (!savedScroll_) return false;
  ScrollPosition position = *savedScroll_;
  // Dropped before the page is asked, so a position is used at most once and cannot move a later,
  // unrelated page.
  savedScroll_.reset();
  if (position == ScrollPosition{}) return true;
  return page_.SetScroll(position);
}

}  // namespace lantern
