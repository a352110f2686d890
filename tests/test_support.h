// Test support: every core test that may reach the Ui or the Clock holds a
// TestEnvironment. It installs a FakeUi and a FakeClock for the test's
// lifetime; a message the test did not script fails the test, and so does a
// scripted question that never came.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_ui.h"

namespace lantern::testing {

class TestEnvironment {
 public:
  TestEnvironment() {
    ui.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    previousUi_ = SetUi(&ui);
    previousClock_ = SetClock(&clock);
  }
  ~TestEnvironment() {
    EXPECT_EQ(ui.Pending(), 0u) << "scripted questions never asked";
    SetUi(previousUi_);
    SetClock(previousClock_);
  }
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  FakeUi ui;
  FakeClock clock;

 private:
  Ui* previousUi_ = nullptr;
  Clock* previousClock_ = nullptr;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A whole file's bytes (empty when it cannot be read), and writing them.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace lantern::testing
