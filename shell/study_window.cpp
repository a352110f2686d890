// The study window: its commands, the command guard, the fault report, the
// close and the timer. Showing cards and the study modes are in
// study_session.cpp; saving and closing chapters in chapter_closing.cpp.
#include "shell/study_window.h"

#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "document/card.h"
#include "document/chapter.h"
#include "document/filled_text.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "shell/ask_text.h"
#include "shell/settings.h"
#include "shell/study_controls.h"
#include "study/decimal.h"
#include "study/progress_store.h"

namespace lantern {
namespace {

constexpr std::string_view kCompleteQuestionnaire = "Please complete the Questionairre if Possible.";
constexpr std::string_view kNeedCard = "Need to Be Showing a Card";
constexpr std::string_view kExitAddGraphic = "Please Exit 'Add Graphic Mode' by Double clicking on the background.";
constexpr std::string_view kExitOnscreenEdit =
    "Please Exit 'Onscreen Edit Mode' by left clicking on the background or Closing the Editing Toolbar.";
constexpr std::string_view kExitTestMode = "Please Exit 'Test Mode' by Clicking on End Test Mode First";
constexpr std::string_view kFault = "Exception in Quillstone";
constexpr std::string_view kFaultClosing =
    "A problem has occurred that requires Lantern to close.\n\nPlease write down the last few things you did and "
    "report them through the Lantern web site, so that the problem can be found.\n\nYour chapters and study progress "
    "will be saved where possible.";
constexpr std::string_view kCloseFault1 = "Exception During Close 1";
constexpr std::string_view kCloseFault2 =
    "A problem occurred while closing.\n\nPlease report what you did last through the Lantern web site.";
constexpr std::string_view kCloseUnchecked =
    "The connections of the card shown could not be checked (a connect leads to a textbox that is missing, or "
    "joining was cancelled).\n\nThe card is saved as it is and Lantern closes.";
constexpr std::string_view kJumpBeforeTesting =
    "Would you like to jump back to the card BEFORE you started testing ?\n\nClick 'No' if you want to go to the "
    "last card tested before this one.";
constexpr std::string_view kHelpOptions =
    "You have 2 Options... \n\n1. The Help Tutorial - ** HIGHLY RECOMMENDED AND IS SEARCHABLE **.\n\n2. Other "
    "Help.\n\n\n\nPress 'Yes' for Tutorial, 'No' for Other.";
constexpr std::string_view kTutorialReminder =
    "Since you have a new version of Quillstone on your computer, \nit is suggested that you review the 'Tutorial "
    "Chapter'.\n\nPress 'OK' to continue or 'Cancel' to stop this reminder";
// The whole word is passed on to cardCommands; RunCardCommand strips the prefix only for its own
// comparisons.
constexpr std::string_view kOpenTutorial = "CommandThinketOPENFIRSTTIMEUSER";
constexpr std::string_view kNotAvailable = "'%s' is not available in this version of Lantern.";
constexpr std::string_view kServiceNotAvailable =
    "This online service is not available: no web address has been set for Lantern's online services.\n\nNothing "
    "is sent anywhere.";
constexpr std::string_view kContactDetails =
    "The Lantern team can be reached through the Lantern web site.\n\nOpen it now?";
constexpr std::string_view kAcknowledgements =
    "Lantern is made by its contributors, with thanks to everyone who tested it and reported problems.";
constexpr std::string_view kAbout = "Lantern: study cards and study progress.";

// The help page of each study mode, in the home's "help files" folder.
std::string HelpPageFor(StudyMode mode) {
  switch (mode) {
    case StudyMode::Testing: return "help files/QuillstoneTesting.htm";
    case StudyMode::Integrating: return "help files/QuillstoneIntegrating.htm";
    case StudyMode::TextEdit: return "help files/QuillstoneEdit.htm";
    case StudyMode::AddGraphics: return "help files/QuillstoneAddGraphics.htm";
    // Learning mode and the questionnaire share this page.
    default: return "help files/QuillstoneLearning.htm";
  }
}

// The flag sets of the commands.
constexpr unsigned kChoose = kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck;
// Commands that may leave the card for another one also save the study progress first.
constexpr unsigned kWalk = kChoose | kSaveProgress;
// Leaves out testing, editing and integrating, so CommandGuard refuses the command in each of
// those modes.
constexpr unsigned kLearningOnly = kAllowLearning | kStoreCard | kQuestionnaireCheck;

}  // namespace

StudyWindow::StudyWindow(Settings& settings, std::string programFolder, StudyView& view, ProgressStore* store)
    : settings_(settings),
      programFolder_(std::move(programFolder)),
      view_(view),
      store_(store),
      scheduler_(progress_, settings, store) {
  // Both times start together, so the first break reminder is counted from the opening of the
  // window.
  lastActivity_ = breakStart_ = TheClock().Now();
  scheduler_.UpdateNextTestButton(true);
  UpdateTitle();
}

StudyWindow::~StudyWindow() = default;

// Wraps the entry points, so that an exception from a command ends in the fault report instead of
// leaving the window. Calls may nest, as when Tick runs a card command: the inner call then
// reports the fault and the outer handler carries on.
void StudyWindow::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception&) {
    ReportFault();
  } catch (...) {
    ReportFault();
  }
  Changed();
}

