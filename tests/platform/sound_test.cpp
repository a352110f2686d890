#include "platform/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace lantern {
namespace {

using Line = std::vector<std::string>;

// PATH set to a folder of our own for the test's length.
class PathFolder {
 public:
  PathFolder() : previous_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", folder.path().c_str(), 1);
  }
  ~PathFolder() { ::setenv("PATH", previous_.c_str(), 1); }
  void Install(const std::string& program) {
    testing::WriteFile(folder.File(program), "#!/bin/sh\n");
    ::chmod(folder.File(program).c_str(), 0755);
  }
  testing::TempFolder folder;

 private:
  std::string previous_;
};

TEST(SoundTest, TheProgramsAreTheConfiguredOnesElseTheFirstInstalled) {
  PathFolder path;
  ProgramSound sound;
  // Nothing installed: no line, and recording cannot start.
  EXPECT_TRUE(sound.RecorderLine("/h/sf.wav").empty());
  EXPECT_FALSE(sound.StartRecording("/h/sf.wav"));
  EXPECT_FALSE(sound.Play("/h/a b.wav"));
  path.Install("arecord");
  path.Install("aplay");
  EXPECT_EQ(sound.RecorderLine("/h/sf.wav"), (Line{"arecord", "-q", "-f", "cd", "-t", "wav", "/h/sf.wav"}));
  path.Install("pw-record");
  EXPECT_EQ(sound.RecorderLine("/h/sf.wav"), (Line{"pw-record", "/h/sf.wav"}));
  // The path stays one argument whatever it holds; configured words are split at blanks.
  EXPECT_EQ(sound.PlayerLine("/h/a b;rm x.wav"), (Line{"aplay", "-q", "/h/a b;rm x.wav"}));
  sound.Configure("  my-recorder --rate 8000 ", "play");
  EXPECT_EQ(sound.RecorderLine("/h/sf.wav"), (Line{"my-recorder", "--rate", "8000", "/h/sf.wav"}));
  EXPECT_EQ(sound.PlayerLine("/h/s.wav"), (Line{"play", "/h/s.wav"}));
}

TEST(SoundTest, APlayingSoundIsStoppedAndCollected) {
  ProgramSound sound;
  sound.Configure("", "sleep");
  ASSERT_TRUE(sound.Play("30"));  // "sleep 30" stands for a long sound
  sound.StopPlaying();            // returns once the program has ended
  sound.StopPlaying();            // nothing plays: nothing to do
  sound.Configure("", "no-such-player-here");
  EXPECT_FALSE(sound.Play("x.wav"));
}

}  // namespace
}  // namespace lantern
