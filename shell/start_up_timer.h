// The main view's start-up timer (id 9978, every 100 ms): one step per tick.
//
// Step 2 names the window for the role; the study window and the options box
// that follow it are run by the hooks when they are given (until then the copy
// waits in step 2 and keeps answering instance messages). Step 34 closes a
// page or help window; step 35 ends the program once it has stood for at
// least a second, so that a message that is still on its way is not cut off.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/timers.h"
#include "shell/start_up.h"

namespace lantern {

inline constexpr int kStartUpTimerId = 9978;

class StartUpTimer {
 public:
  StartUpTimer(const StartValues& start, Timers& timers) : start_(start), timers_(timers) {}

  // Starts the timer in step 2, or in step 35 when the start has failed.
  void Start(bool failed);
  // Ends a page or help copy ("FINISHSHOWINGLANTERNFOLD").
  void FinishShowing();
  void Tick();

  int Step() const { return step_; }
  const std::string& WindowTitle() const { return windowTitle_; }

  std::function<void()> runStudyWindow;  // state 3: runs the study window until it closes
  std::function<void()> runOptionsBox;   // state 5: the suite's options box, until it closes
  std::function<void(const std::string&)> showHelpPage;  // state 4: the page of the tail (HelpPageAddress)
  std::function<void()> onClose;         // the main window closes: the program ends

 private:
  const StartValues& start_;
  Timers& timers_;
  int step_ = 0;
  std::int64_t step35Reached_ = -1;
  std::string windowTitle_;
};

}  // namespace lantern
