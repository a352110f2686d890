/*
 * Answers user-interface questions from a queue of scripted steps. The Expect methods append steps
 * and return the object for chaining; each question method passes its kind and text to Take, which
 * removes the front step if it matches. Without a match the question is recorded as unexpected and
 * gets a refusal. Progress windows bypass that queue: they use their own list of planned
 * cancellations and write what happens to them into records that the test can read.
 */
#include "platform/fake/fake_ui.h"

namespace lantern {
namespace {

const char* KindName(FakeUi::Kind kind) {
  switch (kind) {
    case FakeUi::Kind::Message: return "message";
    case FakeUi::Kind::Text: return "text question";
    case FakeUi::Kind::Colour: return "colour chooser";
    case FakeUi::Kind::OpenFile: return "open-file chooser";
    case FakeUi::Kind::SaveFile: return "save-file chooser";
    case FakeUi::Kind::Folder: return "folder chooser";
    case FakeUi::Kind::Form: return "form";
  }
  return "?";
}

// The answer to an unscripted message box: the declining button of its set, or Ok where that is
// the only one.
Answer Refusal(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
  }
}

// Writes its state into a record shared with FakeUi::progress, so a test can still inspect it
// after the window has been destroyed.
class FakeProgress final : public ProgressWindow {
 public:
  explicit FakeProgress(std::shared_ptr<FakeUi::ProgressRecord> record) : record_(std::move(record)) {}
  ~FakeProgress() override { Close(); }
  void SetText(std::string_view text) override { record_->texts.emplace_back(text); }
  void SetPosition(int step) override {
    // Clamped to 0..steps: with 10 steps, -3 becomes 0 and 12 becomes 10.
    record_->position = step < 0 ? 0 : step > record_->spec.steps ? record_->spec.steps : step;
  }
  int Position() const override { return record_->position; }
  // Computed from the current position, so with cancelAt 3 it is false at 2 and true from 3 on;
  // moving back below 3 makes it false again. The default of -1 means never.
  bool Cancelled() const override { return record_->cancelAt >= 0 && record_->position >= record_->cancelAt; }
  void Close() override { record_->closed = true; }

 private:
  std::shared_ptr<FakeUi::ProgressRecord> record_;
};

}  // namespace

FakeUi& FakeUi::CancelProgress(std::string contains, int afterSteps) {
  cancels_.emplace_back(std::move(contains), afterSteps);
  return *this;
}

std::unique_ptr<ProgressWindow> FakeUi::OpenProgress(const ProgressSpec& spec) {
  auto record = std::make_shared<ProgressRecord>();
  record->spec = spec;
  // Only the oldest planned cancellation is compared. If its text is not in this title it stays
  // queued for a later window, and the ones behind it wait too.
  if (!cancels_.empty() && spec.title.find(cancels_.front().first) != std::string::npos) {
    record->cancelAt = cancels_.front().second;
    cancels_.pop_front();
  }
  progress.push_back(record);
  return std::make_unique<FakeProgress>(record);
}

FakeUi& FakeUi::ExpectMessage(std::string contains, Answer answer) {
  script_.push_back({Kind::Message, std::move(contains), answer, std::nullopt, {}});
  return *this;
}
FakeUi& FakeUi::ExpectText(std::string contains, std::optional<std::string> answer) {
  script_.push_back({Kind::Text, std::move(contains), Answer::Ok, std::move(answer), {}});
  return *this;
}
FakeUi& FakeUi::ExpectColour(std::optional<std::string> answer) {
  // The empty text is found in any title, so for choosers only the kind and the order are checked.
  script_.push_back({Kind::Colour, "", Answer::Ok, std::move(answer), {}});
  return *this;
}
FakeUi& FakeUi::ExpectOpenFile(std::optional<std::string> answer) {
  script_.push_back({Kind::OpenFile, "", Answer::Ok, std::move(answer), {}});
  return *this;
}
FakeUi& FakeUi::ExpectOpenFiles(std::optional<std::vector<std::string>> answer) {
  Step step{Kind::OpenFile, "", Answer::Ok, std::nullopt, {}};
  if (answer) {
    // An empty but present value marks the chooser as accepted; without it ChooseOpenFiles would
    // take the step for Cancel. The paths themselves travel in files.
    step.value = "";
    step.files = std::move(*answer);
  }
  script_.push_back(std::move(step));
  return *this;
}
FakeUi& FakeUi::ExpectSaveFile(std::optional<std::string> answer) {
  script_.push_back({Kind::SaveFile, "", Answer::Ok, std::move(answer), {}});
  return *this;
}
FakeUi& FakeUi::ExpectFolder(std::optional<std::string> answer) {
  script_.push_back({Kind::Folder, "", Answer::Ok, std::move(answer), {}});
  return *this;
}

