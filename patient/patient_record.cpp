// The record's paths, background details, history and overview data.
#include "patient/patient_record.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "crypto/scrambler.h"
#include "document/time_stamp.h"
#include "patient/patient_names.h"
#include "patient/store_files.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// Through Files, so that a count of the calls that reach the file system
// sees the probes too.
bool Exists(const std::string& path) { return TheFiles().Size(path).has_value(); }

// SaveHistory puts this field in front of the history text. It is built at each save, so a version
// set with SetRecordVersion shows from the next save on.
std::string VersionField() { return FreeMarkerText(RecordVersion()); }

}  // namespace

// The program shares this one object, so its content lasts only until the next patient file is
// read or written. Clear it or load a file before use, and copy the text out before calling
// anything else that uses it.
Scrambler& PatientScrambler() {
  static auto scrambler = std::make_unique<Scrambler>();
  return *scrambler;
}

// Keeps a reference, so the setup must outlive the record. Store flags changed through one record
// are seen by every other record on the same setup.
PatientRecord::PatientRecord(PatientSetup& setup) : setup_(setup) {}
PatientRecord::~PatientRecord() = default;

// Worked out anew on each call from the current names, date of birth and duplicate number, so
// changing any of these moves every path of the record. With details that make no folder name,
// each call shows the message again.
std::string PatientRecord::DirectoryName() const {
  std::string name = PatientDirectory(background.lastName, background.firstName, background.dateOfBirth, duplicate);
  if (name.empty()) {
    ShowUnknownFolderName(background.lastName + "#" + background.firstName + "#" + background.dateOfBirth);
  }
  return name;
}

std::string PatientRecord::PatientPath(std::string_view name) const {
  const std::string folder = DirectoryName();
  // Without this check every record lacking a valid name would share paths directly under "ptdt/".
  // Callers test for the empty path before they touch a file.
  if (folder.empty()) return {};
  return setup_.dataRoot + "ptdt/" + folder + "/" + std::string(name);
}

std::string PatientRecord::StorePath(const MobileStore& store, std::string_view name, bool firstDisk) {
  std::string path = store.root + (firstDisk ? "Tessar disk1/" : "Tessar diskx/") + std::string(name);
  // "phx" becomes "phx.oxl", while "EmergencyDetails.oxl" stays as given. The empty name is left
  // alone so that it still gives the folder.
  if (!name.empty() && name.find('.') == std::string_view::npos) path += ".oxl";
  return path;
}

// An empty password would leave the text as it is: patient files are never
// written in the clear, nor read as if they were.
bool PatientRecord::WriteScrambled(const std::string& path, std::string_view text, const std::string& password) {
  if (password.empty()) return false;
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  // The order matters: SaveFile is reached only after Encode has succeeded, so text that could not
  // be scrambled never gets to the disk.
  return scrambler.AppendText(text) && scrambler.Encode(password) && scrambler.SaveFile(path) == Scrambler::kWritten;
}

// No value has two meanings, told apart by `decodeFailed`: false when the file could not be
// loaded, true when it was loaded but the password was empty or did not decode it. LoadHistory
// offers another try in the first case and blocks saving in the second when reading a store.
std::optional<std::string> PatientRecord::ReadScrambled(const std::string& path, const std::string& password,
                                                        bool* decodeFailed) {
  Scrambler& scrambler = PatientScrambler();
  if (decodeFailed != nullptr) *decodeFailed = false;
  if (!scrambler.LoadFile(path)) return std::nullopt;
  if (password.empty() || !scrambler.Decode(password)) {
    if (decodeFailed != nullptr) *decodeFailed = true;
    return std::nullopt;
  }
  // Copied out because the next use of the shared scrambler replaces its text.
  return std::string(scrambler.Text());
}

// The checks run from the top down and stop at the first failure, so with the data root missing
// nothing is created in its place.
bool PatientRecord::EnsurePatientFolder() {
  std::error_code error;
  const std::string folder = PatientPath();
  return !folder.empty() && std::filesystem::is_directory(setup_.dataRoot, error) &&
         EnsureFolder(setup_.dataRoot + "ptdt/") && EnsureFolder(folder);
}