void StudyWindow::ReportFault() {
  // The flag is set before the first message, so a further fault, even one raised while closing,
  // does not start a second report.
  if (faultShown_) return;
  faultShown_ = true;
  ShowMessage(kFault);
  ShowMessage(kFaultClosing, "Problem", Buttons::Ok, Icon::Error);
  CloseSteps(true);
}

// Returns false only for a word that neither table knows and that does not begin with "Recent".
// True means the word was accepted, not that the command succeeded; after the program has ended,
// words are accepted and ignored.
bool StudyWindow::Run(std::string_view command) {
  if (ended_) return true;
  const bool known = ControlFor(command) != nullptr || !MenuCaptionFor(command).empty() ||
                     command.starts_with("Recent");
  if (!known) return false;
  Guarded([&] { RunKnown(command); });
  return true;
}

// Compares the word with each command in turn. A word from the tables without a branch here falls
// through to NotAvailable, so a new command needs both a table entry and a branch.
void StudyWindow::RunKnown(std::string_view command) {
  if (command == "GoBack") return GoBack();
  if (command == "GoForward") return GoForward();
  if (command == "NextCard") return NextPresentationCard();
  if (command == "PreviousCard") return PreviousCard();
  if (command == "NextChapter") return NextChapter(1);
  if (command == "PreviousChapter") return NextChapter(-1);
  if (command == "OpenChapters") return OpenChapters(false);
  if (command == "OpenAllChapters") return OpenChapters(true);
  if (command.starts_with("Recent")) return OpenRecent(command);
  if (command == "NewChapter") return NewChapter();
  if (command == "AddCardEnd") return AddCard(CardPlace::End);
  if (command == "AddCardBefore") return AddCard(CardPlace::Before);
  if (command == "AddCardAfter") return AddCard(CardPlace::After);
  if (command == "SaveCopy") return SaveChapterCopy();
  if (command == "RenameChapter") return RenameChapter();
  if (command == "ForceTestMode") {
    forceTestDown_ = !forceTestDown_;  // the push-like box changes as it is clicked
    return ToggleTestMode();
  }
  if (command == "Auto") {
    // Flipped first because StartStopAuto reads the new position to tell a start from a stop.
    autoDown_ = !autoDown_;
    return StartStopAuto();
  }
  if (command == "NextTest") return NextTest();
  // The toolbar's and the Edit menu's undo and redo are the card page's own.
  if ((command == "Undo" || command == "Redo") && cardCommands) {
    // Without a cardCommands handler this is skipped, and undo and redo end in the "not available"
    // message.
    return RunCardCommand(command == "Undo" ? "CommandThinketUNDO" : "CommandThinketREDO");
  }
  if (command == "Help") return Help();
  if (command == "Tutorial") return Tutorial();
  if (command == "Questionnaire") return Questionnaire();
  if (command == "Refresh") return Refresh();
  if (command == "Print") return Print();
  if (command == "Save") return SaveChapter();
  if (command == "Exit") return Close();
  if (command == "HaveABreak") return HaveABreak();
  if (command == "StudyTips") return StudyTips(false);
  if (command == "ForgetCard") return ForgetCard();
  if (command == "CardWeight") return CardWeight();
  if (command == "ChapterWeight") return ChapterWeight();
  if (command == "ForgetChapterProgress") return ForgetChapterProgress();
  if (command == "OnlineDiscussion" || command == "OnlineFaqs" || command == "Contact") return OnlineService(command);
  if (command == "Gatherer") return StartGatherer();
  if (command == "Acknowledgements") {
    ShowMessage(kAcknowledgements, "Special Thanks");
    return;
  }
  if (command == "About") {
    ShowMessage(kAbout, "About Quillstone", Buttons::Ok, Icon::Information);
    return;
  }
  // Commands of windows still to come say that they are not there yet.
  NotAvailable(command);
}

