// lantern-tool: the command-line tool for Lantern's files.
#include <cstdio>
#include <iostream>
#include <map>

#include "tool_command.h"

namespace lantern::tool {
namespace {

struct Entry {
  std::string summary;
  std::string usage;
  std::function<int(const Arguments&)> run;
};

std::map<std::string, Entry>& Registry() {
  static std::map<std::string, Entry> registry;
  return registry;
}

void PrintCommands(std::FILE* out) {
  std::fputs("usage: lantern-tool COMMAND [ARGUMENTS]\n\ncommands:\n", out);
  for (const auto& [name, entry] : Registry()) {
    std::fprintf(out, "  %-10s %s\n", name.c_str(), entry.summary.c_str());
  }
  std::fputs("\n'lantern-tool COMMAND --help' shows the use of one command.\n", out);
}

}  // namespace

ToolCommand::ToolCommand(std::string name, std::string summary, std::string usage,
                         std::function<int(const Arguments&)> run) {
  Registry()[std::move(name)] = {std::move(summary), std::move(usage), std::move(run)};
}

bool WantsHelp(const Arguments& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int Fail(const std::string& text) {
  std::cerr << text << (text.empty() || text.back() != '\n' ? "\n" : "");
  return 1;
}

}  // namespace lantern::tool

int main(int argc, char** argv) {
  using namespace lantern::tool;
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    PrintCommands(argc < 2 ? stderr : stdout);
    return argc < 2 ? 1 : 0;
  }
  auto found = Registry().find(argv[1]);
  if (found == Registry().end()) {
    PrintCommands(stderr);
    return Fail(std::string("unknown command: ") + argv[1]);
  }
  Arguments args(argv + 2, argv + argc);
  if (WantsHelp(args) && args.size() == 1) {
    std::cout << found->second.usage;
    return 0;
  }
  return found->second.run(args);
}