FakeUi& FakeUi::ExpectForm(std::string contains, std::optional<std::vector<std::string>> values) {
  Step step{Kind::Form, std::move(contains), Answer::Ok, std::nullopt};
  step.values = std::move(values);
  script_.push_back(std::move(step));
  return *this;
}

bool FakeUi::AskForm(std::string_view title, std::vector<FormField>& fields) {
  // Copied before the answers are filled in, so the record shows the fields as the form was
  // opened.
  forms.push_back(fields);
  auto step = Take(Kind::Form, title);
  // False both for an unexpected form and for a scripted Cancel; the fields are left untouched in
  // either case.
  if (!step || !step->values) return false;
  // Stops at the shorter list: two values for three fields change the first two, and surplus
  // values are ignored.
  for (std::size_t i = 0; i < fields.size() && i < step->values->size(); ++i) fields[i].value = (*step->values)[i];
  return true;
}

// Looks at the front step alone, which is what enforces the order. A mismatch leaves that step in
// the queue, so a stray question does not use up the expectation meant for a later one, and
// Pending still counts it.
std::optional<FakeUi::Step> FakeUi::Take(Kind kind, std::string_view text) {
  if (!script_.empty() && script_.front().kind == kind &&
      text.find(script_.front().contains) != std::string_view::npos) {
    Step step = std::move(script_.front());
    script_.pop_front();
    return step;
  }
  std::string description = std::string("unexpected ") + KindName(kind) + ": \"" + std::string(text) + "\"";
  // Names the step that was waiting, so the report shows both what was asked and what the script
  // wanted; with an empty script there is nothing to add.
  if (!script_.empty()) {
    description += " (expected " + std::string(KindName(script_.front().kind)) + " containing \"" +
                   script_.front().contains + "\")";
  }
  unexpected.push_back(description);
  // Called after the description is stored, so the handler already finds it in unexpected.
  if (onUnexpected) onUnexpected(description);
  return std::nullopt;
}

Answer FakeUi::Message(std::string_view text, std::string_view caption, Buttons buttons, Icon) {
  // Recorded before the script is consulted, so unexpected messages appear in these lists too, and
  // the same index in all three belongs to one message.
  messages.emplace_back(text);
  captions.emplace_back(caption);
  buttonSets.push_back(buttons);
  auto step = Take(Kind::Message, text);
  return step ? step->answer : Refusal(buttons);
}

std::optional<std::string> FakeUi::AskText(std::string_view prompt, std::string_view, bool) {
  auto step = Take(Kind::Text, prompt);
  // No value can mean a scripted Cancel or an unexpected question; only the latter adds to
  // unexpected.
  return step ? step->value : std::nullopt;
}

std::optional<std::string> FakeUi::ChooseColour(std::string_view) {
  auto step = Take(Kind::Colour, "");
  return step ? step->value : std::nullopt;
}

std::optional<std::string> FakeUi::ChooseOpenFile(std::string_view title, std::string_view,
                                                  const std::vector<FileFilter>&) {
  auto step = Take(Kind::OpenFile, title);
  return step ? step->value : std::nullopt;
}

std::optional<std::vector<std::string>> FakeUi::ChooseOpenFiles(std::string_view title, std::string_view,
                                                               const std::vector<FileFilter>&) {
  auto step = Take(Kind::OpenFile, title);
  if (!step || !step->value) return std::nullopt;
  // ExpectOpenFile fills value but not files, so its single path is returned as a list of one;
  // both kinds of script therefore work with this chooser.
  if (step->files.empty()) return std::vector<std::string>{*step->value};  // scripted as one file
  return step->files;
}

std::optional<std::string> FakeUi::ChooseSaveFile(std::string_view title, std::string_view,
                                                  const std::vector<FileFilter>&) {
  auto step = Take(Kind::SaveFile, title);
  return step ? step->value : std::nullopt;
}

std::optional<std::string> FakeUi::ChooseFolder(std::string_view title, std::string_view) {
  auto step = Take(Kind::Folder, title);
  return step ? step->value : std::nullopt;
}

}  // namespace lantern
