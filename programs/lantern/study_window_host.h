// The study window in the browser: the StudyWindow (shell/study_window.h)
// with its page, web/shell.htm, served by the loopback server.
//
// The host opens the chapters named on the command line, else the last
// chapter (when the settings ask for it and it still exists), else the
// example chapter of the home. Cards are written by the CardPageWriter into
// "tkc.htm" in the copy's private folder and shown in the page's view frame
// through the ViewCtrl. The window's state (title, mode, lists, buttons,
// menus, progress window) is written to "tkshell.txt" there, which the page
// reads; the page's requests come back as navigations beginning
// "LanternShell". A tab that is closed says so as it goes; when no page comes
// back within a short grace period (a reload comes back), the window closes
// through its saving path and the program ends. docs/shell_page.md describes
// the page and the state file.
#pragma once

#include <string>

#include "platform/event_loop.h"
#include "shell/settings.h"
#include "shell/start_up.h"

namespace lantern {

struct StudyWindowOptions {
  int port = 0;
  bool noBrowser = false;
  std::string browser;  // a program to open the address with; empty: the desktop's opener
  // The developer switch: the page shows the command log, and lines on stdin
  // drive the page (fast messages, element HTML, answers to questions) for tests.
  bool console = false;
};

// Runs the study window until it closes or the event loop is asked to end.
// False when it could not start (its message has been shown). The window
// takes the gatherer's cards when `start.floatCardsWaiting` is set.
bool RunStudyWindow(StartValues& start, Settings& settings, EventLoop& loop, const StudyWindowOptions& options);

}  // namespace lantern
