// StudyWindow: the study program's main window without its drawing. It owns
// the open chapters, the current chapter and card (through the scheduler),
// the ProgressList, the card history, the study mode and the state of every
// control; its page (StudyView) shows the cards and draws the controls from
// this state. Every command of the person comes in by its word through Run
// (the words of shell/study_controls.h) or from a card page through
// RunCardCommand, passes the command guard and is guarded against faults: the
// first unexpected fault is reported ("Exception in Quillstone") and the
// window closes through the path that saves everything.
//
// Messages, questions and progress windows go through TheUi() and the view;
// the time comes from TheClock(). The window's timer (every 100 ms) calls
// Tick. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardview/card_page_writer.h"
#include "shell/card_history.h"
#include "shell/card_structure.h"
#include "study/progress_list.h"
#include "study/test_scheduler.h"

namespace lantern {

class Card;
class Chapter;
class CommandUrl;
class ProgressHold;
class ProgressStore;
struct Settings;

enum class StudyMode : std::int32_t {
  Learning = 1,
  Testing = 2,
  Integrating = 3,
  TextEdit = 4,
  AddGraphics = 5,
  Questionnaire = 7,
};

// The flags a command hands to the command guard.
enum GuardFlag : unsigned {
  kAllowLearning = 1u << 0,
  kAllowEditing = 1u << 1,
  kAllowTesting = 1u << 2,
  kAllowIntegrating = 1u << 3,
  kStoreCard = 1u << 4,
  kSaveProgress = 1u << 5,
  kNeedsCard = 1u << 6,
  kQuestionnaireCheck = 1u << 7,
};

// Why the last guard said no.
enum class GuardRefusal { None, Questionnaire, NoCard, Mode, Structure };

// What the window asks of its page and of the world outside.
class StudyView {
 public:
  // The modeless progress window: a title, a label, a text and a bar of
  // steps. (The same fields and calls as the Ui's progress window, which
  // takes its place once the Ui has one.)
  struct ProgressSpec {
    std::string title;
    std::string label;
    std::string text;
    std::string button;  // the Cancel button's text; empty: no Cancel
    int steps = 1;
  };
  class ProgressWindow {
   public:
    virtual ~ProgressWindow() = default;  // closes the window
    virtual void Step() = 0;
    virtual bool Cancelled() const = 0;
    virtual void SetText(std::string_view /*text*/) {}
  };

  virtual ~StudyView() = default;
  // Writes the card's page as asked and shows it; false when it could not be written.
  virtual bool ShowCardPage(Card& card, const CardPageRequest& request) = 0;
  // The page shown with no card current; the questionnaire page in its mode.
  virtual void ShowNoCardPage(bool questionnaire) = 0;
  // A title command to the shown card page ("<APP>Print", "<APP>StartStopDemo").
  virtual bool SendTitleCommand(std::string_view text) = 0;
  // Opens a page (an address or a file) in the person's web browser.
  virtual void OpenInBrowser(const std::string& where) = 0;
  virtual std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) = 0;
  // The window has closed: the program ends.
  virtual void EndProgram() = 0;
  // The window's timer runs every `milliseconds` from now on (1 while
  // chapters load, 100 otherwise).
  virtual void SetTickInterval(int /*milliseconds*/) {}
  // The title of the program's frame (what the task bar shows).
  virtual void SetFrameTitle(const std::string& /*title*/) {}
};

// Where AddCard puts the new card.
enum class CardPlace { End, Before, After };

class StudyWindow {
 public:
  // programFolder: the home, ending with "/"; the settings are saved there.
  StudyWindow(Settings& settings, std::string programFolder, StudyView& view, ProgressStore* store);
  ~StudyWindow();
  StudyWindow(const StudyWindow&) = delete;
  StudyWindow& operator=(const StudyWindow&) = delete;

  // ---- commands ----
  // Runs the command with this word (a control or menu item); false for a word it does not know.
  bool Run(std::string_view command);
  // A card command taken from the queue. The window answers the commands of
  // testing itself; the rest go to `cardCommands` when set (the card command
  // processor), else they are only counted in `ignoredCardCommands`.
  void RunCardCommand(const std::string& command);
  std::function<void(const std::string&)> cardCommands;
  int ignoredCardCommands = 0;
  // Empties the card undo history (the card command processor's), where a
  // card is deleted or all chapters close.
  std::function<void()> emptyUndoHistory;