// ---------------------------------------------------------------- background

bool PatientRecord::SaveBackground(const std::string& password, const std::string& givenPath, bool mustExist,
                                   bool forMobile) {
  // A given path is used as it is. An empty one means the practice copy in the patient folder,
  // except with `forMobile`, where there is no default and the call gives false.
  std::string path = givenPath;
  if (path.empty() && !forMobile) {
    if (!ConfirmDataRoot()) return false;
    path = PatientPath("ptbd.oxl");
    if (path.empty()) return false;
  }
  if (path.empty()) return false;
  // The length is checked before anything is written, and text that is too long is refused rather
  // than cut. With 12 characters over the limit the message says 12 and the old file stays.
  const std::string fields = BackgroundFields(background);
  if (fields.size() > kBackgroundLength) {
    ShowMessage("The background details are " + std::to_string(fields.size() - kBackgroundLength) +
                " characters too long to be stored and have not been saved.\n\nPlease shorten them by that much.");
    return false;
  }
  // Never in the clear; and the patient folder is made for a new patient.
  if (password.empty() || (givenPath.empty() && !forMobile && !EnsurePatientFolder())) {
    ShowMessage("Unable to open patient background data file");
    return false;
  }
  // Looks again after every OK, so the user can change the disk as often as needed; only the file
  // appearing or another answer ends the loop. This stops an update from landing on a store that
  // holds no such record.
  while (mustExist && !Exists(path)) {
    if (ShowMessage("'" + path +
                        "' doesn't appear to be present, therefore not a Disk1 \n\nPlease replace the disk/Mobile "
                        "store with the Tessar Disk 1",
                    "", Buttons::OkCancel) != Answer::Ok) {
      return false;
    }
  }
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  if (!scrambler.AppendText(BackgroundText(background)) || !scrambler.Encode(password)) return false;
  // The encoded text is the same either way; only the writer differs. A refused path gets its own
  // message below, and any other result but kWritten is reported as a likely full disk.
  const int written = forMobile ? SaveToStore(scrambler, path) : scrambler.SaveFile(path);
  if (written == Scrambler::kPathRefused) {
    ShowMessage("Unable to open patient background data file");
    return false;
  }
  if (written != Scrambler::kWritten) {
    ShowMessage("Unable to save data to background data file ... likely disk full");
    return false;
  }
  return true;
}

// Saves the practice copy first and then each chosen store under the patient's password. A failure
// is remembered in `allSaved` but does not stop the rest, so one bad store cannot keep the others
// from being updated.
bool PatientRecord::SaveBackgroundEverywhere(bool firstTime) {
  bool allSaved = SaveBackground(setup_.practicePassword, "", false, false);
  int count = 0;
  for (MobileStore& store : setup_.stores) {
    if (patientPassword.empty()) break;  // no store is used without the patient's password
    // The first time, a store must be writable and not yet hold a record, so an existing one is
    // not written over. Later, only first disks already in use are updated.
    const bool chosen = firstTime ? (store.writable && !store.holdsRecord) : (store.inUse && store.firstDisk);
    if (!chosen) continue;
    const std::string path = StorePath(store, "ptbd");
    bool skipped = false;
    while (!firstTime && !Exists(path)) {
      if (ShowMessage("Unable to find DISK1 at  '" + store.root + "', please replace disk '" + store.root + "'", "",
                      Buttons::OkCancel) != Answer::Ok) {
        // Giving up on a store does not clear `allSaved`; it shows only in `count`, which is not
        // raised for it.
        skipped = true;
        break;
      }
    }
    if (skipped) continue;
    // Only a first save makes the folder. Later saves pass `mustExist`, so they expect the file to
    // be there already.
    if (firstTime) EnsureFolder(store.root + "Tessar disk1/");
    if (!SaveBackground(patientPassword, path, !firstTime, true)) {
      ShowMessage("Failed to save background details to '" + store.root +
                  "'.\n\n Continuing save to all other locations. \n\n If subsequently you wish to save a Tessar to "
                  "that location, you should logon to patient record and then use the 'Copy to Fresh Mobile Store' "
                  "function");
      allSaved = false;
      continue;
    }
    if (!SaveEmergencyDetails(store)) allSaved = false;
    // Marks the store as taken, so a further first-time save passes it over.
    store.holdsRecord = true;
    ++count;
  }
  // The first save sets the number of stores to expect, and later saves compare with it. If 2 were
  // written then and 1 is skipped now, 1 differs from 2 and the advice is shown.
  if (firstTime) {
    storeCount_ = count;
  } else if (count != storeCount_) {
    ShowMessage("Suggest that MOBILE STORES / DISKS you are not using should be removed from drives", "", Buttons::Ok,
                Icon::Information);
  }
  return allSaved;
}

