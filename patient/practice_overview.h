// PracticeOverview: the list of patients presently at the practice, shared by
// every computer of the practice through "povf.oxl" in the data root
// (scrambled under the practice password; layout in docs/formats.md).
//
// Every load takes the file's lock (platform/file_lock.h) with six tries; a
// writer keeps it from its load to its save, so that two computers never
// interleave their changes to the list. Saves are atomic. A load reads the
// file only when it changed since this computer last read or wrote it, and
// re-reads a listed patient's files only when the times written for them
// differ from the ones remembered. Records that the file no longer lists are
// dropped (another computer discharged them); entries whose files cannot be
// read are left out of the list but written back unchanged, so that no
// computer removes a patient it merely failed to read.
//
// Failures are told through TheUi() and give false. User-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patient/patient_record.h"
#include "platform/file_lock.h"

namespace lantern {

// One line of "povf.oxl": a patient folder and the times of its overview data
// ("povd.oxl") and background details ("ptbd.oxl") as last written.
struct OverviewEntry {
  std::string directory;
  std::int64_t povdTime = 0;
  std::int64_t ptbdTime = 0;
  bool operator==(const OverviewEntry&) const = default;
};

// The plain text of "povf.oxl": the "VERSION" field, then "PD", "Tpovd" and
// "Tptbd" for each entry in order.
std::string PracticeOverviewText(const std::vector<OverviewEntry>& entries, std::string_view version);
// The text of the file made for a new practice: the "VERSION" field alone.
std::string NewPracticeOverviewText();
// The entries of a "povf.oxl" text in order: each "PD" with the "Tpovd" and
// "Tptbd" that follow it (a missing or malformed time reads as 0). Pure; any
// text is accepted.
std::vector<OverviewEntry> ReadPracticeOverviewText(std::string_view text);

// The message when the list could not be saved after a change.
extern const char kNotifyFailed[];

// The modification time of a file in seconds since 1970; 0 when it is missing.
std::int64_t FileSeconds(const std::string& path);

class PracticeOverview {
 public:
  explicit PracticeOverview(PatientSetup& setup);
  ~PracticeOverview();
  PracticeOverview(const PracticeOverview&) = delete;
  PracticeOverview& operator=(const PracticeOverview&) = delete;

  struct Listed {
    std::unique_ptr<PatientRecord> record;
    OverviewEntry entry;  // the times remembered for its files
    // The files' modification times (nanoseconds) when this computer last
    // read or wrote them: NotifyChange tells only what changed since.
    std::int64_t povdWritten = 0;
    std::int64_t ptbdWritten = 0;
  };
  const std::vector<Listed>& Records() const { return list_; }

  // Reads "povf.oxl" and brings the list up to date. With `keepOpen` the
  // file's lock stays held for Save (or Release); with `force` the file is
  // read even when unchanged. False after a message.
  bool Load(bool keepOpen, bool force);
  // Writes the list over the file held open by Load(keepOpen) and frees it.
  bool Save();
  // Writes the list as the whole file (made when missing) under its lock,
  // without reading it first: for a new data root.
  bool Rewrite();
  // Frees the file held open without writing.
  void Release();
  bool HeldOpen() const { return lock_ != nullptr; }

  // Writes a new practice's "povf.oxl" (the "VERSION" field alone) when the
  // data root holds none. False after a message.
  bool CreateFile();

  // Adds a copy of the record (its files must be written) to the list; false
  // when it is listed already or the list cannot be saved. When the network
  // is lost on the way, the patient is listed, with its files, in the local
  // alternate folder that the work moved to.
  bool AddPatient(const PatientRecord& record);
  // Tells the other computers that the record's files were written: its new
  // times go into the file, and the listed copy takes the record's data.
  // A network lost on the way: as in AddPatient, the change is made in the
  // local alternate folder, the record's files written there again.
  bool NotifyChange(const PatientRecord& record);
  // Removes the record from the list (discharge); on the local list when the
  // network is lost while it is saved.
  bool RemovePatient(const PatientRecord& record);
  // False when a listed patient has the same names, date of birth and
  // duplicate number.
  bool IsNewPatient(const PatientRecord& record) const;
  // The listed record whose folder name is `key`, or nullptr.
  PatientRecord* FindPatient(std::string_view key);

  // Forgets the list and the remembered file (the practice list was reset).
  void Clear();
  // The entries of the list as they would be written.
  std::vector<OverviewEntry> Entries() const;

  // How long each of the six tries waits for the file's lock.
  std::chrono::milliseconds lockWait{2000};
  // How many patient files the last Load read (for tests and benchmarks).
  int filesReadByLastLoad = 0;

 private:
  struct Stamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  std::string Path() const;
  bool Lock();
  std::optional<Stamp> StampOf(const std::string& path) const;
  bool Merge(const std::vector<OverviewEntry>& entries);
  // When the data root is no longer `written`, where the caller wrote the
  // record's files (the network was lost meanwhile), writes them again from
  // `listed` into the data root in use. False after a message.
  bool FollowDataRoot(const std::string& written, PatientRecord& listed);
  Listed* Find(std::string_view directory);

  PatientSetup& setup_;
  std::vector<Listed> list_;
  // Entries of the file whose patient files could not be read: kept for the
  // next save.
  std::vector<OverviewEntry> unread_;
  std::optional<Stamp> remembered_;
  std::string rememberedPath_;
  std::unique_ptr<FileLock> lock_;
};

}  // namespace lantern
