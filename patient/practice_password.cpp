// The practice password: check block, logon and change.
#include "patient/practice_password.h"

#include <sys/statfs.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "crypto/scrambler.h"
#include "patient/patient_names.h"
#include "patient/patient_record.h"
#include "patient/practice_overview.h"
#include "platform/ui.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;


// Sets up, checks and changes the password that scrambles the practice's files. A logon proves a
// password by unscrambling the check block in the program folder to a fixed text, and only then
// puts it into the setup, from which the other code takes it. A change on the computer that holds
// the data locks the overview, signs on to the patients, scrambles their files again in a renamed
// folder, saves the overview and finally writes a new check block. Elsewhere a change affects this
// computer alone and must match the data already on the network. File work goes through one shared
// scrambler, so decoded text is copied out before its next use.
std::optional<std::string> Decoded(const std::string& path, const std::string& password) {
  Scrambler& scrambler = PatientScrambler();
  if (password.empty() || !scrambler.LoadFile(path) || !scrambler.Decode(password)) return std::nullopt;
  return std::string(scrambler.Text());
}

// Clears the shared scrambler first, because it may still hold the text of an earlier file. An
// empty password is refused, and a failure at any step gives false.
bool Encoded(const std::string& path, std::string_view text, const std::string& password) {
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  return !password.empty() && scrambler.AppendText(text) && scrambler.Encode(password) &&
         scrambler.SaveFile(path) == Scrambler::kWritten;
}

// A path that cannot be examined counts as not there, rather than raising an exception.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<std::string> AskPassword(const std::string& prompt) { return TheUi().AskText(prompt, "", true); }

// A new password as the change takes it: more than 3 characters, none that
// the tagged files would escape, typed the same twice. No value after a
// message or Cancel.
std::optional<std::string> AskNewPassword() {
  std::optional<std::string> first = AskPassword("Please Enter New Password");
  if (!first) return std::nullopt;
  // The length is counted in bytes: "abc" is refused and "abcd" is taken. "ab&cd" is refused for
  // its character, whatever its length.
  if (first->size() <= 3 || first->find_first_of("&<") != std::string::npos) {
    ShowMessage("Invalid Password (must be > 3 characters and include only 'normal' characters)");
    return std::nullopt;
  }
  std::optional<std::string> again = AskPassword("Please Repeat Entry of New Password");
  if (!again) return std::nullopt;
  if (*again != *first) {
    ShowMessage(
        "Password on repeat entry was not the same as initially.\n\nYou might be advised to reconsider your password !");
    return std::nullopt;
  }
  return first;
}

// The files that carry scrambled data under the practice password in a tree
// of patient folders. Names of 3 characters or fewer, the lock companions
// and temporary files (names beginning with ".") and copies kept aside as
// unreadable are not such files; links are not followed.
std::vector<std::string> ScrambledFiles(const std::string& folder) {
  // The whole list is gathered before any file is rewritten, so the files that saving creates
  // cannot turn up in the walk.
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Looks at the entry itself and not at what it points to, so a link is not a regular file here
    // and is passed over.
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (!fs::is_regular_file(status)) continue;
    if (name.size() <= 3 || name[0] == '.' || name.find(".unreadable-") != std::string::npos) continue;
    files.push_back(it->path().string());
  }
  return files;
}

}  // namespace

const char kPasswordIncorrect[] = "PASSWORD INCORRECT \n\n NB. Password is case sensitive";

// Letters, digits, punctuation, blanks and a tab: 221 characters.
constexpr char kCheckText[] =
    "Lantern practice check block.\tThis text proves the practice password: when the file unscrambles to it "
    "exactly, the password is right. 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklm, nopqrstuvwxyz; "
    "(end of the check).";
// The terminating zero is not counted. Check blocks already on disk hold this exact text, so
// altering it, even at the same length, would make the right password look wrong on every computer
// that has one.
static_assert(sizeof(kCheckText) - 1 == 221);

// Built at the first call, so it is ready even for code that runs while other static objects are
// being set up.
const std::string& PasswordCheckText() {
  static const std::string text = kCheckText;
  return text;
}

bool WriteCheckBlock(const std::string& password, const std::string& folder) {
  return Encoded(folder + "ckpw.ini", PasswordCheckText(), password);
}

