// FakeShell: records the programs and documents that the core starts, and
// answers with the error a test chose.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace lantern {

class FakeShell final : public Shell {
 public:
  struct Start {
    std::string program;
    std::vector<std::string> arguments;
  };

  StartError StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
    started.push_back({program, arguments});
    return answer;
  }
  StartError OpenDocument(const std::string& target) override {
    opened.push_back(target);
    return answer;
  }

  StartError answer = StartError::None;
  std::vector<Start> started;
  std::vector<std::string> opened;
};

}  // namespace lantern