// The path "x" stands for the first store in the list marked as a first disk, and an empty path
// with `fromFolder` for the patient folder, which needs the names in `background` to be set
// beforehand. `background` is replaced only after the text has been decoded, so a failed load
// leaves it unchanged. A file that cannot be loaded gives false without a message; only a failed
// decoding is told.
bool PatientRecord::LoadBackground(const std::string& password, const std::string& givenPath, bool fromFolder) {
  std::string path = givenPath;
  if (path == "x") {
    path.clear();
    for (const MobileStore& store : setup_.stores) {
      if (store.firstDisk) {
        path = StorePath(store, "ptbd");
        break;
      }
    }
    if (path.empty()) return false;
  } else if (path.empty() && fromFolder) {
    if (!ConfirmDataRoot()) return false;
    path = PatientPath("ptbd.oxl");
  }
  if (path.empty()) return false;
  bool decodeFailed = false;
  std::optional<std::string> text = ReadScrambled(path, password, &decodeFailed);
  if (!text) {
    if (decodeFailed) ShowMessage("Background Details at " + path + " unable to be Decrypted");
    return false;
  }
  background = ReadBackgroundText(*text);
  return true;
}

// Counts how many of these 12 fields are filled, as a measure for comparing copies. Name and date
// of birth are left out because they identify the patient. The medical record number comes from
// `overview`, which LoadBackground does not fill, so it makes no difference between the copies
// ChooseBestBackground compares.
int PatientRecord::CompletenessCount() const {
  const std::string* counted[] = {&background.address,        &background.bestPhoneNo, &background.emergencyDetails,
                                  &background.language,       &background.localDoctor, &background.medicalFund,
                                  &background.medicareNumber, &overview.medicalRecordNumber,
                                  &background.religion,       &background.sex,         &background.title,
                                  &background.nextOfKin};
  int count = 0;
  for (const std::string* field : counted) count += field->empty() ? 0 : 1;
  return count;
}

namespace {

// A copy of the background details competing to be loaded.
struct Candidate {
  std::string path, password, stamp = "000000000000";
  // Below any real count, so that even a copy with 0 entries filled counts as found.
  int count = -1;
  bool Found() const { return count >= 0; }
};

// Gives the time of the last write as a stamp, or twelve zeros when it cannot be read. The
// conversion to the system clock is needed because the file clock may count from a different
// starting point.
std::string FileStamp(const std::string& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return "000000000000";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  return TimeStamp::FromTime(seconds.count());
}

}  // namespace

