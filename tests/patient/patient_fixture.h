// A practice on a temporary folder for the patient tests: a data root, a
// program folder, a removable store, a set-up with a deterministic random
// source and pauses that only count, and a record of Ann Lee.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "crypto/scrambler.h"
#include "patient/patient_record.h"
#include "test_support.h"

namespace lantern::testing {

class PatientFixture : public ::testing::Test {
 public:
  PatientFixture() {
    SetRecordVersion("2.0");
    std::filesystem::create_directories(folder.path() / "data");
    std::filesystem::create_directories(folder.path() / "home");
    setup.dataRoot = folder.File("data") + "/";
    setup.programFolder = folder.File("home") + "/";
    setup.practicePassword = "practice-secret";
    setup.computerName = "Reception";
    setup.hostIdentity = "host-a";
    setup.practiceName = "Hill Street Clinic";
    setup.practiceType = "General Practice";
    setup.pause = [this](std::chrono::milliseconds) { ++pauses; };
    setup.random = [this] { return next = next * 1103515245u + 12345u, next >> 8; };
    record.background.lastName = "Lee";
    record.background.firstName = "Ann";
    record.background.dateOfBirth = "197509060000";
  }
  ~PatientFixture() override { SetRecordVersion("2.0"); }

  // A removable store folder with its "Tessar disk1" folder.
  MobileStore& AddStore(char letter, bool firstDisk = true) {
    MobileStore store;
    store.root = folder.File(std::string("store-") + letter) + "/";
    std::filesystem::create_directories(store.root + "Tessar disk1");
    store.letter = letter;
    store.inUse = store.firstDisk = firstDisk;
    setup.stores.push_back(store);
    return setup.stores.back();
  }

  // A file decoded with a password; no value when it cannot be.
  static std::optional<std::string> Decoded(const std::string& path, const std::string& password) {
    Scrambler& scrambler = PatientScrambler();
    if (!scrambler.LoadFile(path) || !scrambler.Decode(password)) return std::nullopt;
    return std::string(scrambler.Text());
  }
  static bool Encoded(const std::string& path, const std::string& text, const std::string& password) {
    Scrambler& scrambler = PatientScrambler();
    scrambler.Clear();
    return scrambler.AppendText(text) && scrambler.Encode(password) && scrambler.SaveFile(path) == Scrambler::kWritten;
  }
  std::string Folder() const { return setup.dataRoot + "ptdt/Lee#Ann#06-09-1975/"; }

  TestEnvironment env;
  TempFolder folder;
  PatientSetup setup;
  PatientRecord record{setup};
  int pauses = 0;
  std::uint32_t next = 7;
};

}  // namespace lantern::testing