// Picks the most readable name there is: the menu caption, then the control's tooltip, then the
// bare word. "Search" is in no menu and is named by its tooltip.
void StudyWindow::NotAvailable(std::string_view command) {
  std::string name(MenuCaptionFor(command));
  if (name.empty()) {
    const StudyControl* control = ControlFor(command);
    name = control != nullptr && !control->tooltip.empty() ? std::string(control->tooltip) : std::string(command);
  }
  ShowMessage(Filled(kNotAvailable, {name}), "Lantern", Buttons::Ok, Icon::Information);
}

// The online items need the one address of the online services, which is
// empty until the person sets it; nothing is opened or sent without it.
void StudyWindow::OnlineService(std::string_view command) {
  EndEditing();
  // Only Contact has to pass the guard; the discussion and FAQ pages open from any mode.
  if (command == "Contact" && !CommandGuard(kChoose)) return;
  if (settings_.OnlineServicesAddress.empty()) {
    ShowMessage(kServiceNotAvailable, "Lantern", Buttons::Ok, Icon::Information);
    return;
  }
  std::string page = command == "Contact" ? "contact" : command == "OnlineFaqs" ? "faq" : "discussion";
  if (command == "Contact" &&
      ShowMessage(kContactDetails, "Most up to date contact options are at the website", Buttons::YesNo,
                  Icon::Information) != Answer::Yes) {
    return;
  }
  std::string address = settings_.OnlineServicesAddress;
  // The slash is added only where it is lacking, so the page name is neither glued to the address
  // nor set after two slashes.
  if (!address.ends_with('/')) address += '/';
  view_.OpenInBrowser(address + page);
}

// Decides whether a command may run now and, on the way, stores the current card and the progress
// if the flags ask for it. The kAllow flags name the modes in which the command may run. On false,
// refusal_ holds the reason, which CloseSteps uses to choose between going on and staying open.
// The mode tests come before the storing, so a command refused for its mode changes no card.
bool StudyWindow::CommandGuard(unsigned flags) {
  refusal_ = GuardRefusal::None;
  if ((flags & kQuestionnaireCheck) && mode_ == StudyMode::Questionnaire) {
    refusal_ = GuardRefusal::Questionnaire;
    if (ShowMessage(kCompleteQuestionnaire, "Problem", Buttons::OkCancel) == Answer::Cancel) {
      questionnaireCancelled_ = true;  // Cancel closes the window
      // When the guard was called by CloseSteps itself, the close is already under way and only
      // reads questionnaireCancelled_ afterwards.
      if (!closingInProgress_) CloseSteps(false);
    }
    return false;
  }
  if ((flags & kNeedsCard) && CurrentCard() == nullptr) {
    refusal_ = GuardRefusal::NoCard;
    ShowMessage(kNeedCard, "", Buttons::Ok, Icon::Information);
    return false;
  }
  ApplyIdleRule(TheClock().Now());
  // Set in advance for the mode tests below, so that each can simply return; it is cleared once
  // they have passed.
  refusal_ = GuardRefusal::Mode;
  if (!(flags & kAllowEditing)) {
    if (mode_ == StudyMode::AddGraphics) {
      ShowMessage(kExitAddGraphic);
      return false;
    }
    if (mode_ == StudyMode::TextEdit) {
      ShowMessage(kExitOnscreenEdit);
      return false;
    }
  }
  // Refusals in learning and integrating mode show no message, unlike those for editing and
  // testing.
  if (!(flags & kAllowLearning) && mode_ == StudyMode::Learning) return false;
  if (!(flags & kAllowTesting) && mode_ == StudyMode::Testing) {
    ShowMessage(kExitTestMode, "", Buttons::Ok, Icon::Information);
    return false;
  }
  if (!(flags & kAllowIntegrating) && mode_ == StudyMode::Integrating) return false;
  refusal_ = GuardRefusal::None;

  if ((flags & kStoreCard) && CurrentCard() != nullptr) {
    if (CurrentCard()->elements.Empty()) {
      // A card without elements is removed instead of stored, which can leave no current card.
      // That is why kNeedsCard is tested a second time further down.
      DeleteEmptyCard();
    } else {
      if (!CheckCardStructure()) {
        refusal_ = GuardRefusal::Structure;
        return false;
      }
      // A changed card marks its chapter as modified before the automatic save runs.
      if (CurrentCard()->changedMark != 0) {
        if (CurrentChapter() != nullptr) CurrentChapter()->modified = true;
        AutoSaveChapter();
      }
      if (CurrentChapter() != nullptr && CurrentCard() != nullptr) {
        // The card is looked up again by its number, so the scheduler ends with the chapter's own
        // card, or with null if there is none. The change mark is cleared only now, after the
        // save.
        scheduler_.card = FindCard(*CurrentChapter(), CurrentCard()->number);
        if (scheduler_.card != nullptr) scheduler_.card->changedMark = 0;
      }
    }
  }
  if ((flags & kNeedsCard) && CurrentCard() == nullptr) {
    refusal_ = GuardRefusal::NoCard;
    ShowMessage(kNeedCard, "", Buttons::Ok, Icon::Information);
    return false;
  }
  if ((flags & kSaveProgress) && !progress_.Empty() && CurrentChapter() != nullptr) {
    // Comes last, so progress is written only for a command that has passed every test.
    SaveProgressOf(CurrentChapter());
  }
  return true;
}

