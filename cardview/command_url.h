// CommandUrl: a command that a page sends by navigating to a text that holds
// a command prefix, and the sorting of every navigation a page starts.
//
// The browser may put the page's address in front of the command, so the
// prefix is searched for and the command is the text from the first prefix to
// the end, exactly as the page sent it (no decoding of escapes, no change of
// slashes). Prefixes are matched with their case. A text whose part in front
// of the prefix names another site ("scheme:" or "//" that is not the
// program's own address) is not a command: only the program's own pages send
// commands.
//
// "Urgent" right after "CommandThinket" marks a card command that runs before
// the navigation event returns; it is removed from the stored command. The
// same word further on (a textbox's text) is data and stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lantern {

inline constexpr std::string_view kCardCommandPrefix = "CommandThinket";
inline constexpr std::string_view kUrgentMark = "Urgent";

// The longest navigation text taken; the program's work buffer for page texts.
inline constexpr std::size_t kMaxCommandLength = 2'200'000;

enum class NavigationKind {
  Page,             // an ordinary page of the program's own: let through
  CardCommand,      // "CommandThinket": queued for the card commands
  ToolbarCommand,   // "CommandImageEditDlg", "CommandColorWidthDlg", "CommandMultiEditDlg", "CommandEditTextDlg"
  TriageRequest,    // "CommandTriageBox", "CommandTriageAssist"
  DiskPageCommand,  // "CommandOneDisk"
  PracticeCommand,  // "CommandPractice"
  PatientCommand,   // "CommandPatient"
  NameLookupError,  // the browser's name-lookup error page ("dnserror.htm")
  WebAddress,       // an http or https address (or one beginning "www."): opened outside the view
  Refused,          // any other scheme, another site's command, or a text too long
};

struct CommandUrl {
  NavigationKind kind = NavigationKind::Page;
  // For commands: the text from the prefix on ("Urgent" removed). For a web
  // address: the address to open. Otherwise the navigation as given.
  std::string text;
  std::size_t prefixLength = 0;  // commands: length of the prefix at the start of text
  bool urgent = false;

  // The text after the prefix: command word and arguments.
  std::string_view Argument() const { return std::string_view(text).substr(prefixLength); }
  bool IsCommand() const;
};

// Sorts one navigation. ownAddress is the address in front of the program's
// own pages (empty when the page reports navigations without one).
CommandUrl ClassifyNavigation(std::string_view url, std::string_view ownAddress);

// The navigation text as it may be logged: the program's own address (which
// holds the session token) removed, then LogSafe.
std::string LoggableNavigation(std::string_view url, std::string_view ownAddress);

}  // namespace lantern