// Only an absent file gives Missing. A file that is there but cannot be loaded or decoded gives
// Wrong, just as a different text does.
PasswordCheck CheckPassword(const std::string& password, const std::string& folder) {
  const std::string path = folder + "ckpw.ini";
  if (!Exists(path)) return PasswordCheck::Missing;
  const std::optional<std::string> text = Decoded(path, password);
  return text && *text == PasswordCheckText() ? PasswordCheck::Right : PasswordCheck::Wrong;
}

// Relies on the scrambler accepting the password and does not look at the text. It also gives
// false when the file cannot be loaded.
bool DecodesOverview(const std::string& password, const std::string& dataRoot) {
  return Decoded(dataRoot + "povf.oxl", password).has_value();
}

// If there is no check block yet, the typed password is set aside and a new one is asked for
// twice. Both ways then meet at the same check, and the setup takes the password only when that
// check succeeds.
bool PracticeLogon(PatientSetup& setup, const std::string& typed) {
  std::string password = typed;
  if (!Exists(setup.programFolder + "ckpw.ini")) {
    ShowMessage("No Password allocated... \n\nYou will now need to decide on and enter a password\nto protect the "
                "user's files");
    const std::optional<std::string> first = AskPassword("Type in a Password.");
    // After a Cancel at the first question the second is not asked, and the logon ends below with
    // the general message alone.
    const std::optional<std::string> again = first ? AskPassword("Please confirm Password") : std::nullopt;
    if (first && again && *first != *again) ShowMessage("Passwords unequal");
    else if (first && again && first->size() <= 3) ShowMessage("Passwords too short (min 4 chars)");
    if (!first || !again || *first != *again || first->size() <= 3) {
      ShowMessage(kPasswordIncorrect);
      return false;
    }
    password = *first;
    // A practice that has data already: the password must be the one it was
    // scrambled with.
    if (Exists(setup.dataRoot + "povf.oxl")) {
      // Without this test a mistyped password would get a check block of its own, and later logons
      // would accept it although it cannot open the practice's data.
      if (!DecodesOverview(password, setup.dataRoot)) {
        ShowMessage(kPasswordIncorrect);
        return false;
      }
    } else {
      // The overview file is made with a copy of the setup, so the real one does not receive a
      // password before it has been proved.
      PatientSetup trial = setup;
      trial.practicePassword = password;
      if (!PracticeOverview(trial).CreateFile()) return false;
    }
    // A failed write is found by the check below.
    WriteCheckBlock(password, setup.programFolder);
  } else if (typed.size() < 3) {
    ShowMessage("Must Type in Password of 3 or more characters.\n\nNB Case Sensitive");
    return false;
  }
  // A new check block is read back from disk here like an old one, so a failed write shows up as
  // Missing or Wrong.
  switch (CheckPassword(password, setup.programFolder)) {
    case PasswordCheck::Missing:
      ShowMessage("Unable to read all ini files");
      return false;
    case PasswordCheck::Wrong:
      ShowMessage(kPasswordIncorrect);
      return false;
    case PasswordCheck::Right:
      setup.practicePassword = password;
      return true;
  }
  // Reached only if the result were none of the three values; each of them returns above.
  return false;
}

bool FolderOnThisComputer(const std::string& folder) {
  struct statfs info {};
  // A folder that cannot be examined counts as not on this computer, which leads the caller to the
  // more limited kind of change.
  if (::statfs(folder.c_str(), &info) != 0) return false;
  // The type may be a signed number. The cast keeps values such as 0xFF534D42 from turning
  // negative and missing their case where it is 32 bits wide.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs and the like)
      return false;
    // Anything that is not one of the network types above counts as local.
    default:
      return true;
  }
}

