// The fixture of the lantern-tool tests: runs the built program through the
// shell in a temporary folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "test_support.h"

#ifdef LANTERN_TOOL

namespace lantern::testing {

class ToolTest : public ::testing::Test {
 protected:
  // command: the words in front of every run ("store ", or "" for none).
  explicit ToolTest(std::string command) : command_(std::move(command)) {}

  // Runs "lantern-tool COMMAND ARGUMENTS" in the folder; the exit status, with
  // standard output and error kept in `out` and `err`. `output` is where
  // standard output goes (a file of the folder, or a device such as /dev/full).
  int Run(const std::string& arguments, const std::string& output = "tool.out") {
    std::string line = "cd '" + folder.path().string() + "' && '" LANTERN_TOOL "' " + command_ + arguments + " >" +
                       output + " 2>tool.err";
    int status = std::system(line.c_str());
    out = output == "tool.out" ? ReadFile(folder.File("tool.out")) : "";
    err = ReadFile(folder.File("tool.err"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempFolder folder;
  std::string out;
  std::string err;

 private:
  std::string command_;
};

}  // namespace lantern::testing

#endif  // LANTERN_TOOL
