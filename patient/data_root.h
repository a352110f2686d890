// DataRoot: which folder holds the practice's patient data at present — the
// network data location (any mounted folder) or, while the network is lost,
// the local alternate folder "altNData/" under the program folder — and the
// moves between them: SwitchToLocal when the network's "povf.oxl" cannot be
// found, Integrate when it is back. Integration never drops an edit made
// here: the newer of two copies wins and the other is kept beside it as a
// backup, pages that two places numbered alike are kept apart, and any error
// leaves the local alternate folder in place for the next try.
//
// DeleteDataFolder removes a tree of patient data only after a scan found
// nothing in it that it cannot identify; it never follows links.
//
// Failures are told through TheUi() with the system's texts and give false.
#pragma once

#include <optional>
#include <string>

#include "patient/patient_record.h"
#include "patient/practice_overview.h"

namespace lantern {

class DataRoot {
 public:
  // Works on setup.dataRoot; installs ConfirmDataRoot as the setup's hook.
  DataRoot(PatientSetup& setup, PracticeOverview& overview, std::string networkRoot);
  ~DataRoot();
  DataRoot(const DataRoot&) = delete;
  DataRoot& operator=(const DataRoot&) = delete;

  bool LocalMode() const { return localMode_; }
  const std::string& NetworkRoot() const { return networkRoot_; }

  // True in local mode or when the network's "povf.oxl" exists; otherwise
  // the work moves to the local alternate folder.
  bool ConfirmDataRoot();
  bool SwitchToLocal();
  // The practice page's network command: back to the network and Integrate
  // when its "povf.oxl" can be found again.
  bool Reconnect();
  // Copies the local alternate data back to the network (the data root must
  // be the network data location) and removes the local folder.
  bool Integrate();

  // What the practice logon finds left over from an earlier loss of the
  // network in the local alternate folder, and where the work goes on.
  enum class Leftovers { Network, Local, BackToStartBox };
  Leftovers CheckLeftovers();

  // Deletes the list of patients at the practice after asking: an empty
  // "povf.oxl" in the data root; the patient folders stay. Only on the
  // computer that holds the data (`dataOnThisComputer`).
  bool ResetPracticeList(bool dataOnThisComputer);

  // The record open at present, whose staged pages SwitchToLocal keeps.
  PatientRecord* current = nullptr;

 private:
  bool SamePage(const std::string& here, const std::string& therePath);
  bool SeparateClashingPages(PatientRecord& record, const std::string& localFolder, const std::string& name);
  bool IntegratePatient(const std::string& name, std::vector<OverviewEntry>& integrated);
  bool NewerCopy(PatientRecord& record, const std::string& name);
  bool MergeOverview(std::vector<OverviewEntry>& integrated);

  PatientSetup& setup_;
  PracticeOverview& overview_;
  std::string networkRoot_;
  bool localMode_ = false;
  bool switching_ = false;
};

// Deletes a folder tree of patient data: every ".oxl" file, every sub-folder
// of the same kind, the lock companions and the kept-aside unreadable
// copies. Nothing is deleted when the scan meets anything else (a link
// included), or a marker "mk.oxl" that says the record is in use (unless
// `skipMarker`), or one that does not decode under `password`. False after a
// message, also when the person gives up removing the folder.
// A network data location typed by the user, ending with "/" when it did
// not; no value after a message when it names the "ptdt" folder itself or,
// with `mustExist`, is not an existing folder.
std::optional<std::string> CheckNetworkLocation(std::string folder, bool mustExist);

bool DeleteDataFolder(const std::string& folder, const std::string& password, bool skipMarker);

}  // namespace lantern