namespace {

// Takes every patient of the "ptdt" folder for this computer; the records
// taken are left in `taken`. False when some are in use elsewhere and the
// person gives up (they are then signed off).
bool TakeEveryPatient(PatientSetup& setup, std::vector<std::unique_ptr<PatientRecord>>& taken) {
  // Each round lists the folder again and keeps the patients already taken. With three patients
  // and one in use, the first round takes two and names the third with its holder; OK then tries
  // just that one, plus any folder that is new.
  for (;;) {
    std::string inUse;
    std::error_code error;
    for (fs::directory_iterator it(setup.dataRoot + "ptdt", error), end; !error && it != end; it.increment(error)) {
      const std::optional<PatientName> name = ParsePatientDirectory(it->path().filename().string());
      if (!name || !it->is_directory(error) || it->is_symlink(error)) continue;
      auto record = std::make_unique<PatientRecord>(setup);
      // These parts make up the folder name, so the record leads to the folder just found.
      record->background.lastName = name->lastName;
      record->background.firstName = name->firstName;
      record->background.dateOfBirth = name->dateOfBirth;
      record->duplicate = name->duplicate;
      bool already = false;
      // Patients taken in an earlier round are passed over, so no second logon is tried on them.
      for (const auto& held : taken) already = already || held->DirectoryName() == record->DirectoryName();
      if (already) continue;
      std::string holder;
      if (record->LogOn(false, false, &holder)) {
        taken.push_back(std::move(record));
      } else {
        inUse += name->lastName + " " + holder + "\r\n";
      }
    }
    if (inUse.empty()) return true;
    if (ShowMessage(inUse + "\r\n\r\nAbove is the list of Patients\nand the Computers \nStill Using them Stopping "
                            "Completion \nof password change\n\n Press OK to Try Again",
                    "", Buttons::OkCancel) != Answer::Ok) {
      ShowMessage("Some Patient Directories in use... hence quitting", "Problem");
      // Giving up frees every patient taken so far, so that the other computers can use them
      // again.
      for (auto& record : taken) record->SignOff();
      taken.clear();
      return false;
    }
  }
}

// Repeats the rename for as long as the person answers Yes; false means that the folder still has
// its old name.
bool RenameFolder(const std::string& from, const std::string& to, const char* question) {
  for (;;) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return true;
    if (ShowMessage(question, "", Buttons::YesNo) != Answer::Yes) return false;
  }
}

// Scrambles every file again, in two passes: the first only proves that
// every file reads and decodes under the old password, so that a file that
// cannot be done stops the change before anything was rewritten. 0 done, 1
// stopped before any file was written, 2 failed after files were rewritten.
int ScrambleAgain(const std::string& folder, const std::string& oldPassword, const std::string& newPassword) {
  const std::vector<std::string> files = ScrambledFiles(folder);
  Scrambler& scrambler = PatientScrambler();
  // Leaves the decoded text in the shared scrambler, where the second pass encodes it. A failed
  // load can be tried again, as the file may be in use for a moment, but a failed decode cannot,
  // since the same password would fail again.
  auto load = [&](const std::string& path) {
    while (!scrambler.LoadFile(path)) {
      if (ShowMessage("Failed to load file to re-encrypt ... retry ??", "", Buttons::YesNo) != Answer::Yes) {
        return false;
      }
    }
    if (!scrambler.Decode(oldPassword)) {
      ShowMessage("Failed to decrypt file to re-encrypt ...");
      return false;
    }
    return true;
  };
  for (const std::string& path : files) {
    // Nothing has been written yet, so the old password still fits every file and the change can
    // simply be given up.
    if (!load(path)) return 1;
  }
  for (const std::string& path : files) {
    // From here any failure gives 2, even one at the first file, and the caller then asks for the
    // backup to be restored.
    if (!load(path)) return 2;
    if (!scrambler.Encode(newPassword) || scrambler.SaveFile(path) != Scrambler::kWritten) {
      ShowMessage("failed to resave file reencrypted");
      return 2;
    }
  }
  return 0;
}

}  // namespace

