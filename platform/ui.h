// Ui: everything the core asks of the person in front of the program.
//
// The core never draws a window itself. Message boxes, the one-line question,
// file and folder choosers, the colour chooser and the progress window all go
// through this interface; platform/web shows them in the browser and
// platform/fake answers them from a script in tests.
//
// One Ui serves the whole program; the core reaches it through TheUi(). It is
// used only from the user-interface thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };
enum class Icon { None, Information, Warning, Error, Question };

struct FileFilter {
  std::string description;             // "Chapters"
  std::vector<std::string> extensions; // ".tkb", matched without regard to case
};

// One field of a small form (AskForm): its label, its kind and its value,
// which the person's answer replaces. A number field answers digits with an
// optional leading minus; a colour field "#RRGGBB".
struct FormField {
  enum class Kind { Text, Number, Colour };
  std::string label;
  std::string value;
  Kind kind = Kind::Text;
};

// What a progress window shows when it opens.
struct ProgressSpec {
  std::string title;   // "Loading Chapter(s)"
  std::string label;   // "Progress ..."
  std::string text;    // "Loading Chapters"
  std::string button;  // the Cancel button's text ("Cancel", "Restart unless Cancel"); empty: no Cancel
  int steps = 1;       // the bar is full after this many steps
};

// A progress window: modeless, so the program goes on working (usually one
// step per timer tick) while it is shown. Its owner advances it and closes it;
// destroying it closes it too. Cancelled() is how the owner learns that the
// person pressed Cancel; it stays true from then on.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void SetText(std::string_view text) = 0;
  // Moves the bar to step (0 to the window's steps; clamped).
  virtual void SetPosition(int step) = 0;
  virtual int Position() const = 0;
  virtual void Step() { SetPosition(Position() + 1); }
  virtual bool Cancelled() const = 0;
  virtual void Close() = 0;
};

// A progress window that shows nothing and is never cancelled: what a Ui
// without windows opens.
class SilentProgress final : public ProgressWindow {
 public:
  explicit SilentProgress(int steps) : steps_(steps) {}
  void SetText(std::string_view) override {}
  void SetPosition(int step) override { position_ = step < 0 ? 0 : step > steps_ ? steps_ : step; }
  int Position() const override { return position_; }
  bool Cancelled() const override { return false; }
  void Close() override {}

 private:
  int steps_;
  int position_ = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // A message box. The text is the system's own, shown as it stands.
  virtual Answer Message(std::string_view text, std::string_view caption = "",
                         Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;

  // The one-line text question. Masked input is used for passwords; the answer
  // is never logged. No value means the person cancelled.
  virtual std::optional<std::string> AskText(std::string_view prompt, std::string_view initial = "",
                                             bool masked = false) = 0;

  // The colour chooser: "#RRGGBB" in upper-case hexadecimal, or no value on cancel.
  virtual std::optional<std::string> ChooseColour(std::string_view initial) = 0;

  // A small form of a few fields under a title, with OK and Cancel. On OK the
  // fields hold the answers and the result is true. A Ui without forms asks
  // the fields one by one with the text question (Cancel on any cancels all).
  virtual bool AskForm(std::string_view title, std::vector<FormField>& fields);

  // File and folder choosers. No value means cancelled.
  virtual std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view folder,
                                                    const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::string> ChooseSaveFile(std::string_view title, std::string_view suggestedPath,
                                                    const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::string> ChooseFolder(std::string_view title, std::string_view folder) = 0;
  // The open-file chooser that lets the person pick several files at once
  // (at least one). A Ui without it offers the one-file chooser.
  virtual std::optional<std::vector<std::string>> ChooseOpenFiles(std::string_view title, std::string_view folder,
                                                                   const std::vector<FileFilter>& filters) {
    std::optional<std::string> one = ChooseOpenFile(title, folder, filters);
    if (!one) return std::nullopt;
    return std::vector<std::string>{*one};
  }

  // Opens a progress window; it stays until it is closed or destroyed.
  virtual std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) = 0;
};

// A Ui without choosers: every colour, file and folder chooser answers as
// cancelled and a progress window shows nothing. Kinds that can show no
// chooser (the console, the refusing Ui) start from it.
class ChooserlessUi : public Ui {
 public:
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
  std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) override {
    return std::make_unique<SilentProgress>(spec.steps);
  }
};

// A Ui that passes every call on to another; a kind that watches or answers
// some calls itself overrides only those.
class ForwardingUi : public Ui {
 public:
  explicit ForwardingUi(Ui& next) : next_(next) {}
  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override {
    return next_.Message(text, caption, buttons, icon);
  }
  std::optional<std::string> AskText(std::string_view prompt, std::string_view initial, bool masked) override {
    return next_.AskText(prompt, initial, masked);
  }
  std::optional<std::string> ChooseColour(std::string_view initial) override { return next_.ChooseColour(initial); }
  bool AskForm(std::string_view title, std::vector<FormField>& fields) override {
    return next_.AskForm(title, fields);
  }
  std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view folder,
                                            const std::vector<FileFilter>& filters) override {
    return next_.ChooseOpenFile(title, folder, filters);
  }
  std::optional<std::string> ChooseSaveFile(std::string_view title, std::string_view suggestedPath,
                                            const std::vector<FileFilter>& filters) override {
    return next_.ChooseSaveFile(title, suggestedPath, filters);
  }
  std::optional<std::string> ChooseFolder(std::string_view title, std::string_view folder) override {
    return next_.ChooseFolder(title, folder);
  }
  std::optional<std::vector<std::string>> ChooseOpenFiles(std::string_view title, std::string_view folder,
                                                          const std::vector<FileFilter>& filters) override {
    return next_.ChooseOpenFiles(title, folder, filters);
  }
  std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) override { return next_.OpenProgress(spec); }

 private:
  Ui& next_;
};

// The program-wide Ui. Until one is installed a Ui that refuses everything
// (Cancel, No, no value) is in place, so a stray message can never block.
Ui& TheUi();
// Installs ui as the program-wide Ui (nullptr restores the refusing one) and
// returns the previous one.
Ui* SetUi(Ui* ui);

// Shorthand for the common message box.
inline Answer ShowMessage(std::string_view text, std::string_view caption = "",
                          Buttons buttons = Buttons::Ok, Icon icon = Icon::None) {
  return TheUi().Message(text, caption, buttons, icon);
}

}  // namespace lantern
