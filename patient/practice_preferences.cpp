// The preferences box of the patient-record part.
#include "patient/practice_preferences.h"

#include "patient/data_root.h"
#include "patient/practice_password.h"
#include "platform/ui.h"

namespace lantern {

const std::string& PreferencesTitle() {
  static const std::string title = "PREFERENCES AND OPTIONS   (THAT ARE PASSWORD PROTECTED )";
  return title;
}

const std::vector<PreferencesField>& PreferencesFields() {
  using Kind = PreferencesField::Kind;
  // The positions carry the meaning: entry 0 belongs to americanDates and entry 3 to
  // openAllFileTypes, so a reordering must be made in PracticePreferences too. The first three
  // entries leave out the third value and so keep hidden at false.
  static const std::vector<PreferencesField> fields = {
      {Kind::Check, "American Style Dates  ( i.e. MM/DD/YYYY )"},
      {Kind::Edit, "Data Directory ( Network Location if Network Present )"},
      {Kind::Edit, "Name of this computer and where it is (for example 'Front desk, room 2')"},
      {Kind::Check, "Allow opening files of all types", true},
  };
  return fields;
}

bool UnlockPreferences(const PatientSetup& setup) {
  const std::optional<std::string> typed = TheUi().AskText("Type in the practice password.", "", true);
  if (!typed) return false;
  // An empty session password refuses every entry; without that test, an empty entry would match
  // before a logon has set the password.
  if (setup.practicePassword.empty() || *typed != setup.practicePassword) {
    ShowMessage(kPasswordIncorrect);
    return false;
  }
  return true;
}

bool AcceptPreferences(PracticePreferences& preferences) {
  // The checked form replaces the typed directory only on success, so a refused entry stays as
  // typed.
  const std::optional<std::string> folder = CheckNetworkLocation(preferences.dataDirectory, true);
  if (!folder) return false;
  preferences.dataDirectory = *folder;
  return true;
}

}  // namespace lantern
