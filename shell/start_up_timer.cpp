#include "shell/start_up_timer.h"

#include "platform/clock.h"

namespace lantern {

void StartUpTimer::Start(bool failed) {
  step_ = failed ? 35 : 2;
  timers_.StartTimer(kStartUpTimerId, 100, [this] { Tick(); });
}

void StartUpTimer::FinishShowing() {
  if (start_.startState == StartState::PicturePage || start_.startState == StartState::TextPage ||
      start_.startState == StartState::HelpBrowser) {
    step_ = 34;
  }
}

void StartUpTimer::Tick() {
  switch (step_) {
    case 2:
      switch (start_.startState) {
        case StartState::StudyProgram:
        case StartState::SuiteStart: windowTitle_ = " Quillstone"; break;
        case StartState::HelpBrowser:
          windowTitle_ = " Browser";
          if (showHelpPage) showHelpPage(HelpPageAddress(start_.commandTail));
          break;
        case StartState::TextPage: windowTitle_ = " Text Page"; break;
        case StartState::PicturePage:
          windowTitle_ = " Picture Page (NB Pictures compressed, Not Diagnostic Grade) ";
          break;
        default: break;
      }
      if (start_.startState == StartState::StudyProgram && runStudyWindow) {
        step_ = 0;  // the study window runs modally; nothing ticks here meanwhile
        runStudyWindow();
        step_ = 35;
      } else if (start_.startState == StartState::SuiteStart && runOptionsBox) {
        step_ = 3;
      }
      break;
    case 3:
      windowTitle_ = " Quillstone";
      step_ = 4;
      runOptionsBox();
      // The suite start lives as long as its options box: a Start button has
      // started the chosen role in a copy of its own, Cancel ends it.
      step_ = 35;
      break;
    case 34: step_ = 35; break;
    case 35:
      if (step35Reached_ < 0) step35Reached_ = TheClock().Now();
      if (TheClock().Now() - step35Reached_ >= 1) {
        timers_.StopTimer(kStartUpTimerId);
        step_ = 0;
        if (onClose) onClose();
      }
      break;
    default: break;
  }
}

}  // namespace lantern
