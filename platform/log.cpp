/*
 * Sends each note to the current sink, which is standard error until another is installed, and
 * makes foreign text printable for it.
 */
#include "platform/log.h"

#include <cstdio>

namespace lantern {
namespace {

class StandardErrorSink final : public LogSink {
 public:
  void Write(std::string_view line) override {
    std::fprintf(stderr, "lantern: %.*s\n", static_cast<int>(line.size()), line.data());
  }
};

StandardErrorSink standardError;
LogSink* currentSink = &standardError;

}  // namespace

void Log(std::string_view text) { currentSink->Write(text); }

LogSink* SetLogSink(LogSink* sink) {
  // The built-in sink is reported as nullptr, so passing the result back to SetLogSink restores
  // the earlier state.
  LogSink* previous = currentSink == &standardError ? nullptr : currentSink;
  currentSink = sink ? sink : &standardError;
  return previous;
}

std::string LogSafe(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string safe;
  std::string_view shown = text.substr(0, limit);
  safe.reserve(shown.size() + 16);
  for (char c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      safe += "\\x";
      // A newline, 0x0A, becomes "\x0A" from its high and low four bits; bytes from 0x80 up pass
      // unchanged, which keeps UTF-8 text readable.
      safe += kHex[byte >> 4];
      safe += kHex[byte & 0x0F];
    } else {
      safe += c;
    }
  }
  if (text.size() > limit) safe += "... (" + std::to_string(text.size()) + " characters)";
  return safe;
}

}  // namespace lantern
