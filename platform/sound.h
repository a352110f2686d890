// SoundDevice: recording a sound into a file and playing a sound file, each
// through a program of the system.
//
// The programs are started with an argument list (SpawnProgram), never
// through a command interpreter: a path is always one argument of its own.
// Which programs run is a setting (a command line of words, the file's path
// added as the last argument); an empty setting picks the first installed of
// the usual ones (pw-record or arecord; pw-play, aplay or paplay). One sound
// plays at a time: playing another or stopping ends the one before.
//
// One device serves the whole program, from the user-interface thread only;
// tests install a fake (platform/fake/fake_sound.h).
#pragma once

#include <string>
#include <vector>

namespace lantern {

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Starts recording into `path`; false when no recorder can be started.
  virtual bool StartRecording(const std::string& path) = 0;
  // Ends the recording; the file is complete when it returns.
  virtual void StopRecording() = 0;
  // Starts playing `path` without waiting; false when no player can be started.
  virtual bool Play(const std::string& path) = 0;
  // Stops the sound that plays, if any.
  virtual void StopPlaying() = 0;
};

// The real device: the recorder and the player named by their command lines
// (empty: the first installed of the usual programs).
class ProgramSound final : public SoundDevice {
 public:
  ProgramSound() = default;
  ~ProgramSound() override;
  ProgramSound(const ProgramSound&) = delete;
  ProgramSound& operator=(const ProgramSound&) = delete;

  void Configure(const std::string& recorderCommand, const std::string& playerCommand);

  bool StartRecording(const std::string& path) override;
  void StopRecording() override;
  bool Play(const std::string& path) override;
  void StopPlaying() override;

  // The argument lists that would run for `path` (program first); empty when
  // none is configured or installed.
  std::vector<std::string> RecorderLine(const std::string& path) const;
  std::vector<std::string> PlayerLine(const std::string& path) const;

 private:
  std::vector<std::string> recorder_;  // configured words; empty: the usual programs
  std::vector<std::string> player_;
  int recording_ = 0;  // process ids, 0 when none
  int playing_ = 0;
};

// The program-wide device; the real one unless a test installed another.
SoundDevice& TheSound();
// Installs a device (nullptr restores the real one) and returns the previous one.
SoundDevice* SetSound(SoundDevice* device);
// The real one, to configure.
ProgramSound& RealSound();

}  // namespace lantern
