// lantern-tool's commands. Each command group lives in its own file of this
// folder and registers itself with a static ToolCommand; main() dispatches on
// the first argument. Every command answers --help and exits 0 on success, 1
// with the error text on standard error when its work fails, and 2 for a
// command line it cannot take. Every message begins "lantern-tool: ".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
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

// A command line taken apart: the options given (each with its value, empty
// for one that takes none) and the operands in order. "--" ends the options:
// every later argument is an operand, also one that begins with "-"; "-"
// alone is always an operand (standard input or output).
struct CommandLine {
  std::map<std::string, std::string> options;
  Arguments operands;
  bool Has(const std::string& option) const { return options.count(option) != 0; }
};

// Takes the arguments apart; `valued` are the options that take a value,
// `flags` those that take none. False with `error` for an option that is not
// one of them, one given twice, or one without its value.
bool ParseCommandLine(const Arguments& args, const std::vector<std::string>& valued,
                      const std::vector<std::string>& flags, CommandLine& line, std::string& error);

// A command's arguments asked for help ("--help" or "-h" before any "--").
bool WantsHelp(const Arguments& args);
// Prints "lantern-tool: TEXT" to standard error and returns 1.
int Fail(const std::string& text);
// A command line that cannot be taken: prints "lantern-tool: TEXT" and where
// the help is, and returns 2.
int UsageError(const std::string& text);

// A count and its word, as read: "1 object", "2 objects", "0 objects".
std::string Count(std::int64_t count, std::string_view word);

// "cannot read 'SHOWN': why" for the file at `path`, which could not be read
// as a file of at most `limit` bytes.
std::string CannotRead(const std::string& shown, const std::string& path, std::int64_t limit);

// The path made absolute (the core takes absolute paths only).
std::string Absolute(const std::string& path);

}  // namespace lantern::tool
