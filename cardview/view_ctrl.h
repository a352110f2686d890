// ViewCtrl: the browser view in which card pages, the patient pages and the
// toolbars' colour palettes are shown, and the program's side of the message
// channel to the page.
//
// It does three jobs:
// 1. Every navigation a page starts comes here first (BeforeNavigate). Command
//    texts are refused as navigations and routed: card commands into the
//    CommandQueue, toolbar commands to the last command URL that the toolbar
//    polls, triage, patient, practice and disk-page commands to the owner. Web
//    addresses are opened in the desktop's browser, never inside the view.
// 2. When a page has loaded it injects the pending scripts and body that the
//    card page writer left (the second stage of a card page's load).
// 3. It writes TitleCommands and FastMessages into the document title, runs
//    editing commands, reads and replaces parts of the page, keeps the scroll
//    position and the focus.
//
// The view drives a BrowserPage, which it does not own; the queue and the
// owner outlive the view. Everything runs on the user-interface thread. A
// page that cannot be reached (no document, or no answer in time) makes every
// operation report false or an empty text and change nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cardview/command_queue.h"
#include "cardview/command_url.h"
#include "platform/browser_page.h"

namespace lantern {

// The window that owns a view and carries out what the view cannot: the study
// window (card commands), the patient view (practice, patient and disk-page
// commands), the triage aid (its page requests). Each call answers true when
// this owner took it; an owner leaves alone the calls it does not take, and
// the view logs what nobody took.
class ViewOwner {
 public:
  virtual ~ViewOwner() = default;
  // An urgent card command was queued: process every queued command now,
  // oldest first, until the queue is empty (commands queued meanwhile
  // included), before the page goes on.
  virtual bool ProcessQueuedCommands() { return false; }
  // Close the program the normal way, saving what changed.
  virtual bool CloseProgram() { return false; }
  // "CommandPractice", "CommandPatient" and "CommandOneDisk" commands; the
  // text is the command from its prefix on.
  virtual bool PracticeCommand(const CommandUrl& /*command*/) { return false; }
  virtual bool PatientCommand(const CommandUrl& /*command*/) { return false; }
  virtual bool DiskPageCommand(const CommandUrl& /*command*/) { return false; }
  // The text after "CommandTriageBox" or "CommandTriageAssist": the triage
  // aid's pending request, carried out on its timer.
  virtual bool SetTriageRequest(std::string_view /*request*/) { return false; }
};

// What the card page writer leaves for the second stage of a card page's load.
struct PendingPage {
  std::string body;
  std::array<std::string, 2> further;  // kept for the writer, which clears them
  std::array<std::string, 2> scripts;  // the full JavaScript and the full drawing script
  int scriptCount = 0;                 // 0 or 2
};

class ViewCtrl final : public BrowserPageEvents {
 public:
  // The view registers itself for the page's events and removes itself again
  // when it goes.
  ViewCtrl(BrowserPage& page, CommandQueue& queue, ViewOwner* owner = nullptr);
  ~ViewCtrl() override;
  ViewCtrl(const ViewCtrl&) = delete;
  ViewCtrl& operator=(const ViewCtrl&) = delete;

  void SetOwner(ViewOwner* owner) { owner_ = owner; }

  // Shows a page file; its load completes later (LoadCompleted).
  bool ShowPage(std::string_view path);
  PendingPage& Pending() { return pending_; }

  // While held, navigations pass unchanged and a completed load only sets
  // LoadedWhileHeld.
  void SetHold(bool hold) { hold_ = hold; }
  bool LoadedWhileHeld() const { return loadedWhileHeld_; }
  void ClearLoadedWhileHeld() { loadedWhileHeld_ = false; }

  // With navigation not allowed every navigation is refused, except one after
  // AllowOneNavigation.
  void SetNavigationAllowed(bool allowed) { navigationAllowed_ = allowed; }
  void AllowOneNavigation() { oneShotPermission_ = true; }

  // Set when a page finished loading; cleared when a navigation is let through
  // or an urgent command runs.
  bool PageReady() const { return pageReady_; }

  // The last routed command ("Urgent" removed), web address or triage request;
  // toolbar dialogs poll it and clear it.
  const std::string& LastCommandUrl() const { return lastCommandUrl_; }
  void ClearLastCommandUrl() { lastCommandUrl_.clear(); }

  // BrowserPageEvents.
  bool BeforeNavigate(std::string_view url) override;
  void LoadCompleted(std::string_view url) override;

  // The document title (empty without a document). With clear the title is
  // then emptied, unless it holds a fast message the page has not processed.
  std::string GetTitle(bool clear);
  // Writes a TitleCommand ("<APP>..." or "*..."); false, and the title left as
  // it is, while it holds an unprocessed fast message or there is no document.
  bool SendTitleCommand(std::string_view text);
  // Writes message into the title and clicks the element elementId (normally
  // "FastMessageForProcess"), which makes the page process it at once. Without
  // a message it only clicks. When an older fast message is still waiting it
  // clicks first to have it processed; false when the message could not be
  // written or the element could not be clicked: the caller redraws the page.
  bool SendFastMessage(std::string_view elementId, std::optional<std::string_view> message);

  // Runs one of the sixteen editing commands the page may be asked to run
  // ("Bold", "FontSize", ...); any other name fails. "FontSize" takes a whole
  // number.
  bool ExecCommand(std::string_view name, bool showUi, std::string_view value);
  // The value of one of those commands; "FontSize" as a decimal number.
  std::optional<std::string> QueryCommandValue(std::string_view name);

  // Inner (or outer) HTML of an element; empty when there is none.
  std::string GetElementHTML(std::string_view id, bool outer);
  // Replaces the element whole, then lets the page re-find its subject.
  bool ReplaceElement(std::string_view id, std::string_view html);
  bool SetBodyHTML(std::string_view html, bool outer);
  bool AppendBodyHTML(std::string_view html);

  bool HasFocus() { return page_.HasFocus(); }
  bool Focus() { return page_.Focus(); }

  // Remembers the body's scroll position before a card page is replaced;
  // RestoreScroll puts it back once (true with nothing to do when it was 0, 0;
  // false when none was saved).
  void SaveScroll();
  bool RestoreScroll();

 private:
  bool Route(const CommandUrl& command, std::string_view url);
  void RouteCardCommand(const CommandUrl& command);
  void NotTaken(const CommandUrl& command);

  BrowserPage& page_;
  CommandQueue& queue_;
  ViewOwner* owner_ = nullptr;
  PendingPage pending_;
  std::string lastCommandUrl_;
  std::optional<ScrollPosition> savedScroll_;
  bool hold_ = false;
  bool loadedWhileHeld_ = false;
  bool pageReady_ = false;
  bool navigationAllowed_ = true;
  bool oneShotPermission_ = false;
  bool processingUrgent_ = false;
};

}  // namespace lantern
