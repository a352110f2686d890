// lantern-tool: the command-line tool for Lantern's files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "platform/file_access.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

// Finds the command named by the first argument and runs it. Each ToolCommand object enters itself
// in the registry from its constructor during static initialization, so main only has to look the
// name up, print the usage text when help is asked for, or call the run function with the
// remaining arguments. The resulting status goes through Finish, which also tests standard output.
// The other functions are helpers for the commands: parsing options, wording errors, and forming
// counts and paths. Misuse of the command line gives status 2, a failure 1.
constexpr std::string_view kPrefix = "lantern-tool: ";

struct Entry {
  std::string summary;
  std::string usage;
  std::function<int(const Arguments&)> run;
};

std::map<std::string, Entry>& Registry() {
  // Built on first use, because command objects in other source files may be constructed before
  // any static of this file. The map's order also makes the command list alphabetical.
  static std::map<std::string, Entry> registry;
  return registry;
}

void PrintCommands(std::FILE* out) {
  std::fputs("usage: lantern-tool COMMAND [ARGUMENTS]\n       lantern-tool --version\n\ncommands:\n", out);
  for (const auto& [name, entry] : Registry()) {
    std::fprintf(out, "  %-10s %s\n", name.c_str(), entry.summary.c_str());
  }
  std::fputs("\n'lantern-tool COMMAND --help' shows the use of one command.\n", out);
}

// Standard output must have taken everything: a command whose output was
// lost has failed, whatever it did besides.
int Finish(int status) {
  std::cout.flush();
  // ferror catches a write that failed earlier, even when this last flush succeeds.
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
  // A command that failed has said so already.
  if (!failed || status != 0) return status;
  // Saved before anything is written to cerr, which could change errno. With 0 the message gives
  // no reason.
  const int error = errno;
  std::cerr << kPrefix << "cannot write to standard output" << (error != 0 ? std::string(": ") + std::strerror(error) : "")
            << "\n";
  return 1;
}

}  // namespace

ToolCommand::ToolCommand(std::string name, std::string summary, std::string usage,
                         std::function<int(const Arguments&)> run) {
  // A second command with the same name would replace the first.
  Registry()[std::move(name)] = {std::move(summary), std::move(usage), std::move(run)};
}

// With "--keys" in `valued`, "--keys k.txt list a" gives the option --keys with "k.txt" and the
// operands "list" and "a". After an error, `line` still holds what was parsed up to that point, so
// callers must not use it.
bool ParseCommandLine(const Arguments& args, const std::vector<std::string>& valued,
                      const std::vector<std::string>& flags, CommandLine& line, std::string& error) {
  auto among = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The "--" itself is dropped: when it stands at index 2, copying starts at index 3.
      line.operands.insert(line.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" is an operand because it names a standard stream; an empty argument is one too.
    if (arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    const bool takesValue = among(valued, arg);
    if (!takesValue && !among(flags, arg)) {
      error = "unknown option: " + arg;
      return false;
    }
    if (line.Has(arg)) {
      error = arg + " is given twice";
      return false;
    }
    if (takesValue && i + 1 == args.size()) {
      error = arg + " needs a value";
      return false;
    }
    // The value is taken as it stands, even when it begins with "-". The increment keeps the loop
    // from reading it again, and `arg` still refers to the option's name.
    line.options[arg] = takesValue ? args[++i] : "";
  }
  return true;
}

bool WantsHelp(const Arguments& args) {
  // Does not know which options take a value, so "--help" counts even in a value's place; a file
  // of that name has to follow "--".
  for (const auto& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int Fail(const std::string& text) {
  // Adds a line break only where the text lacks one. The returned status lets callers write
  // "return Fail(...)".
  std::cerr << kPrefix << text << (text.empty() || text.back() != '\n' ? "\n" : "");
  return 1;
}

int UsageError(const std::string& text) {
  std::cerr << kPrefix << text << "\n" << kPrefix << "see 'lantern-tool --help'\n";
  return 2;
}

std::string Count(std::int64_t count, std::string_view word) {
  std::string text = std::to_string(count) + " " + std::string(word);
  // Just 1 keeps the singular: 0 gives "0 folders".
  if (count != 1) text += "s";
  return text;
}

// `shown` is the name as the user typed it, `path` the one that is examined. `limit` must not be
// negative, since it is compared as an unsigned number.
std::string CannotRead(const std::string& shown, const std::string& path, std::int64_t limit) {
  std::string why = WhyUnreadable(path);
  if (why.empty()) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    why = !error && size > static_cast<std::uintmax_t>(limit)
              ? "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " it may have"
              : "it could not be read";
  }
  return "cannot read '" + shown + "': " + why;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // When no absolute path can be formed, the path is used as given.
  return error ? path : absolute.string();
}

}  // namespace lantern::tool

int main(int argc, char** argv) {
  using namespace lantern::tool;
  // A missing command is misuse, so the list goes to standard error with status 2; --help writes
  // the same list to standard output and succeeds.
  if (argc < 2) {
    PrintCommands(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    PrintCommands(stdout);
    return Finish(0);
  }
  if (first == "--version") {
    std::cout << "lantern-tool " << LANTERN_VERSION << "\n";
    return Finish(0);
  }
  auto found = Registry().find(first);
  if (found == Registry().end()) return UsageError("unknown command: " + first);
  Arguments args(argv + 2, argv + argc);
  // Handled before the command runs, so help needs no valid arguments and no key material.
  if (WantsHelp(args)) {
    std::cout << found->second.usage;
    return Finish(0);
  }
  return Finish(found->second.run(args));
}
