// The dialogs of the program's Ui, asked for from the test console
// (LANTERN_SHELL_CONSOLE=1), so that browser tests can drive each kind. Each
// line is a word and fields separated by TABs; in texts, "\n" and "\t" stand
// for a line break and a tab. The answer is printed as one line
// "ANSWER <word> <answer>" once the person has answered:
//   message TAB caption TAB text TAB buttons TAB icon
//                       buttons: Ok, OkCancel, YesNo, YesNoCancel, RetryCancel,
//                       AbortRetryIgnore; icon: none, information, warning,
//                       error, question; answer: the button (OK, Yes, ...)
//   ask TAB prompt TAB initial TAB masked (1 or 0)   answer: the text, or
//                       "(cancelled)"; the console is a tool for tests, so a
//                       masked answer is printed here as well
//   colour TAB initial                         answer: "#RRGGBB" or "(cancelled)"
//   open TAB title TAB folder TAB filters      filters: "Chapters=.tkb,.tkc;..."
//   save TAB title TAB suggested path TAB filters
//   folder TAB title TAB folder                answer: the path or "(cancelled)"
//   progress TAB title TAB steps               a progress window advanced one
//                       step every 100 ms; answer: "cancelled N" or "finished"
#pragma once

#include <string>

#include "platform/event_loop.h"

namespace lantern {

// Carries out the line when its word is one of the above; false otherwise.
bool DialogConsoleLine(const std::string& word, const std::string& rest, EventLoop& loop);

}  // namespace lantern
