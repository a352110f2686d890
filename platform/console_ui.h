// ConsoleUi: the Ui of a program without a window (lantern-tool, and lantern
// before its browser front end is up). Message boxes are printed to standard
// error; every question is answered with its refusal (No, Cancel, no value),
// so nothing is ever done that a person did not agree to, and the program
// never waits for an answer.
#pragma once

#include <string>

#include "platform/ui.h"

namespace lantern {

class ConsoleUi final : public ChooserlessUi {
 public:
  // prefix: put in front of every line ("lantern: "); noteRefusals: also print
  // which refusal answered a question.
  explicit ConsoleUi(std::string prefix = "", bool noteRefusals = false)
      : prefix_(std::move(prefix)), noteRefusals_(noteRefusals) {}

  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override;
  std::optional<std::string> AskText(std::string_view prompt, std::string_view initial, bool masked) override;

 private:
  void Note(const char* what) const;

  std::string prefix_;
  bool noteRefusals_;
};

}  // namespace lantern
