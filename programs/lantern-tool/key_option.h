// The option --keys FILE, which every command that reads or writes protected
// files accepts: it names the key-material file to use in place of
// $LANTERN_KEYS or the shipped one.
#pragma once

#include <string>

#include "tool_command.h"

namespace lantern::tool {

// Takes "--keys FILE" out of args (when present) and loads the key material
// from it, or from the default file. False with `error` when that fails.
bool LoadKeysOption(Arguments& args, std::string& error);

}  // namespace lantern::tool
