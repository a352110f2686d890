// PatientRecord: one patient's record in memory and its files.
//
// The practice copy lives in DataRoot + "ptdt/" + the patient's folder name
// (patient_names.h); the patient carries a second copy on removable stores,
// in "Tessar disk1/" (and "Tessar diskx/" for further disks). Every file is
// tagged text scrambled under the practice password, or the patient's own
// password on the stores (record_texts.h, history.h; layouts in
// docs/formats.md). Every write is atomic: a failed save leaves the old file.
//
// The marker "mk.oxl" says which computer uses the record. LogOn takes it and
// SignOff frees it, each holding the marker's lock (platform/file_lock.h) from
// its read to its write, so two computers never take one record at once.
//
// Every failure is told through TheUi() with the system's texts and gives
// false. A record is used only from the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patient/history.h"
#include "patient/patient_setup.h"
#include "patient/record_texts.h"

namespace lantern {

class Scrambler;

// What the add-information box hands over when it is closed with OK.
struct NewInformation {
  std::string typedText;            // typed text; empty: none
  std::vector<PatientPage> files;   // chosen files: sourcePath, subject, specialty, priority, description
};

class PatientRecord {
 public:
  explicit PatientRecord(PatientSetup& setup);
  ~PatientRecord();
  PatientRecord(const PatientRecord&) = delete;
  PatientRecord& operator=(const PatientRecord&) = delete;

  BackgroundDetails background;
  int duplicate = 0;
  std::string patientPassword;  // empty: no removable store in use
  OverviewData overview;
  History history;

  bool LoggedOn() const { return loggedOn_; }
  PatientSetup& Setup() { return setup_; }

  // The patient's folder name; empty after "Unknown error 1868 '%s'" when the
  // names or the date of birth cannot make one.
  std::string DirectoryName() const;
  // A path in the patient folder (the folder itself, with "/", for an empty
  // name), or empty when the folder name cannot be made.
  std::string PatientPath(std::string_view name = {}) const;
  // A path in this record's own temporary folder.
  std::string TempPath(std::string_view name = {}) const;
  // A path on a store: "Tessar disk1/NAME" (".oxl" added unless the name
  // holds a "." or is empty).
  static std::string StorePath(const MobileStore& store, std::string_view name, bool firstDisk = true);

  // Background details.
  bool SaveBackground(const std::string& password, const std::string& path, bool mustExist, bool forMobile);
  bool SaveBackgroundEverywhere(bool firstTime);
  bool LoadBackground(const std::string& password, const std::string& path, bool fromFolder);
  int CompletenessCount() const;
  // Loads the newest or the most complete copy of the background details
  // from the stores and the patient folder, asking when they differ; with
  // `checkAll`, every store is tried with the patient password and the ones
  // that hold this patient are marked as in use. False when none was loaded.
  bool ChooseBestBackground(bool checkAll);

  // History.
  bool LoadHistory(bool mergeAlternate);
  bool SaveHistory();

  // Overview data of the present attendance.
  bool SaveOverview();
  bool LoadOverview();
  bool ArchiveOverview();

  // The marker. `holder` receives the name of the computer that holds the
  // record when another one does.
  bool LogOn(bool mayCreate, bool interactive, std::string* holder = nullptr);
  bool SignOff();

  // Pages.
  std::int32_t NewPageNumber();  // 0 when every number is used
  bool AddInformation(const NewInformation& information);
  // The staged page files of this record in its temporary folder (numbers of
  // its own pages only).
  std::vector<std::string> StagedPageFiles() const;

  // Emergency details on a store.
  bool SaveEmergencyDetails(const MobileStore& store);

  // Closes the record: signs it off when logged on, empties its temporary
  // folder and forgets the patient password.
  void Close();

  // A patient file written and read under `password`: never in the clear, so
  // an empty password writes and reads nothing (`decodeFailed` says a file
  // that was there did not decode).
  static bool WriteScrambled(const std::string& path, std::string_view text, const std::string& password);
  static std::optional<std::string> ReadScrambled(const std::string& path, const std::string& password,
                                                  bool* decodeFailed);

 private:
  bool ConfirmDataRoot() { return setup_.confirmDataRoot(); }
  void KeepAside(const std::string& path);
  bool SaveHistoryToStore(const MobileStore& store, std::string_view text);
  bool WaitForFirstDisk(const MobileStore& store);
  // Makes the patient folder (and "ptdt") when missing; the data root must exist.
  bool EnsurePatientFolder();
  bool TakeMarker(const std::string& path);
  bool WriteFreeMarker(const std::string& path);
  bool StorePage(PatientPage& page, std::string content);
  std::uint32_t Random15();

  PatientSetup& setup_;
  bool loggedOn_ = false;
  // A history copy could not be read and is still in place: no save may
  // write over it.
  bool historyBlocked_ = false;
  int storeCount_ = 0;
};

// Scans the stores from letter "z" down to "a" for emergency details:
// "Tessar disk1/EmergencyDetails.oxl", then "xecd.oxl" in the root. The text
// followed by the store's letter, or empty when none is found.
std::string FindEmergencyDetails(const std::vector<MobileStore>& stores);

// The scrambler the patient files go through (one for the program).
Scrambler& PatientScrambler();

}  // namespace lantern