// Lets the copies compete on two scales, latest file time and most fields filled, and then loads
// the winner into this record. Without `checkAll`, stores compete only for newest, while the
// practice copy competes on both. Until the final load `background` is untouched, but with
// `checkAll` the store flags in the setup may already have changed.
bool PatientRecord::ChooseBestBackground(bool checkAll) {
  Candidate newest, mostComplete;
  auto compete = [&](const std::string& path, const std::string& password, int count, bool forCompleteness) {
    const std::string stamp = FileStamp(path);
    // Stamps have a fixed width and are compared as text. The Found test lets in a first copy
    // whose time could not be read, since its zeros are not greater than the starting zeros. Equal
    // stamps keep the earlier copy.
    if (stamp > newest.stamp || !newest.Found()) newest = Candidate{path, password, stamp, count};
    if (forCompleteness && count > mostComplete.count) mostComplete = Candidate{path, password, stamp, count};
  };
  auto sameName = [this](const PatientRecord& copy) {
    return copy.background.firstName == background.firstName && copy.background.lastName == background.lastName &&
           copy.background.dateOfBirth == background.dateOfBirth;
  };
  if (!patientPassword.empty()) {
    for (MobileStore& store : setup_.stores) {
      if (!checkAll && !store.inUse) continue;
      const std::string path = StorePath(store, "ptbd");
      if (!Exists(path)) continue;
      // The trial load goes into a separate record because LoadBackground replaces the details,
      // and this record's own are still needed for the comparison in sameName.
      PatientRecord copy(setup_);
      copy.background = background;
      const bool loaded = copy.LoadBackground(patientPassword, path, false);
      if (checkAll) {
        if (!loaded) continue;
        if (!sameName(copy)) {
          ShowMessage("Even though the patient record is decrypted at '" + store.root +
                      "' with the given password, \n the patient Name/DOB is not the same");
          continue;
        }
        // `store` refers to the entry in the shared setup, so these flags last beyond this call
        // and later loads and saves will use the store.
        store.inUse = store.firstDisk = store.writable = store.holdsRecord = true;
      }
      compete(path, patientPassword, loaded ? copy.CompletenessCount() : 0, checkAll);
    }
  }
  {
    PatientRecord copy(setup_);
    copy.background = background;
    const std::string path = ConfirmDataRoot() ? PatientPath("ptbd.oxl") : std::string();
    if (!path.empty() && Exists(path) && copy.LoadBackground(setup_.practicePassword, path, false)) {
      compete(path, setup_.practicePassword, copy.CompletenessCount(), true);
    }
  }
  if (!newest.Found()) return false;
  // The newest copy wins unless the user chooses otherwise. The question comes only when the
  // fullest copy is another file with a different count: 7 entries in the newest against 10
  // elsewhere asks, 9 against 9 does not.
  const Candidate* chosen = &newest;
  if (mostComplete.Found() && mostComplete.path != newest.path && mostComplete.count != newest.count &&
      ShowMessage("The latest details are located at '" + newest.path + "' \n but the most detailed are at '" +
                      mostComplete.path + "'  ( '" + std::to_string(mostComplete.count) + "' entries compared '" +
                      std::to_string(newest.count) + "' )... \n\n??? ASSUME '" + mostComplete.path +
                      "' is correct ???",
                  "", Buttons::YesNo) == Answer::Yes) {
    chosen = &mostComplete;
  }
  // The candidates keep only path and password, so the chosen file is read again here, this time
  // into this record.
  return LoadBackground(chosen->password, chosen->path, false);
}

// ------------------------------------------------------------------- history

void PatientRecord::KeepAside(const std::string& path) {
  // Moving the unreadable file away frees its path, so a later save cannot destroy it. If the move
  // fails the file is still in place, and historyBlocked_ makes SaveHistory refuse until a later
  // LoadHistory resets it.
  const std::string kept = RenameAside(path, ".unreadable-" + TimeStamp::Now());
  if (kept.empty()) {
    ShowMessage("The patient history at '" + path +
                "' could not be read and could not be kept aside; it will not be saved over until it is moved.");
    historyBlocked_ = true;
    return;
  }
  ShowMessage("The patient history at '" + path + "' could not be read. It has been kept as '" + kept +
              "' and the history will be saved afresh beside it.");
}

