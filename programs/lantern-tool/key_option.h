// The options that name keys and passwords, shared by every command that
// reads or writes protected files: --keys FILE names the key-material file to
// use in place of $LANTERN_KEYS or the shipped one; --password-file FILE and
// --key NAME give a password. A password is never taken from the command
// line itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tool_command.h"

namespace lantern::tool {

// Loads the key material from the file of "--keys FILE" when the command
// line has it, or from the default file. False with `error` when that fails.
bool LoadKeysOption(const CommandLine& line, std::string& error);

// "-" names standard input or output.
bool IsStandardStream(const std::string& name);

// Reads standard input whole, at most `limit` bytes; no value when it holds more.
std::optional<std::string> ReadStandardInput(std::size_t limit);

// The password of --password-file (the file's text without one final line
// break) or of --key NAME (a key of the key material).
struct PasswordSource {
  std::string file;
  std::string keyName;
};

// The password, or no value with `error`.
std::optional<std::string> ReadPassword(const PasswordSource& source, std::string& error);

}  // namespace lantern::tool
