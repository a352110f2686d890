// FakeSound: a sound device for tests. A recording writes the bytes a test
// chose into the file (or nothing), and every call is recorded.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace lantern {

class FakeSound final : public SoundDevice {
 public:
  bool StartRecording(const std::string& path) override {
    calls.push_back("record " + path);
    if (!haveRecorder) return false;
    recordingPath = path;
    return true;
  }
  void StopRecording() override {
    calls.push_back("stop recording");
    if (!recordingPath.empty() && !recorded.empty()) std::ofstream(recordingPath, std::ios::binary) << recorded;
    recordingPath.clear();
  }
  bool Play(const std::string& path) override {
    calls.push_back("play " + path);
    return havePlayer;
  }
  void StopPlaying() override { calls.push_back("stop playing"); }

  bool haveRecorder = true;
  bool havePlayer = true;
  std::string recorded = "RIFF....WAVEfmt sound";  // what a recording leaves in its file
  std::string recordingPath;
  std::vector<std::string> calls;
};

}  // namespace lantern
