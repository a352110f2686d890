// The study window's study session: the modes and the window title, showing
// a card (with the break reminder and the ten-minute idle rule), the "Force
// test mode" and "Auto" buttons, the presentation that runs a chapter by
// itself with its closing countdown, and breaks.
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "shell/settings.h"
#include "shell/study_window.h"
#include "study/decimal.h"

namespace lantern {
namespace {

constexpr std::string_view kTitleNoCard = "Lantern";
// The %s takes the chapter's name; UpdateTitle uses the next title when there is no chapter to
// name.
constexpr std::string_view kTitleLearningChapter = "%s   QUILLSTONE -- LEARNING MODE";
constexpr std::string_view kTitleLearning = "QUILLSTONE -- LEARNING MODE";
constexpr std::string_view kTitleTesting = "QUILLSTONE -- TESTING MODE    (CLICK ON 'END TEST' TO EXIT THIS MODE)";
constexpr std::string_view kTitleIntegrating = "QUILLSTONE -- INTEGRATING MODE";
constexpr std::string_view kTitleTextEdit =
    "QUILLSTONE -- TEXT EDIT MODE      (CLICK ON BACKGROUND ONCE TO END THIS MODE)";
constexpr std::string_view kTitleAddGraphics = "QUILLSTONE -- ADD GRAPHICS MODE ";

constexpr std::string_view kTutorialChapter = "Example_First_Time_User.tkb";
// A card controls the modes by carrying one of these three markers anywhere in its first text;
// ShowCard looks for them once the page is up.
constexpr std::string_view kStopTestMode = "**Stop Test Mode**";
constexpr std::string_view kStopDemoMode = "**Stop Demo Mode**";
constexpr std::string_view kStartDemoMode = "**Start Demo Mode**";
constexpr std::string_view kStartAutoShow = "Press OK to start Auto Show";
constexpr std::string_view kPresentRest = "Presentation of Rest of Chapter beginning...";
constexpr std::string_view kBreakTitle = "Break Time - Well Done !!  (5 mins per 30 is optimal)";
constexpr std::string_view kBreakTipChoices =
    "\n\nYes: CHANGE BREAK FREQUENCY\nNo: NEXT TIP\nCancel: close this box";
constexpr std::string_view kTipsTitle = "Quillstone use AND Study tips";
constexpr std::string_view kTipChoices = "\n\nOK: NEXT TIP\nCancel: close this box";
constexpr std::string_view kBreakMessage =
    "Please Press OK WHEN YOU RETURN FROM YOUR BREAK.\n\nAt the time you press OK, the next %d minute study time "
    "period begins";
constexpr std::string_view kBreakCaption = "Next Study Session Starts on 'OK'";
constexpr std::string_view kBreakTimePrompt =
    "The time set presently between Break and Tip Reminders is %d minutes.\n\nIf you would like to change that "
    "\r\nplease enter a new time in minutes, \r\notherwise leave blank to leave unchanged.";
constexpr std::string_view kBreakTimeExtreme = "Too Extreme a Number (5 mins - 9999999 mins possible)";
// Ten minutes, in the seconds that the clock counts.
constexpr std::int64_t kIdleBreakSeconds = 600;
// The progress window is given 151 steps, but the countdown ends on the tick that raises the count
// to 150, the first value above 149.
constexpr int kCountdownSteps = 151;
constexpr int kCountdownLastStep = 149;

// The study tips, shown one after the other.
constexpr std::array<std::string_view, 6> kStudyTips = {
    "Short, regular sessions beat one long one: study for about 25 minutes, then rest for 5.",
    "Answer before you reveal: saying the answer to yourself first is what makes it stick.",
    "When a card is due, test it. Reviews spaced out over days hold far longer than reviews crammed together.",
    "Connect new cards to what you know: every textbox should be reachable from the card's first text.",
    "Mark yourself honestly (right click on a revealed box): an answer you almost knew comes back sooner.",
    "Take the break: a walk and a glass of water help the last session settle.",
};

// A card number as a whole number for the history (0 for one that is none).
std::int32_t CardNumberValue(const std::string& number) {
  return Decimal<std::int32_t>(number, 0, std::numeric_limits<std::int32_t>::max()).value_or(0);
}

// Gives an empty text when the card has no elements or does not begin with a text, so no marker
// can match. The cast relies on the IsText test just before it.
std::string FirstText(const Card& card) {
  const CardElement* first = card.elements.Head();
  if (first == nullptr || !first->IsText()) return {};
  return static_cast<const TextElement*>(first)->text;
}

}  // namespace

// Keeps the scheduler's testing flag in step with the mode. It neither draws the page nor moves
// the "Force Test Mode" and "Auto" buttons, so callers set those themselves and then call
// ShowCard.
void StudyWindow::SetMode(StudyMode mode) {
  mode_ = mode;
  scheduler_.testingMode = mode == StudyMode::Testing;
  UpdateTitle();
  Changed();
}

void StudyWindow::UpdateTitle() {
  // The questionnaire keeps whatever title stood before it.
  if (mode_ == StudyMode::Questionnaire) return;
  // Having no card outweighs the mode: even in testing mode the title is then the plain program
  // name.
  if (CurrentCard() == nullptr) {
    title_ = kTitleNoCard;
    return;
  }
  switch (mode_) {
    case StudyMode::Testing: title_ = kTitleTesting; break;
    case StudyMode::Integrating: title_ = kTitleIntegrating; break;
    case StudyMode::TextEdit: title_ = kTitleTextEdit; break;
    case StudyMode::AddGraphics: title_ = kTitleAddGraphics; break;
    default:
      title_ = CurrentChapter() != nullptr ? Filled(kTitleLearningChapter, {CurrentChapter()->Name()})
                                           : std::string(kTitleLearning);
  }
}

// The gap has to be measured before lastActivity_ is overwritten. With the last activity at 1000,
// a call at 1600 changes nothing about the break, while one at 1601 moves breakStart_ to 1601 and
// the time to the next reminder starts again.
void StudyWindow::ApplyIdleRule(std::int64_t now) {
  if (now - lastActivity_ > kIdleBreakSeconds) breakStart_ = now;  // a long pause counts as a break
  lastActivity_ = now;
}

// Needs both a current card and a current chapter; ShowCard checks for them before calling.
void StudyWindow::RememberLastCard() {
  const std::string number = CurrentCard()->number;
  const std::string path = CurrentChapter()->Path();
  SaveSettings([&](Settings& s) {
    s.sLastCardOpened = number;
    s.LastChapterOpenedFullFilename = path;
  });
}

// With newCard set this is a full showing: break check, history entry, scheduler and page. Without
// it only the page is drawn again, so a redraw adds no visit and brings no reminder. The call can
// re-enter itself through the markers at the end.
void StudyWindow::ShowCard(bool newCard, PagePurpose purpose, bool forceAll, const std::string& argument) {
  Chapter* chapter = CurrentChapter();
  Card* card = CurrentCard();
  // Stands ahead of the minimised test, so the last card is remembered even when nothing is drawn.
  // Redrawing the same card does not write the settings again.
  if (chapter != nullptr && card != nullptr && card->number != lastShownCard_) {
    lastShownCard_ = card->number;
    RememberLastCard();
  }
  if (minimised_) return;
  const std::int64_t now = TheClock().Now();
  // Must come before the reminder test: someone returning after a long pause has just had a break
  // and should not be sent on another.
  ApplyIdleRule(now);

  // With 30 minutes set and a break start at 0, the reminder comes with the first new card after
  // second 1800. A card must have its chapter here, since the path is read to leave the tutorial
  // chapter undisturbed.
  if (card != nullptr && newCard &&
      breakStart_ + static_cast<std::int64_t>(settings_.TimeInMinsBetweenBreaks) * 60 < now &&
      chapter->Path().find(kTutorialChapter) == std::string::npos) {
    // A test is taken down before the tips appear, so its card does not stay on view during the
    // break. Afterwards the call returns, because the card it was asked to show is no longer
    // current.
    const bool wasTesting = forceTestDown_;
    if (wasTesting) {
      scheduler_.card = nullptr;
      autoDown_ = forceTestDown_ = false;
      SetMode(StudyMode::Learning);
      view_.ShowNoCardPage(false);
    }
    // Ends in HaveABreak, which moves breakStart_ on; otherwise the next new card would bring the
    // reminder again.
    StudyTips(true);
    if (wasTesting) {
      Changed();
      return;
    }
  }
  if (newCard) cardFinished_ = false;
  if (newCard && card != nullptr) {
    history_.AddVisit(chapter->Path(), CardNumberValue(card->number), now);
    // A card visited outside testing makes the remembered place from before the test out of date.
    // NextTest sets the testing mode before it calls ShowCard, so the place it has just stored
    // survives this line.
    if (mode_ != StudyMode::Testing) chapterBeforeTesting_.clear(), cardBeforeTesting_.clear();
  }

  if (card == nullptr) {
    view_.ShowNoCardPage(mode_ == StudyMode::Questionnaire);
    UpdateTitle();
    Changed();
    return;
  }
  if (newCard) {
    if (!card->elements.Empty()) {
      // The scheduler works on its own list of open chapters, which has to be current before it is
      // handed the card.
      SyncScheduler();
      scheduler_.ShowCard(*chapter, *card, forceAll, mode_ != StudyMode::Testing);
    } else {
      // An empty card has nothing to schedule, so only the time of its showing is noted.
      scheduler_.cardShowTime = now;
    }
  }
  CardPageRequest request;
  request.studyMode = static_cast<std::int32_t>(mode_);
  // While Auto is down in testing mode the page is made for a presentation, whatever purpose the
  // caller passed.
  request.purpose = mode_ == StudyMode::Testing && autoDown_ ? PagePurpose::Presentation : purpose;
  request.argument = argument;
  request.write = true;
  view_.ShowCardPage(*card, request);
  UpdateTitle();
  Changed();

  // The text is copied and examined last because the branches below may show a card again. After
  // "Stop Test Mode" has toggled, the nested call runs in learning mode, where that branch no
  // longer matches.
  const std::string first = FirstText(*card);
  if (mode_ == StudyMode::Testing && first.find(kStopTestMode) != std::string::npos) {
    ToggleTestMode();
  } else if (autoDown_ && first.find(kStopDemoMode) != std::string::npos) {
    if (mode_ == StudyMode::Testing) ToggleTestMode();
  } else if (mode_ != StudyMode::Testing && first.find(kStartDemoMode) != std::string::npos) {
    if (ShowMessage(kStartAutoShow, "Option", Buttons::OkCancel) == Answer::Ok) {
      // Tells StartStopAuto to skip its own question and to begin with this card instead of the
      // next one. autoDown_ is set as well, because StartStopAuto expects the button to be in its
      // new position already.
      autoShowRequested_ = true;
      autoDown_ = true;
      StartStopAuto();
    }
  }
}

// Goes by mode_, not by the button, which callers may have flipped beforehand. Both directions end
// in a full showing of the current card under the new mode.
void StudyWindow::ToggleTestMode() {
  if (mode_ != StudyMode::Testing) EndEditing();
  if (!CommandGuard(kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck)) {
    forceTestDown_ = mode_ == StudyMode::Testing;  // the button goes back as it was
    return;
  }
  if (mode_ == StudyMode::Testing) {
    SetMode(StudyMode::Learning);
    // Auto is released together with the test, and a countdown still running ends at its next tick
    // because of that.
    forceTestDown_ = autoDown_ = false;
    SyncScheduler();
    // The due entry from before the search is kept for comparison, so the "Next Test" button is
    // told to update by force only when another entry has become due.
    const ProgressEntry* before = progress_.NextDue();
    scheduler_.FindNextDueCard();
    scheduler_.UpdateNextTestButton(before != progress_.NextDue());
  } else {
    SetMode(StudyMode::Testing);
    forceTestDown_ = true;
  }
  ShowCard(true, PagePurpose::Plain, true);
}

// Expects autoDown_ to hold the button's new position. helpComplete_ separates the two uses of
// Auto in testing mode: true while it completes a single test card, false while a presentation
// runs through the chapter.
void StudyWindow::StartStopAuto() {
  if (mode_ != StudyMode::Testing) EndEditing();
  if (!CommandGuard(kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck)) {
    autoDown_ = false;
    forceTestDown_ = mode_ == StudyMode::Testing;
    return;
  }
  if (mode_ == StudyMode::Testing) {
    if (autoDown_) {
      helpComplete_ = true;
    } else if (!helpComplete_) {
      // Auto was released during a presentation, so the whole test mode ends with it.
      ToggleTestMode();
      return;
    }
    if (!cardFinished_) {
      // The page itself starts or stops filling in the card. The early return leaves the button as
      // the person set it; on a card already finished it would spring back up instead.
      view_.SendTitleCommand("<APP>StartStopDemo");
      return;
    }
  } else if (autoShowRequested_ ||
             (CurrentChapter() != nullptr &&
              ShowMessage(kPresentRest, "Presentation Mode", Buttons::OkCancel) == Answer::Ok)) {
    ToggleTestMode();
    if (autoShowRequested_) {
      autoShowRequested_ = false;
    } else {
      // After the question the presentation covers the rest of the chapter, so it moves past the
      // card on view. One started by a card's marker stays on that card.
      NextPresentationCard();
    }
    helpComplete_ = false;
    // The button stays down only if testing mode was really entered; otherwise it is released
    // below.
    if (mode_ == StudyMode::Testing) return;
  }
  autoDown_ = false;
}

// Serves both the "Next Card" button and a running presentation. Without a current chapter it
// takes the first open one, and without a card it starts at the chapter's first.
void StudyWindow::NextPresentationCard() {
  EndEditing();
  if (!CommandGuard(kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck)) return;
  if (CurrentChapter() == nullptr) {
    if (chapters_.empty()) return;
    scheduler_.chapter = chapters_.front().get();
    scheduler_.card = nullptr;
  }
  Card* card = CurrentCard();
  Card* next = card == nullptr ? CurrentChapter()->cards.Head() : CardList::NextOf(card);
  // Only a presentation that has passed the last card starts the countdown; by hand, the last card
  // simply stays. A second call while the countdown is open does nothing.
  if (card != nullptr && next == nullptr && autoDown_) {
    if (!countdown_) {
      countdown_ = view_.OpenProgress({"End of Presentation", "", "Restarting...", "Restart unless Cancel",
                                       kCountdownSteps});
      countdownSteps_ = 0;
      Changed();
    }
    return;
  }
  if (next == nullptr) return;
  scheduler_.card = next;
  ShowCard(true, PagePurpose::Plain, true);
}

// Called from Tick only while countdown_ is set. Marking activity on each tick keeps the wait from
// being taken for a long pause.
void StudyWindow::CountdownTick() {
  ApplyIdleRule(TheClock().Now());
  if (countdown_->Cancelled() || !autoDown_) return EndCountdown(false);
  countdown_->Step();
  if (++countdownSteps_ > kCountdownLastStep) EndCountdown(true);
}

void StudyWindow::EndCountdown(bool restart) {
  // Closed before the first card is shown again, so that the next end of the chapter can open a
  // new countdown.
  countdown_.reset();
  Changed();
  if (restart && CurrentChapter() != nullptr) {
    // On a restart Auto stays down and the presentation goes round again; an empty chapter has no
    // first card and leads to the "no card" page.
    scheduler_.card = CurrentChapter()->cards.Head();
    ShowCard(true, PagePurpose::Plain, true);
    return;
  }
  autoDown_ = false;
  if (mode_ == StudyMode::Testing) ToggleTestMode();
}

void StudyWindow::HaveABreak() {
  ShowMessage(Filled(kBreakMessage, {std::to_string(settings_.TimeInMinsBetweenBreaks)}), kBreakCaption,
              Buttons::Ok, Icon::Information);
  // Taken after the message has been answered, so the break itself does not count as study time.
  breakStart_ = TheClock().Now();
  Changed();
}

void StudyWindow::SetBreakTime() {
  std::string answer;
  if (!AskText(Filled(kBreakTimePrompt, {std::to_string(settings_.TimeInMinsBetweenBreaks)}), answer) ||
      answer.empty()) {
    return;
  }
  // Accepts 5 to 9999999: "4" brings the message and leaves the setting as it was, as does text
  // that is no number.
  const std::optional<std::int32_t> minutes = Decimal<std::int32_t>(answer, 5, 9999999);
  if (!minutes) {
    ShowMessage(kBreakTimeExtreme);
    return;
  }
  SaveSettings([minutes](Settings& s) { s.TimeInMinsBetweenBreaks = *minutes; });
}

// The study tips box: at a break reminder it offers to change the break
// frequency and is followed by the break itself.
void StudyWindow::StudyTips(bool breakReminder) {
  for (;;) {
    // The remainder keeps the stored number inside the list. With six tips, 5 shows the last one
    // and stores 0, so the round begins again; the number moves on before the box is answered.
    const std::size_t tip = static_cast<std::size_t>(settings_.StudyTipNumber) % kStudyTips.size();
    settings_.StudyTipNumber = static_cast<std::int32_t>((tip + 1) % kStudyTips.size());
    const std::string text(kStudyTips[tip]);
    if (!breakReminder) {
      if (ShowMessage(text + std::string(kTipChoices), kTipsTitle, Buttons::OkCancel, Icon::Information) ==
          Answer::Ok) {
        continue;
      }
      return;
    }
    const Answer answer =
        ShowMessage(text + std::string(kBreakTipChoices), kBreakTitle, Buttons::YesNoCancel, Icon::Information);
    // No shows another tip. Yes and Cancel both lead on to the break, Yes by way of the question
    // about its frequency.
    if (answer == Answer::No) continue;
    if (answer == Answer::Yes) SetBreakTime();
    break;
  }
  HaveABreak();
}

}  // namespace lantern