// Reads the practice copy, the alternate copy if asked for, and each first disk into the same
// `history`, and merges problems and treatments once at the end. A practice copy that is missing
// or kept aside does not stop the load, so true does not mean that every copy was read.
bool PatientRecord::LoadHistory(bool mergeAlternate) {
  history.Clear();
  // Without the practice password no copy could be read, and none may be
  // kept aside as unreadable.
  historyBlocked_ = setup_.practicePassword.empty();
  if (historyBlocked_ || !ConfirmDataRoot()) return false;
  const std::string path = PatientPath("phx.oxl");
  if (path.empty()) return false;
  if (!Exists(path)) {
    ShowMessage("No Past History available from network on this patient", "", Buttons::Ok, Icon::Information);
  } else {
    bool decodeFailed = false;
    std::optional<std::string> text = ReadScrambled(path, setup_.practicePassword, &decodeFailed);
    // The file was there a moment ago, so a failed load is handled like a failed decoding and the
    // file is moved aside.
    if (!text) {
      ShowMessage("unexpected error 1457 unable to read history from C: due to decryption problem");
      KeepAside(path);
    } else if (!ReadHistoryText(*text, history)) {
      KeepAside(path);
    }
  }

  // Stricter than for the practice copy: if the alternate copy cannot be loaded, decoded or
  // parsed, the load ends with false before any store is read, and the file is left where it is.
  if (mergeAlternate) {
    const std::string local = setup_.LocalAlternateRoot() + "ptdt/" + DirectoryName() + "/phx.oxl";
    bool decodeFailed = false;
    std::optional<std::string> text = ReadScrambled(local, setup_.practicePassword, &decodeFailed);
    if (!text && !decodeFailed) {
      ShowMessage("unexpected inability to load local history to re-integrate error 20407");
      return false;
    }
    if (!text || !ReadHistoryText(*text, history)) {
      ShowMessage("error 204436");
      return false;
    }
  }

  for (const MobileStore& store : setup_.stores) {
    if (!store.firstDisk || patientPassword.empty()) continue;
    if (!WaitForFirstDisk(store)) continue;
    const std::string storePath = StorePath(store, "phx");
    // Repeats only while the file cannot be loaded and the user says Yes; any other answer goes on
    // to the next store. A wrong password ends the whole load and blocks saving, because the copy
    // on the store may hold entries this record lacks.
    for (;;) {
      bool decodeFailed = false;
      std::optional<std::string> text = ReadScrambled(storePath, patientPassword, &decodeFailed);
      if (decodeFailed) {
        ShowMessage("Incorrect Password to Decrypt Notes at '" + storePath + "'");
        historyBlocked_ = true;
        return false;
      }
      if (text) {
        if (!ReadHistoryText(*text, history)) KeepAside(storePath);
        break;
      }
      if (ShowMessage("Unable to access patient history file on '" + store.root + "' ... ? \n\nTRY AGAIN??", "",
                      Buttons::YesNo) != Answer::Yes) {
        break;
      }
    }
  }

  // Both merges get the same time, so they cannot differ if the minute changes between them.
  const std::string now = TimeStamp::Now();
  MergeHistoryItems(history.problems, now);
  MergeHistoryItems(history.treatments, now);
  return true;
}

// Takes the presence of the background file as the sign of a first disk. Returns at once when it
// is there, and otherwise asks until it appears or the user gives up.
bool PatientRecord::WaitForFirstDisk(const MobileStore& store) {
  while (!Exists(StorePath(store, "ptbd"))) {
    if (ShowMessage("Disk '" + store.root +
                        "' doesn't appear to be a Disk1 or No Disk in Drive\n\nPlease replace the disk/Mobile store "
                        "with the Disk 1",
                    "", Buttons::OkCancel) != Answer::Ok) {
      return false;
    }
  }
  return true;
}

// Saves one and the same text to the practice folder and to every store in use. A failure in one
// place makes the result false but does not keep the others from being tried. With no patient
// password the stores are left out and the practice result alone counts.
bool PatientRecord::SaveHistory() {
  if (historyBlocked_) {
    // A copy that could not be read is still where the save would write.
    ShowMessage("The patient history was not read completely, so it is not saved, to keep the copy that could not "
                "be read.");
    return false;
  }
  const std::string text = VersionField() + HistoryText(history);
  bool saved = true;
  const std::string path = ConfirmDataRoot() ? PatientPath("phx.oxl") : std::string();
  if (path.empty() || !EnsurePatientFolder() || !WriteScrambled(path, text, setup_.practicePassword)) {
    ShowMessage("unable to save patient history to " + path + "  \n\n I.E. NOT SAVED TO LOCAL NETWORK");
    saved = false;
  }
  if (patientPassword.empty()) return saved;
  for (const MobileStore& store : setup_.stores) {
    // Being in use is enough here, without asking for the first-disk flag as LoadHistory does;
    // SaveHistoryToStore waits for the first disk itself.
    if (!store.inUse) continue;
    if (!SaveHistoryToStore(store, text)) saved = false;
  }
  return saved;
}

