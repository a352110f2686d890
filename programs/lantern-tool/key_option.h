// The option --keys FILE, which every command that reads or writes protected
// files accepts: it names the key-material file to use in place of
// $LANTERN_KEYS or the shipped one.
#pragma once

#include <string>

#include "tool_command.h"

namespace lantern::tool {

// Loads the key material from the file of "--keys FILE" when the command
// line has it, or from the default file. False with `error` when that fails.
bool LoadKeysOption(const CommandLine& line, std::string& error);

}  // namespace lantern::tool
