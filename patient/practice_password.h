// The practice password: the check block "ckpw.ini" in the program folder
// (a fixed check text scrambled under the password), the practice logon that
// sets the password up at first use and checks it afterwards, and the change
// of the password, which scrambles every file of the practice again.
//
// The password lives only in PatientSetup::practicePassword, in memory, for
// the session: it is never written to the settings or to any plain file. At
// first use a password is taken only when it decodes the practice overview
// that the data root already holds, so that a mistyped password cannot lock
// the practice out of its own data.
//
// Failures are told through TheUi() with the system's texts and give false.
#pragma once

#include <string>

#include "patient/patient_setup.h"

namespace lantern {

class PracticeOverview;

// The refusal of a wrong practice password.
extern const char kPasswordIncorrect[];

// The built-in check text, 221 characters, the same in every installation.
const std::string& PasswordCheckText();

// Writes "ckpw.ini" in `folder` (ending with "/"): the check text scrambled
// under `password`.
bool WriteCheckBlock(const std::string& password, const std::string& folder);

enum class PasswordCheck { Right, Wrong, Missing };
// Whether "ckpw.ini" in `folder` unscrambles to the check text under `password`.
PasswordCheck CheckPassword(const std::string& password, const std::string& folder);

// Whether the practice overview "povf.oxl" in `dataRoot` decodes under
// `password`, without a message.
bool DecodesOverview(const std::string& password, const std::string& dataRoot);

// The practice logon's password steps. At first use (no "ckpw.ini" in the
// program folder) the password is asked twice and set up: the practice
// overview is made when the data root has none, then the check block is
// written. Otherwise `typed` (the password typed in the start box) is checked.
// True with setup.practicePassword set.
bool PracticeLogon(PatientSetup& setup, const std::string& typed);

// Whether `folder` lies on this computer's own disks (not a network mount).
bool FolderOnThisComputer(const std::string& folder);

// Changes the practice password. `networkRoot` is the network data location;
// with `dataOnThisComputer` every file of the practice is scrambled again
// under the new password (all patients taken, "ptdt" renamed to "ptdt2"
// while the files are rewritten); otherwise only this computer takes the new
// password, which must already decode the network's practice overview.
bool ChangePassword(PatientSetup& setup, PracticeOverview& overview, const std::string& networkRoot, bool localMode,
                    bool dataOnThisComputer);

}  // namespace lantern