// No card counts as a sound structure. The check may alter the card by joining textboxes, so the
// chapter is marked as modified even if the check then fails.
bool StudyWindow::CheckCardStructure() {
  Card* card = CurrentCard();
  if (card == nullptr) return true;
  StructureCheck check{settings_, rememberedJoin_, askJoin, [this] { ShowCard(false); }};
  // The member function hides the free function of the same name; without the qualifier the call
  // would look only at the member. AskText below needs it for the same reason.
  const bool ok = lantern::CheckCardStructure(*card, check);
  if (card->changedMark != 0 && CurrentChapter() != nullptr) CurrentChapter()->modified = true;
  return ok;
}

bool StudyWindow::AskText(std::string_view prompt, std::string& answer) { return lantern::AskText(prompt, answer); }

// Does nothing outside the two editing modes. Commands call it ahead of CommandGuard, which would
// otherwise refuse them while editing is on.
void StudyWindow::EndEditing() {
  if (mode_ == StudyMode::AddGraphics || mode_ == StudyMode::TextEdit) {
    SetMode(StudyMode::Learning);
    if (CurrentCard() != nullptr) ShowCard(false);
  }
}

// ---- the card history ----

void StudyWindow::GoBack() {
  // Tries three things in order: the place before testing, the card history, and, once the history
  // is used up, first leaving the card and then closing the chapters.
  EndEditing();
  if (!CommandGuard(kWalk)) return;
  // Taken and cleared in one step, so the jump is offered once. Answering No, or finding the card
  // gone, goes on to the history.
  const std::string chapterPath = std::exchange(chapterBeforeTesting_, {});
  const std::string cardNumber = std::exchange(cardBeforeTesting_, {});
  if (!chapterPath.empty() && !cardNumber.empty()) {
    Chapter* chapter = FindOpenChapter(chapterPath);
    Card* card = chapter != nullptr ? FindCard(*chapter, cardNumber) : nullptr;
    if (card != nullptr && ShowMessage(kJumpBeforeTesting, "Option", Buttons::YesNo) == Answer::Yes) {
      scheduler_.chapter = chapter;
      scheduler_.card = card;
      ShowCard(true);
      return;
    }
  }
  if (std::optional<CardVisit> visit = history_.Back()) return ShowVisit(*visit);
  if (CurrentCard() != nullptr) {
    scheduler_.card = nullptr;
    ShowCard(false);
  } else if (!chapters_.empty()) {
    CloseAllChapters(false);
  }
}

void StudyWindow::GoForward() {
  EndEditing();
  if (!CommandGuard(kWalk)) return;
  if (std::optional<CardVisit> visit = history_.Forward()) ShowVisit(*visit);
}

// Looks the chapter and card up afresh, because the history holds a path and a number, not
// pointers that could outlive a closed chapter.
void StudyWindow::ShowVisit(const CardVisit& visit) {
  Chapter* chapter = FindOpenChapter(visit.chapterPath);
  Card* card = chapter != nullptr ? FindCard(*chapter, std::to_string(visit.cardNumber)) : nullptr;
  if (card == nullptr) return;  // closed or deleted since: the history keeps its place
  scheduler_.chapter = chapter;
  scheduler_.card = card;
  ShowCard(true);
}

