// PatientSetup: what a patient record needs to know about the practice and
// this computer, filled by the program from its settings (and by tests by
// hand): the data root, the program folder, the practice password, this
// computer's name and host identity, the practice's name and type, the
// removable stores known to this computer, and the hooks that the practice
// data supplies (confirming the data root) or that tests replace (pauses,
// random numbers).
//
// Paths are absolute and folders end with "/". One setup serves every record
// of the program; records keep a reference to it. Used only from the
// user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lantern {

// A removable store (a mounted medium, or a folder named to act as one) as the
// patient record sees it. The store code decides the flags.
struct MobileStore {
  std::string root;       // the store's root folder, ending with "/"
  char letter = 'e';      // the one-letter name shown in texts
  bool inUse = false;     // belongs to the current record
  bool firstDisk = false; // identified as the patient's first disk
  bool writable = true;
  bool holdsRecord = false;
};

struct PatientSetup {
  std::string dataRoot;          // the practice's patient data, ending with "/"
  std::string programFolder;     // the Lantern home, ending with "/"
  std::string practicePassword;
  std::string computerName;      // NameLocationofThisComputerinLocalNetwork
  std::string hostIdentity;      // this machine, see ThisHostIdentity()
  std::string practiceName;      // DPName
  std::string practiceType;      // DPType
  // The last line of the message about a full store: where to get help.
  std::string supportContact = "For help, see 'Getting help' in the help pages.";
  std::vector<MobileStore> stores;

  // Confirms that the data root can be reached (the practice data may switch
  // to the local alternate folder); true when the patient files may be used.
  std::function<bool()> confirmDataRoot = [] { return true; };
  // Waits between tries of a locked marker.
  std::function<void(std::chrono::milliseconds)> pause;
  // Random numbers for page numbers and filler; 15 bits are taken from each.
  std::function<std::uint32_t()> random;

  // The local alternate data folder under the program folder.
  std::string LocalAlternateRoot() const { return programFolder + "altNData/"; }
};

// The program's record version: "2.0", raised for the rest of the run when a
// newer record has been read, so that it is written back unchanged.
const std::string& RecordVersion();
void SetRecordVersion(std::string version);

// This machine's identity for the marker: /etc/machine-id, else the host name.
std::string ThisHostIdentity();

}  // namespace lantern