  // Opens one chapter beside the open ones, at once, with its progress, and
  // makes it current; a chapter already open is only made current. True
  // when it is open.
  bool OpenChapter(const std::string& path);
  // Opens the chapters in place of the open ones, one per tick, as the
  // command tail of the start does (the start's reopening of the last
  // chapter, a recent file): the loading window shows the progress.
  void OpenFromCommandTail(const std::string& path);
  // Chapters are waiting to be loaded (the loading window is open).
  bool Loading() const { return loading_ != nullptr || !pending_.empty(); }
  // The captions of the " Recent File" submenu, in order.
  std::vector<std::string> RecentCaptions() const;
  // Chooses a chapter or a card from the window's two lists (from 0).
  void SelectChapter(std::size_t index);
  void SelectCard(std::size_t index);
  // Shows the current chapter's card with this number, or its first card.
  void ShowStartCard(const std::string& cardNumber);

  // The close of "Exit" and of the window's close box. Forced (the page is
  // gone, the program is told to end), a refusal does not keep the window open.
  void Close(bool forced = false);
  // The common report of an unexpected fault.
  void ReportFault();
  // The page reports the window minimised or shown again.
  void SetMinimised(bool minimised);
  // Draws what the window shows again (the page came back): the current card
  // (not as a new card) or the no-card page.
  void Redraw();

  // The 100 ms timer.
  void Tick();

  // ---- the gatherer (shell/float_cards.cpp) ----
  // The gatherer has cards waiting ("ADD_FLOAT_CARD_TO_CHAPTER", or a
  // "float.dat" found at start): the next tick takes them.
  void FloatCardsArrived() { floatCardsWaiting_ = true; }
  bool FloatCardsWaiting() const { return floatCardsWaiting_; }
  // Takes "float.dat" of the home, adds its cards to their chapters, saves
  // them and deletes the taken file.
  void TakeFloatCards();
  // The gatherer program, and the options it is started with in front of the
  // chapter's path (the home, the browser).
  std::string gathererProgram;
  std::vector<std::string> gathererOptions;

  // ---- the guard and the card ----
  bool CommandGuard(unsigned flags);
  GuardRefusal LastRefusal() const { return refusal_; }
  bool CheckCardStructure();
  void AutoSaveChapter();
  void CloseAllChapters(bool keepPage);
  void EndEditing();
  bool AskText(std::string_view prompt, std::string& answer);

  // ---- study (modes, showing, presentation, breaks) ----
  void ShowCard(bool newCard, PagePurpose purpose = PagePurpose::Plain, bool forceAll = false,
                const std::string& argument = {});
  void ToggleTestMode();
  void StartStopAuto();
  void NextPresentationCard();
  void HaveABreak();
  void SetBreakTime();
  void UpdateTitle();
  void SetMode(StudyMode mode);

  // ---- state ----
  StudyMode Mode() const { return mode_; }
  const std::string& Title() const { return title_; }
  Chapter* CurrentChapter() const { return scheduler_.chapter; }
  Card* CurrentCard() const { return scheduler_.card; }
  const std::vector<std::unique_ptr<Chapter>>& Chapters() const { return chapters_; }
  ProgressList& Progress() { return progress_; }
  TestScheduler& Scheduler() { return scheduler_; }
  const CardHistory& History() const { return history_; }
  bool ForceTestDown() const { return forceTestDown_; }
  bool AutoDown() const { return autoDown_; }
  const std::string& ForceTestCaption() const { return forceTestCaption_; }
  std::string NextTestCaption() const { return scheduler_.NextTestCaption(); }
  bool Closing() const { return closeMoment_ != 0; }
  bool Ended() const { return ended_; }
  bool Minimised() const { return minimised_; }
  bool FaultShown() const { return faultShown_; }
  std::int64_t BreakStart() const { return breakStart_; }
  bool CountdownOpen() const { return countdown_ != nullptr; }
  // Changes with every change of what the page shows of the window.
  std::uint64_t Revision() const { return revision_; }

  // The unconnected-textboxes dialog; the Ui's message boxes when empty.
  std::function<JoinAnswer(std::string_view question)> askJoin;