// ---- other commands ----

void StudyWindow::NextTest() {
  if (mode_ != StudyMode::Testing) EndEditing();
  if (!CommandGuard(kWalk)) return;
  // The scheduler must see the chapters that are open now before it picks a card.
  SyncScheduler();
  NextTestOutcome outcome = scheduler_.NextTest();
  switch (outcome.kind) {
    case NextTestOutcome::Kind::TestCard:
      // An empty path means the scheduler reports no new place, so the one stored earlier is kept
      // for GoBack.
      if (!outcome.chapterBeforeTesting.empty()) {
        chapterBeforeTesting_ = outcome.chapterBeforeTesting;
        cardBeforeTesting_ = outcome.cardBeforeTesting;
      }
      // Set before ShowCard, which outside testing mode would clear the place just stored and pass
      // the scheduler the wrong mode.
      mode_ = StudyMode::Testing;
      forceTestDown_ = true;
      // The scheduler has made the card current and synchronised it; the
      // page and the rest of a new showing follow.
      ShowCard(true, PagePurpose::Plain, false);
      break;
    case NextTestOutcome::Kind::ReviewUnseenCard:
      SetMode(StudyMode::Learning);
      NotAvailable("Search");
      break;
    case NextTestOutcome::Kind::RedrawCard:
      SetMode(StudyMode::Learning);
      ShowCard(false);
      break;
    case NextTestOutcome::Kind::Nothing:
      break;
  }
  UpdateTitle();
}

void StudyWindow::Help() {
  if (ShowMessage(kHelpOptions, "2 Options", Buttons::YesNo) == Answer::Yes) return Tutorial();
  // Folder and page are joined as they are, so programFolder_ has to end in a separator.
  view_.OpenInBrowser(programFolder_ + HelpPageFor(mode_));
}

void StudyWindow::Tutorial() {
  EndEditing();
  if (!CommandGuard(kChoose)) return;
  RunCardCommand(std::string(kOpenTutorial));
}

void StudyWindow::Questionnaire() {
  EndEditing();
  if (!CommandGuard(kChoose)) return;
  // Tested before anything is closed: without an address the person keeps the open chapters and
  // the current mode.
  if (settings_.OnlineServicesAddress.empty()) {
    ShowMessage(kServiceNotAvailable, "Lantern", Buttons::Ok, Icon::Information);
    return;
  }
  SetMode(StudyMode::Questionnaire);
  // The card is let go before its chapter is closed, so the scheduler does not keep a pointer to
  // it.
  scheduler_.card = nullptr;
  CloseAllChapters(true);
  ShowCard(false);
}

void StudyWindow::Refresh() {
  if (mode_ == StudyMode::TextEdit || mode_ == StudyMode::AddGraphics) {
    // An editing mode needs its own kind of page; a plain one would show the card without the
    // editing that mode_ still announces.
    ShowCard(false, mode_ == StudyMode::TextEdit ? PagePurpose::OnscreenEdit : PagePurpose::AddGraphic);
    return;
  }
  ShowCard(false);
}

void StudyWindow::Print() {
  // The page does the printing when it receives this title command, so there is no result to check
  // here.
  if (CurrentChapter() != nullptr) view_.SendTitleCommand("<APP>Print");
}

void StudyWindow::ForgetCard() {
  if (!CommandGuard(kLearningOnly | kNeedsCard)) return;
  // Works on the scheduler's current card, so it has to run before that pointer is cleared. The
  // window then shows no card.
  scheduler_.ForgetCard();
  scheduler_.card = nullptr;
  ShowCard(false);
}

void StudyWindow::CardWeight() {
  if (!CommandGuard(kLearningOnly | kNeedsCard)) return;
  // The chapter is saved only when the scheduler reports that a weight was set.
  if (scheduler_.SetCardWeight() && CurrentChapter() != nullptr) SaveWithRetry(*CurrentChapter());
}

void StudyWindow::ChapterWeight() {
  if (!CommandGuard(kLearningOnly) || CurrentChapter() == nullptr) return;
  scheduler_.SetChapterWeight();
}

// ---- closing ----

void StudyWindow::Close(bool forced) {
  Guarded([this, forced] { CloseSteps(forced); });
}

