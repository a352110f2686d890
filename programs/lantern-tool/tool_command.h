// lantern-tool's commands. Each command group lives in its own file of this
// folder and registers itself with a static ToolCommand; main() dispatches on
// the first argument. Every command answers --help, exits 0 on success and 1
// with the error text on standard error otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lantern::tool {

using Arguments = std::vector<std::string>;

struct ToolCommand {
  // name: the first word ("keys", "encode", "chapter"); summary: one line for
  // the list of commands; usage: the full help text; run: takes the arguments
  // after the name and returns the exit status.
  ToolCommand(std::string name, std::string summary, std::string usage,
              std::function<int(const Arguments&)> run);
};

// A command's arguments asked for help.
bool WantsHelp(const Arguments& args);
// Prints the error text to standard error and returns 1.
int Fail(const std::string& text);

}  // namespace lantern::tool
