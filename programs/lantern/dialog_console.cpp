/*
 * Turns one console line into a call on the current Ui and prints what comes back. The rest of the
 * line is split at its tabs, the word picks the dialog, and the answer is printed once the call
 * returns. Only progress works differently: it returns at once, and a timer on the event loop
 * moves its window on and prints the end later.
 */
#include "dialog_console.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui.h"

namespace lantern {
namespace {

constexpr int kProgressTimerId = 9103;

// Empty fields are kept, so positions stay fixed: "a", two tabs and "b" give "a", "" and "b".
// Empty input gives one empty field.
std::vector<std::string> Fields(const std::string& rest) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = rest.find('\t', start);
    fields.push_back(rest.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// "\n" and "\t" written out become the characters.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      // The inner ++i steps onto the letter and the loop's own step passes it. A backslash before
      // another character stays as it is.
      out += text[++i] == 'n' ? '\n' : '\t';
    } else {
      out += text[i];
    }
  }
  return out;
}

// "Chapters=.tkb,.tkc;All=*"
std::vector<FileFilter> Filters(const std::string& text) {
  std::vector<FileFilter> filters;
  // Semicolons, and commas further down, become tabs so that Fields can split at them. The example
  // gives "Chapters" with .tkb and .tkc, and "All" with "*".
  for (const std::string& part : Fields([&] {
         std::string tabs = text;
         for (char& c : tabs) c = c == ';' ? '\t' : c;
         return tabs;
       }())) {
    std::size_t equals = part.find('=');
    // A part without "=" is dropped, so empty text gives no filters.
    if (equals == std::string::npos) continue;
    FileFilter filter{part.substr(0, equals), {}};
    std::string extensions = part.substr(equals + 1);
    for (char& c : extensions) c = c == ',' ? '\t' : c;
    filter.extensions = Fields(extensions);
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::string AnswerText(Answer answer) {
  static const std::map<Answer, std::string> kNames = {
      {Answer::Ok, "OK"},       {Answer::Cancel, "Cancel"}, {Answer::Yes, "Yes"},      {Answer::No, "No"},
      {Answer::Retry, "Retry"}, {Answer::Abort, "Abort"},   {Answer::Ignore, "Ignore"}};
  return kNames.at(answer);
}

void Print(const std::string& word, const std::optional<std::string>& answer) {
  std::printf("ANSWER %s %s\n", word.c_str(), answer ? answer->c_str() : "(cancelled)");
}

}  // namespace

bool DialogConsoleLine(const std::string& word, const std::string& rest, EventLoop& loop) {
  std::vector<std::string> f = Fields(rest);
  // Makes f[0] to f[4] valid for every word: missing fields become empty, extra ones are cut off.
  f.resize(5);
  Ui& ui = TheUi();
  if (word == "message") {
    static const std::map<std::string, Buttons> kButtons = {
        {"Ok", Buttons::Ok},         {"OkCancel", Buttons::OkCancel},       {"YesNo", Buttons::YesNo},
        {"YesNoCancel", Buttons::YesNoCancel}, {"RetryCancel", Buttons::RetryCancel},
        {"AbortRetryIgnore", Buttons::AbortRetryIgnore}};
    static const std::map<std::string, Icon> kIcons = {{"information", Icon::Information},
                                                       {"warning", Icon::Warning},
                                                       {"error", Icon::Error},
                                                       {"question", Icon::Question}};
    Buttons buttons = kButtons.contains(f[2]) ? kButtons.at(f[2]) : Buttons::Ok;
    Icon icon = kIcons.contains(f[3]) ? kIcons.at(f[3]) : Icon::None;
    // The console line has the caption first, while Message takes the text first.
    Print(word, AnswerText(ui.Message(Unescaped(f[1]), Unescaped(f[0]), buttons, icon)));
  } else if (word == "ask") {
    Print(word, ui.AskText(Unescaped(f[0]), Unescaped(f[1]), f[2] == "1"));
  } else if (word == "colour") {
    Print(word, ui.ChooseColour(f[0]));
  } else if (word == "open") {
    Print(word, ui.ChooseOpenFile(f[0], f[1], Filters(f[2])));
  } else if (word == "save") {
    Print(word, ui.ChooseSaveFile(f[0], f[1], Filters(f[2])));
  } else if (word == "folder") {
    Print(word, ui.ChooseFolder(f[0], f[1]));
  } else if (word == "progress") {
    // atoi gives 0 for an empty or non-numeric field, which max raises to one step.
    ProgressSpec spec{f[0], "Progress ...", "Step 0", "Cancel", std::max(1, std::atoi(f[1].c_str()))};
    std::shared_ptr<ProgressWindow> window = ui.OpenProgress(spec);
    // The handler shares ownership of the window, which keeps it alive after this function
    // returns.
    loop.StartTimer(kProgressTimerId, 100, [window, &loop, steps = spec.steps] {
      if (window->Cancelled() || window->Position() >= steps) {
        std::string end = window->Cancelled() ? "cancelled " + std::to_string(window->Position()) : "finished";
        window->Close();
        loop.StopTimer(kProgressTimerId);  // the last use of this handler
        Print("progress", end);
        return;
      }
      window->Step();
      window->SetText("Step " + std::to_string(window->Position()));
    });
    std::printf("ANSWER progress open\n");
  } else {
    // Nothing has been printed here, so the caller can try the word as one of its own.
    return false;
  }
  return true;
}

}  // namespace lantern