// Runs through once: closeMoment_ marks a finished close and closingInProgress_ one under way, and
// either makes a further call return at once. The program does not end here; Tick ends it after
// closeMoment_. A forced close ignores refusals by the guard.
void StudyWindow::CloseSteps(bool forced) {
  if (closeMoment_ != 0 || closingInProgress_) return;
  closingInProgress_ = true;
  questionnaireCancelled_ = false;
  try {
    // Steps 1 to 3: the card is stored and the questionnaire asked for. A
    // card whose connects cannot be checked does not keep the window open:
    // the person is told, and the close goes on.
    // Integrating mode is allowed too: its refusal would be silent.
    constexpr unsigned kClosing = kAllowLearning | kAllowEditing | kAllowTesting | kAllowIntegrating | kStoreCard;
    // The first round leaves the questionnaire out, so that the card is stored even in that mode;
    // the second round adds the question.
    for (unsigned flags : {kClosing, kClosing | kQuestionnaireCheck}) {
      if (CommandGuard(flags)) {
        // Editing ends after the guard has stored the card, which kAllowEditing permits while the
        // mode is still on.
        if (flags == kClosing) EndEditing();
        continue;
      }
      if (refusal_ == GuardRefusal::Structure) {
        ShowMessage(kCloseUnchecked, "Problem", Buttons::Ok, Icon::Warning);
        continue;
      }
      // Cancel gives up the questionnaire and lets the close go on; OK means the person will
      // complete it, so an unforced close stops here.
      if (refusal_ == GuardRefusal::Questionnaire && questionnaireCancelled_) continue;
      if (!forced) {
        // The only way back to an open window. The flag has to be cleared, or every later close
        // would return at once.
        closingInProgress_ = false;
        return;
      }
    }
  } catch (...) {
    // A failure while storing the card does not stop the close, so the chapters still get their
    // turn below.
    ShowMessage(kCloseFault1);
  }
  try {
    CloseAllChapters(true);
    // Even with an empty change this writes the two flags that SaveSettings copies from memory.
    SaveSettings([](Settings&) {});
  } catch (...) {
    ShowMessage(kCloseFault2);
  }
  closeMoment_ = TheClock().Now();
  Changed();
}

// ---- the timer ----

void StudyWindow::Tick() {
  // The order sets the priority: a finished close comes before everything, then loading chapters,
  // then waiting cards, and only then what is to be seen in the window.
  if (ended_) return;
  Guarded([this] {
    const std::int64_t now = TheClock().Now();
    if (closeMoment_ != 0) {
      // The clock has to move past the moment of the close: with closeMoment_ at 100, ticks at 100
      // do nothing and the first at 101 ends the program.
      if (now > closeMoment_) {
        ended_ = true;
        view_.EndProgram();
      }
      return;
    }
    // Chapters load one per tick, minimised or not.
    if (!pending_.empty()) return LoadNextChapter();
    // Cards come from the gatherer while the person works in another window.
    if (floatCardsWaiting_) TakeFloatCards();
    // While the window is minimised the caption, the countdown and the tutorial reminder stand
    // still.
    if (minimised_) return;
    // "Force test mode" blinks its caption while it is down.
    std::string caption = !forceTestDown_ ? "Force Test Mode" : (now % 2 != 0 ? "\nEnd Test" : "Click End Test");
    // The caption alternates between odd and even seconds. Comparing first means ticks within the
    // same second report no change.
    if (caption != forceTestCaption_) {
      forceTestCaption_ = std::move(caption);
      Changed();
    }
    if (scheduler_.UpdateNextTestButton(false)) Changed();
    if (countdown_) CountdownTick();
    if (!tutorialReminderDone_ && !settings_.ViewedTutorialChapterTF && CurrentCard() == nullptr &&
        !settings_.MultiUserModeTF) {
      // Both flags are set before the message opens, so neither a later tick nor a Cancel brings
      // it up again. The setting is changed only in memory here and reaches the file with the next
      // SaveSettings.
      tutorialReminderDone_ = true;
      settings_.ViewedTutorialChapterTF = true;
      if (ShowMessage(kTutorialReminder, "Suggestion", Buttons::OkCancel) == Answer::Ok) {
        RunCardCommand(std::string(kOpenTutorial));
      }
    }
  });
}

void StudyWindow::Redraw() {
  Guarded([this] { ShowCard(false); });
}

