// The password-protected preferences box of the patient-record part as a form
// model: its title, its four fields (American dates, the data directory, this
// computer's name and location, and the hidden switch that allows opening
// files of all types), opening it with the practice password and checking
// what OK hands over. Storing the values in the settings is the caller's.
#pragma once

#include <string>
#include <vector>

#include "patient/patient_setup.h"

namespace lantern {

struct PracticePreferences {
  bool americanDates = false;      // AmericanDatesTF
  std::string dataDirectory;       // NDataLoc
  std::string computerName;        // NameLocationofThisComputerinLocalNetwork
  bool openAllFileTypes = false;   // hidden in the box
};

struct PreferencesField {
  enum class Kind { Check, Edit };
  Kind kind;
  std::string label;
  bool hidden = false;
};

const std::string& PreferencesTitle();
// The box's fields in the order of PracticePreferences.
const std::vector<PreferencesField>& PreferencesFields();

// Asks for the practice password before the box opens; true when it is the
// one in use (a wrong one gets the logon's refusal).
bool UnlockPreferences(const PatientSetup& setup);

// The box closed with OK: the data directory must be a usable network data
// location (it gets its trailing "/").
// False after a message; the box then stays open.
bool AcceptPreferences(PracticePreferences& preferences);

}  // namespace lantern
