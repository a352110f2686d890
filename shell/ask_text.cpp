/*
 * Asks for one line through the current Ui and hands it back trimmed and escaped, or on cancel
 * hands back the initial text, escaped.
 */
#include "shell/ask_text.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "document/tagged_text.h"
#include "platform/ui.h"

namespace lantern {

bool AskText(std::string_view prompt, std::string& answer) {
  std::string start(prompt.substr(0, 50));
  // The unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(start.begin(), start.end(), start.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool masked = start.find("password") != std::string::npos;
  std::optional<std::string> typed = TheUi().AskText(prompt, answer, masked);
  if (!typed) {
    EscapeText(answer);
    return false;
  }
  std::string text = *typed;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  answer = text.substr(begin, end - begin);
  EscapeText(answer);
  // Compared after escaping, so escaping alone also brings the notice.
  if (answer != text) ShowMessage("Trimmed Data");
  return true;
}

}  // namespace lantern