 private:
  friend class StudyWindowTestAccess;

  // Runs a handler, reporting the first fault that escapes it.
  void Guarded(const std::function<void()>& handler);
  void RunKnown(std::string_view command);
  void NotAvailable(std::string_view command);
  void StartGatherer();
  Chapter* ChapterForFloatCards(const std::string& path, std::vector<std::string>& problems, bool& unloadable);
  void OnlineService(std::string_view command);
  void GoBack();
  void GoForward();
  void ShowVisit(const CardVisit& visit);
  void NextTest();
  void Help();
  void Tutorial();
  void Questionnaire();
  void Refresh();
  void Print();
  void StudyTips(bool breakReminder);
  void SaveChapter();
  void ForgetCard();
  void CardWeight();
  void ChapterWeight();
  void ForgetChapterProgress();
  bool SaveWithRetry(Chapter& chapter);
  // ---- opening chapters and moving between them ----
  void OpenChapters(bool all);
  void LoadNextChapter();
  void FinishLoading(const std::string& chapterPath, int cardNumber);
  // Opens one chapter file with its hold and its progress; null after the
  // chapter's own message.
  std::unique_ptr<Chapter> LoadChapter(const std::string& path);
  void NewChapter();
  void AddCard(CardPlace place);
  void SaveChapterCopy();
  void RenameChapter();
  void NextChapter(int step);
  void PreviousCard();
  bool NoChaptersJump();
  void FillLists();
  void PushRecentFile(const std::string& path);
  void OpenRecent(std::string_view command);
  void SetCurrentChapter(Chapter* chapter);
  // Renumbers the chapter's cards 1, 2, 3 ... in list order; its progress
  // and the links of the open chapters into it follow.
  void RenumberCards(Chapter& chapter);
  // Holds an opened chapter against other copies (read-only when another holds
  // it) and opens its store.
  void HoldChapter(Chapter& chapter);
  void ReleaseChapterHold(const std::string& path);
  void DeleteEmptyCard();
  void ApplyIdleRule(std::int64_t now);
  void CloseSteps(bool forced);
  void SaveProgressOf(const Chapter* chapter);
  void SyncScheduler();
  void RememberLastCard();
  void SaveSettings(const std::function<void(Settings&)>& change);
  void Changed() { ++revision_; }
  void CountdownTick();
  void EndCountdown(bool restart);
  Chapter* FindOpenChapter(const std::string& path) const;
  Card* FindCard(Chapter& chapter, const std::string& number) const;

  Settings& settings_;
  const std::string programFolder_;
  StudyView& view_;
  ProgressStore* store_;
  ProgressList progress_;
  TestScheduler scheduler_;
  std::vector<std::unique_ptr<Chapter>> chapters_;
  CardHistory history_;

  // Opening: the paths still to load, the loading window, the chapter path
  // waiting in the command tail, and the hold on each open chapter's file.
  std::vector<std::string> pending_;
  std::unique_ptr<StudyView::ProgressWindow> loading_;
  std::string commandTail_;
  std::vector<std::pair<std::string, std::unique_ptr<ProgressHold>>> chapterHolds_;

  StudyMode mode_ = StudyMode::Learning;
  std::string title_;
  GuardRefusal refusal_ = GuardRefusal::None;
  std::optional<JoinChoice> rememberedJoin_;

  bool forceTestDown_ = false;
  bool autoDown_ = false;
  std::string forceTestCaption_ = "Force Test Mode";

  std::int64_t lastActivity_ = 0;
  std::int64_t breakStart_ = 0;
  std::string chapterBeforeTesting_;
  std::string cardBeforeTesting_;
  bool cardFinished_ = false;
  bool helpComplete_ = false;
  bool autoShowRequested_ = false;
  std::unique_ptr<StudyView::ProgressWindow> countdown_;
  int countdownSteps_ = 0;
  bool minimised_ = false;
  std::string lastShownCard_;  // number of the card shown last

  bool faultShown_ = false;
  bool closingInProgress_ = false;
  bool questionnaireCancelled_ = false;
  std::int64_t closeMoment_ = 0;
  bool ended_ = false;
  bool tutorialReminderDone_ = false;
  std::uint64_t revision_ = 0;
  bool floatCardsWaiting_ = false;
};

}  // namespace lantern