bool PatientRecord::SaveHistoryToStore(const MobileStore& store, std::string_view text) {
  if (!WaitForFirstDisk(store)) return false;
  const std::string path = StorePath(store, "phx");
  Scrambler& scrambler = PatientScrambler();
  for (;;) {
    // Each try fills and encodes the shared scrambler afresh, so it does not depend on what an
    // earlier try left in it.
    scrambler.Clear();
    if (!scrambler.AppendText(text) || !scrambler.Encode(patientPassword)) return false;
    const int written = SaveToStore(scrambler, path);
    if (written == Scrambler::kWritten) return true;
    // A full store is not retried, as the same text would not fit any better. Other failures may
    // be tried again for as long as the user answers OK.
    if (written == kStoreFull) {
      ShowMessage("IMPORTANT MESSAGE: \n\n  Space on drive/store   '" + store.root +
                  "'   has run out likely due to non Tessar files on that store.. and history of the patient has not "
                  "been saved. \n\n Data is potentially corrupted. \n\nPlease delete the directory 'Tessar disk1' "
                  "from the disk and resave the Tessar from scratch to it.\n" +
                  setup_.supportContact);
      return false;
    }
    if (ShowMessage("Unable to save patient history to " + path + " ... try again ??", "", Buttons::OkCancel) !=
        Answer::Ok) {
      return false;
    }
  }
}

// ------------------------------------------------------------------ overview

bool PatientRecord::SaveOverview() {
  // The path is empty when the data root is not confirmed or the folder name cannot be made.
  // Either way the tests after it are skipped, and the one message covers every kind of failure.
  const std::string path = ConfirmDataRoot() ? PatientPath("povd.oxl") : std::string();
  if (path.empty() || !EnsurePatientFolder() ||
      !WriteScrambled(path, OverviewText(overview), setup_.practicePassword)) {
    ShowMessage("Trouble creating patient overview data  error 577f");
    return false;
  }
  return true;
}

bool PatientRecord::LoadOverview() {
  if (!ConfirmDataRoot()) return false;
  const std::string path = PatientPath("povd.oxl");
  if (path.empty()) return false;
  bool decodeFailed = false;
  std::optional<std::string> text = ReadScrambled(path, setup_.practicePassword, &decodeFailed);
  if (!text) {
    // A file that fails to decode is an error. One that cannot be loaded is told as information
    // only, because ArchiveOverview renames the file away and its absence can be normal. In both
    // cases `overview` keeps its old content.
    if (decodeFailed) {
      ShowMessage("Overview details at " + path + " unable to be Decrypted");
    } else {
      ShowMessage("Unable to Read Patient's Practice Data (" + path +
                      ") for this attendance.\n\nPossibly they have been discharged.\n\n",
                  "", Buttons::Ok, Icon::Information);
    }
    return false;
  }
  overview = ReadOverviewText(*text);
  return true;
}

// Renames the overview to the first "OLDpovdN.oxl" that can be taken, counting from 1: with
// OLDpovd1 and OLDpovd2 present it becomes OLDpovd3. No archive is replaced, and the caller gets
// true when there is nothing left to rename.
bool PatientRecord::ArchiveOverview() {
  const std::string path = PatientPath("povd.oxl");
  if (path.empty()) return false;
  // Nothing to keep: the attendance had no overview data.
  if (!Exists(path)) return true;
  long failures = 0;
  for (int number = 1;; ++number) {
    const int error = RenameNoReplace(path, PatientPath("OLDpovd" + std::to_string(number) + ".oxl"));
    if (error == 0) return true;
    if (error == ENOENT) return true;  // another computer archived it meanwhile
    // A number already taken counts as a failure too, so the user is asked only at failures 1000,
    // 2000 and so on. After Yes the search goes on with the next number and does not start again
    // at 1.
    if (++failures % 1000 == 0 &&
        ShowMessage("trying to save the record of the patient's attendance in the ED but encountering difficulty ... "
                    "\n\n continue to try ??",
                    "", Buttons::YesNo) != Answer::Yes) {
      return false;
    }
  }
}

}  // namespace lantern
