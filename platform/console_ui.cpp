/*
 * Prints messages to standard error and answers at once with a fixed reply, without reading any
 * input.
 */
#include "platform/console_ui.h"

#include <iostream>

namespace lantern {

void ConsoleUi::Note(const char* what) const {
  if (noteRefusals_) std::cerr << prefix_ << "(" << what << ")\n";
}

Answer ConsoleUi::Message(std::string_view text, std::string_view caption, Buttons buttons, Icon) {
  std::cerr << prefix_;
  if (!caption.empty()) std::cerr << caption << ": ";
  std::cerr << text << "\n";
  // The reply depends on the buttons alone; a set without a case of its own gets Cancel.
  switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: Note("answered No"); return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: Note("answered Cancel"); return Answer::Cancel;
  }
}

std::optional<std::string> ConsoleUi::AskText(std::string_view prompt, std::string_view, bool) {
  // The prompt is printed only when refusals are noted; the result is no value either way.
  if (noteRefusals_) {
    std::cerr << prefix_ << prompt << "\n";
    Note("cancelled");
  }
  return std::nullopt;
}

}  // namespace lantern
