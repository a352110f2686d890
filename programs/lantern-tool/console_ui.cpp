#include "console_ui.h"

#include <iostream>

#include "platform/ui.h"

namespace lantern::tool {
namespace {

class ConsoleUi final : public Ui {
 public:
  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon) override {
    if (!caption.empty()) std::cerr << caption << ": ";
    std::cerr << text << "\n";
    switch (buttons) {
      case Buttons::Ok: return Answer::Ok;
      case Buttons::YesNo: return Answer::No;
      case Buttons::AbortRetryIgnore: return Answer::Abort;
      default: return Answer::Cancel;
    }
  }
  std::optional<std::string> AskText(std::string_view, std::string_view, bool) override { return std::nullopt; }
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

}  // namespace

void UseConsoleUi() {
  static ConsoleUi ui;
  SetUi(&ui);
}

}  // namespace lantern::tool
