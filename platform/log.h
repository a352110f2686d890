// Log: one-line notes about what the program refused or dropped, for the
// person who runs it (a navigation it would not follow, a queued command that
// could never run). Lines go to standard error as "lantern: " + text.
//
// Texts from outside (command texts, addresses) pass through LogSafe first, so
// that a line stays one short printable line whatever the page sent. Never log
// a password, a key or the address of the program's own pages (it holds the
// session token).
//
// Used from the user-interface thread only. Tests install a LogSink to read
// the lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lantern {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(std::string_view line) = 0;
};

void Log(std::string_view text);

// Installs sink (nullptr restores standard error) and returns the previous one.
LogSink* SetLogSink(LogSink* sink);

// text cut to at most limit characters (then "..." and the full length), with
// every byte below 0x20, 0x7F and the backslash written as "\xNN".
std::string LogSafe(std::string_view text, std::size_t limit = 120);

}  // namespace lantern
