// FakeUi: a Ui that answers from a script, for tests.
//
// A test lists the questions it expects, in order, each with the answer to
// give. Every message shown is recorded. A question that the script did not
// expect (or that comes in another order) is recorded in `unexpected`, handed
// to onUnexpected (the test support turns it into a test failure) and answered
// with a refusal, so a stray message never blocks a test.
//
// Progress windows ask nothing, so they need no script: each one opened is
// recorded in `progress`, and CancelProgress makes the next one whose title
// matches report Cancel once it has been advanced a given number of steps.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace lantern {

class FakeUi final : public Ui {
 public:
  enum class Kind { Message, Text, Colour, OpenFile, SaveFile, Folder, Form };

  // Expects a message box whose text contains `contains`; answers `answer`.
  FakeUi& ExpectMessage(std::string contains, Answer answer = Answer::Ok);
  // Expects a text question whose prompt contains `contains`; no value means Cancel.
  FakeUi& ExpectText(std::string contains, std::optional<std::string> answer);
  FakeUi& ExpectColour(std::optional<std::string> answer);
  FakeUi& ExpectOpenFile(std::optional<std::string> answer);
  // Expects the several-file open chooser; no value means Cancel.
  FakeUi& ExpectOpenFiles(std::optional<std::vector<std::string>> answer);
  FakeUi& ExpectSaveFile(std::optional<std::string> answer);
  FakeUi& ExpectFolder(std::optional<std::string> answer);
  // Expects a form whose title contains `contains`; answers with these values
  // in the order of its fields (fields beyond them keep theirs), or Cancel.
  FakeUi& ExpectForm(std::string contains, std::optional<std::vector<std::string>> values);

  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override;
  std::optional<std::string> AskText(std::string_view prompt, std::string_view initial, bool masked) override;
  std::optional<std::string> ChooseColour(std::string_view initial) override;
  bool AskForm(std::string_view title, std::vector<FormField>& fields) override;
  std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view folder,
                                            const std::vector<FileFilter>& filters) override;
  std::optional<std::string> ChooseSaveFile(std::string_view title, std::string_view suggestedPath,
                                            const std::vector<FileFilter>& filters) override;
  std::optional<std::string> ChooseFolder(std::string_view title, std::string_view folder) override;
  std::optional<std::vector<std::string>> ChooseOpenFiles(std::string_view title, std::string_view folder,
                                                          const std::vector<FileFilter>& filters) override;
  std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) override;

  // The next progress window whose title contains `contains` is cancelled
  // by the person once its bar has reached `afterSteps`.
  FakeUi& CancelProgress(std::string contains, int afterSteps);

  // What became of a progress window.
  struct ProgressRecord {
    ProgressSpec spec;
    std::vector<std::string> texts;  // every text set after the first
    int position = 0;
    int cancelAt = -1;  // the position at which Cancel is pressed; -1: never
    bool closed = false;
  };
  std::vector<std::shared_ptr<ProgressRecord>> progress;

  // Expectations not yet met.
  std::size_t Pending() const { return script_.size(); }

  std::vector<std::string> messages;    // every message text shown, in order
  std::vector<std::string> captions;    // their captions
  std::vector<std::vector<FormField>> forms;  // every form asked, as it was shown
  std::vector<Buttons> buttonSets;      // their buttons
  std::vector<std::string> unexpected;  // descriptions of unscripted questions
  std::function<void(const std::string&)> onUnexpected;

 private:
  struct Step {
    Kind kind;
    std::string contains;
    Answer answer = Answer::Ok;
    std::optional<std::string> value;
    std::optional<std::vector<std::string>> values = std::nullopt;  // a form's answers
    std::vector<std::string> files = {};  // the several-file chooser's answer
  };
  // Takes the next scripted step if it is of this kind and matches `text`.
  std::optional<Step> Take(Kind kind, std::string_view text);

  std::deque<Step> script_;
  std::deque<std::pair<std::string, int>> cancels_;
};

}  // namespace lantern
