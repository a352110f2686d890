/*
 * Holds the program-wide Ui pointer, which falls back to a Ui that declines at once, and builds a
 * form out of single text questions for kinds that have none of their own.
 */
#include "platform/ui.h"

namespace lantern {
namespace {

class RefusingUi final : public ChooserlessUi {
 public:
  Answer Message(std::string_view, std::string_view, Buttons buttons, Icon) override {
    switch (buttons) {
      case Buttons::Ok: return Answer::Ok;
      case Buttons::YesNo: return Answer::No;
      case Buttons::AbortRetryIgnore: return Answer::Abort;
      // OkCancel, YesNoCancel and RetryCancel all offer Cancel.
      default: return Answer::Cancel;
    }
  }
  std::optional<std::string> AskText(std::string_view, std::string_view, bool) override { return std::nullopt; }
};

RefusingUi refusingUi;
Ui* currentUi = &refusingUi;

}  // namespace

bool Ui::AskForm(std::string_view title, std::vector<FormField>& fields) {
  std::vector<std::string> answers;
  for (const FormField& field : fields) {
    std::optional<std::string> answer = AskText(std::string(title) + ": " + field.label, field.value);
    if (!answer) return false;
    answers.push_back(std::move(*answer));
  }
  // Values are written only after the last answer, so cancelling the second of three questions
  // leaves all the fields as they were.
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].value = std::move(answers[i]);
  return true;
}

Ui& TheUi() { return *currentUi; }

Ui* SetUi(Ui* ui) {
  Ui* previous = currentUi == &refusingUi ? nullptr : currentUi;
  currentUi = ui ? ui : &refusingUi;
  return previous;
}

}  // namespace lantern