bool ChangePassword(PatientSetup& setup, PracticeOverview& overview, const std::string& networkRoot, bool localMode,
                    bool dataOnThisComputer) {
  // Files scrambled again in the local alternate folder would leave those on the network under the
  // old password.
  if (localMode || setup.dataRoot != networkRoot) {
    ShowMessage("Cannot change password when network is down");
    return false;
  }
  if (!dataOnThisComputer) {
    ShowMessage("Because the Network Data Drive Location given doesn't appear to be on this computer, the changes "
                "you make will be to this computer only",
                "", Buttons::Ok, Icon::Information);
    if (ShowMessage("Changing the password will result in you being unable to decrypt notes on the network if the "
                    "password they are encrypted with is different from the one on this computer .. \n\nI.e.   The "
                    "Changing of the Network Password must occur on the Network Server First.\n\nDo you wish to "
                    "continue ??",
                    "", Buttons::OkCancel) != Answer::Ok) {
      return false;
    }
  } else if (ShowMessage("Changing the password will result in all computers on the network being unable to decrypt "
                         "notes stored on the network if their password has not been modified... \n\nDo you wish to "
                         "continue ??",
                         "", Buttons::OkCancel) != Answer::Ok) {
    return false;
  }
  const std::optional<std::string> password = AskNewPassword();
  if (!password) return false;
  if (!dataOnThisComputer) {
    // From this computer the network data is not rewritten, so the new password must already be
    // the one that opens it.
    if (!DecodesOverview(*password, networkRoot)) {
      ShowMessage("This Password doesn't appear to decrypt network data.\n\nNB Need to FIRSTLY change the password at "
                  "the SERVER");
      return false;
    }
  } else {
    // The overview's lock is held for the whole change.
    if (!overview.Load(true, true) && !overview.HeldOpen()) return false;
    std::vector<std::unique_ptr<PatientRecord>> taken;
    // Every way out after this point must call it, or the patients would stay marked as in use by
    // this computer.
    auto signOffAll = [&] {
      for (auto& record : taken) record->SignOff();
      taken.clear();
    };
    if (!TakeEveryPatient(setup, taken)) {
      overview.Release();
      return false;
    }
    const std::string ptdt = networkRoot + "ptdt";
    const std::string ptdt2 = networkRoot + "ptdt2";
    // While the folder has the other name, programs that look under "ptdt" find no patient files,
    // and so cannot read or write one half way through the change.
    if (!RenameFolder(ptdt, ptdt2,
                      "Have to Rename Network Data Location Directory/Folder for Safety while RE-Writing but failed. "
                      "??Try Again")) {
      signOffAll();
      overview.Release();
      return false;
    }
    // The setup must still hold the old password here, since it is what the files are decoded
    // with.
    const int result = ScrambleAgain(ptdt2, setup.practicePassword, *password);
    // The name is put back whether or not the scrambling succeeded, because the rest of the
    // program looks for "ptdt".
    const bool back = RenameFolder(ptdt2, ptdt,
                                   "Had to Rename Network Data Location Directory/Folder for Safety while RE-Writing "
                                   "but failed to undo change!!. ??Try Again");
    if (result != 0 || !back) {
      // Markers are freed under the password their files are now scrambled with.
      if (result == 0) setup.practicePassword = *password;
      signOffAll();
      overview.Release();
      ShowMessage("Re encryption Failed ... Problem!!");
      if (result == 2) {
        for (int i = 0; i < 3; ++i) {
          ShowMessage("******* You must take the backup copy of the Data and Restore the Network Data ( Data Possibly "
                      "Corrupted )  ********");
        }
      }
      return false;
    }
    // Must come before both steps below: signing off needs the password the files now have, and
    // Save encodes the overview with the password in its own setup, which must therefore be this
    // same object. The overview lies outside "ptdt", so the scrambling above did not touch it.
    setup.practicePassword = *password;
    signOffAll();
    // Frees the overview's lock whether or not the write succeeded, so no Release is needed here.
    if (!overview.Save()) {
      ShowMessage(kNotifyFailed);
      return false;
    }
  }
  // Repeats the assignment made above when the data is on this computer; it matters for a change
  // that concerns this computer only.
  setup.practicePassword = *password;
  // Written last, so that the block is not replaced until the new password is known to fit the
  // data. Until then the next logon here goes by the old one.
  if (!WriteCheckBlock(*password, setup.programFolder)) {
    ShowMessage("Failed to change Password   error 2331");
    return false;
  }
  ShowMessage("*************** Password Successfully Changed ***************\n\n(Please ensure the password is not "
              "lost/nand relevant people and only relevant people/n are informed of the change)",
              "", Buttons::Ok, Icon::Information);
  return true;
}

}  // namespace lantern
