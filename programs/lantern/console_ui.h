// ConsoleUi: the Ui of lantern until its browser front end exists. Message
// boxes are printed to the standard error stream; questions are answered with
// their refusal (No, Cancel), so nothing is ever done that was not agreed to.
#pragma once

#include "platform/ui.h"

namespace lantern {

class ConsoleUi final : public Ui {
 public:
  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override;
  std::optional<std::string> AskText(std::string_view prompt, std::string_view initial, bool masked) override;
  std::optional<std::string> ChooseColour(std::string_view) override { return std::nullopt; }
  std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view,
                                            const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view,
                                            const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  std::optional<std::string> ChooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
};

}  // namespace lantern
