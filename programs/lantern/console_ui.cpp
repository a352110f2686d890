/*
 * Prints messages and questions to standard error and returns a fixed answer at once, without
 * waiting for anybody, so a caller is never held up.
 */
#include "console_ui.h"

#include <cstdio>
#include <string>

namespace lantern {

Answer ConsoleUi::Message(std::string_view text, std::string_view caption, Buttons buttons, Icon) {
  std::string shown(text);
  std::fprintf(stderr, "lantern: %s%s%s\n", std::string(caption).c_str(), caption.empty() ? "" : ": ",
               shown.c_str());
  switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: std::fputs("lantern: (answered No)\n", stderr); return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    // OkCancel, YesNoCancel and RetryCancel end up here, since Cancel is an answer each can give.
    default: std::fputs("lantern: (answered Cancel)\n", stderr); return Answer::Cancel;
  }
}

std::optional<std::string> ConsoleUi::AskText(std::string_view prompt, std::string_view, bool) {
  std::fprintf(stderr, "lantern: %s\nlantern: (cancelled)\n", std::string(prompt).c_str());
  return std::nullopt;
}

}  // namespace lantern
