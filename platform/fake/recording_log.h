// RecordingLog: keeps the log lines written while it exists, for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace lantern {

class RecordingLog final : public LogSink {
 public:
  RecordingLog() : previous_(SetLogSink(this)) {}
  ~RecordingLog() override { SetLogSink(previous_); }
  RecordingLog(const RecordingLog&) = delete;
  RecordingLog& operator=(const RecordingLog&) = delete;

  void Write(std::string_view line) override { lines.emplace_back(line); }

  std::vector<std::string> lines;

 private:
  LogSink* previous_ = nullptr;
};

}  // namespace lantern