void StudyWindow::SetMinimised(bool minimised) {
  if (minimised == minimised_) return;
  // Has to precede the change of minimised_, because ShowCard draws nothing once that is set and
  // the page would stay in its editing form.
  if (minimised) EndEditing();
  minimised_ = minimised;
  Changed();
}

// ---- card commands ----

void StudyWindow::RunCardCommand(const std::string& command) {
  Guarded([&] {
    constexpr std::string_view kPrefix = "CommandThinket";
    std::string_view word = command;
    // The prefix is optional for the words handled here; anything else is passed on as the
    // complete command.
    if (word.starts_with(kPrefix)) word.remove_prefix(kPrefix.size());
    if (word == "FINISHEDTESTINGMARKALLCORRECT") {
      // The argument is true only during a presentation, where a finished card leads on to the
      // next one. Otherwise Auto is released and the card counts as finished, so pressing Auto
      // again does not restart it.
      switch (scheduler_.MarkAllCorrect(autoDown_ && !helpComplete_)) {
        case MarkAllOutcome::PresentationMovesOn: NextPresentationCard(); break;
        case MarkAllOutcome::Marked:
          autoDown_ = false;
          cardFinished_ = true;
          break;
        case MarkAllOutcome::Ignored: break;
      }
      return;
    }
    if (word.starts_with("FINISHEDTESTINGRIGHTCLK")) {
      // What follows the word is the number of the element clicked: "FINISHEDTESTINGRIGHTCLK12"
      // gives 12.
      word.remove_prefix(std::string_view("FINISHEDTESTINGRIGHTCLK").size());
      // A number that is none reaches the scheduler as one no element has.
      const std::int32_t number =
          Decimal<std::int32_t>(word, 0, std::numeric_limits<std::int32_t>::max()).value_or(-1);
      scheduler_.CycleTextboxMark(number, autoDown_);
      return;
    }
    if (word == "DCFINISHTESTING") {
      // Puts the button where a click would have put it; ToggleTestMode decides by the mode and
      // restores the button if the guard refuses.
      forceTestDown_ = mode_ != StudyMode::Testing;
      ToggleTestMode();
      return;
    }
    if (cardCommands) {
      cardCommands(command);
    } else {
      // With no handler set, the command has no other effect than being counted.
      ++ignoredCardCommands;
    }
  });
}

// ---- helpers ----

void StudyWindow::SaveProgressOf(const Chapter* chapter) {
  // The window can run without a store, and progress is then not written. Otherwise it is saved
  // under the title made from the chapter's path.
  if (store_ == nullptr || chapter == nullptr) return;
  store_->SaveProgress(progress_, ChapterTitle(chapter->Path()));
}

void StudyWindow::SyncScheduler() {
  // The scheduler gets plain pointers while chapters_ keeps ownership, so the list is rebuilt
  // before the scheduler uses it, not kept up with each opening and closing.
  scheduler_.openChapters.clear();
  for (const auto& chapter : chapters_) scheduler_.openChapters.push_back(chapter.get());
  scheduler_.testingMode = mode_ == StudyMode::Testing;
}

// The change runs twice, on the settings in memory and on the stored ones, so it must give the
// same result each time and have no other effects. Apart from the two flags copied below, a value
// altered only in memory is not written by this call. Without a program folder the file is left
// alone.
void StudyWindow::SaveSettings(const std::function<void(Settings&)>& change) {
  change(settings_);
  if (programFolder_.empty()) return;
  const Settings wanted = settings_;
  ChangeSettings(programFolder_, [&](Settings& stored) {
    change(stored);
    stored.ViewedTutorialChapterTF = wanted.ViewedTutorialChapterTF;
    stored.InvisibleConnectsStandardTF = wanted.InvisibleConnectsStandardTF;
  });
}

// Paths are compared letter by letter, so the same file written in another way counts as not open.
Chapter* StudyWindow::FindOpenChapter(const std::string& path) const {
  for (const auto& chapter : chapters_) {
    if (chapter->Path() == path) return chapter.get();
  }
  return nullptr;
}

Card* StudyWindow::FindCard(Chapter& chapter, const std::string& number) const {
  // Card numbers are compared as text: "7" does not find a card numbered "07". The result is null
  // when no card matches, which callers must test.
  return chapter.cards.FindIf([&](const Card& card) { return card.number == number; });
}

}  // namespace lantern
