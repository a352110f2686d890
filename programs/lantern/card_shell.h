// The card shell: the first form of the study window in a browser.
//
// It opens one chapter, serves the shell page (web/shell.htm) with the
// loopback server and shows the chosen card in the shell's view frame: the
// card page is written by the CardPageWriter into "tkc.htm" in the home and
// shown through the ViewCtrl. The card list, the current card and a log of the
// commands that arrived are written to "tkshell.txt" in the home, which the
// shell page reads. Card commands from the page are queued and run by the
// card command processor (cardview/card_commands.h), one per 100 ms tick or
// all at once for an urgent one; a changed chapter is saved when the shell
// ends. docs/shell_page.md describes it.
#pragma once

#include <string>

#include "platform/event_loop.h"
#include "shell/settings.h"
#include "shell/start_up.h"

namespace lantern {

struct CardShellOptions {
  int port = 0;
  bool noBrowser = false;
  std::string browser;  // a program to open the address with; empty: the desktop's opener
  // Lines on stdin drive the page (fast messages, element HTML): for tests.
  bool console = false;
};

// Runs the shell until the event loop is asked to end. False when it could
// not start (its message has been shown).
bool RunCardShell(const StartValues& start, const Settings& settings, EventLoop& loop,
                  const CardShellOptions& options);

}  // namespace lantern
