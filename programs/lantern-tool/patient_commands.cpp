// lantern-tool patient: look into a practice's patient files without the
// program.
//
//   patient list DATA_FOLDER    the patients of a practice data folder, one a line
//   patient decode (--password-file FILE | --key NAME) [--raw] FILE
//                               a patient file unscrambled and shown as the program reads it
//
// The password is read from a file (or standard input), never taken from the
// command line. Nothing here writes a file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "console_ui.h"
#include "crypto/scrambler.h"
#include "document/tagged_text.h"
#include "document/time_stamp.h"
#include "key_option.h"
#include "patient/history.h"
#include "patient/patient_names.h"
#include "patient/record_texts.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

namespace fs = std::filesystem;

// Lists the patient folders of a data folder and prints decoded patient files. For a list, each
// directory name under "ptdt" is parsed into name, date of birth and duplicate number, with no
// file opened. For a decode, the key material is loaded, the password read and the file
// unscrambled in memory; its file name then selects the function that prints it, and an unknown
// name or --raw writes the bytes unchanged. The printing functions pass the text to a reader and
// print the fields it returns. Displayed dates lose their trailing spaces here, so they end
// cleanly before a tab or line break.
std::string DateShown(const std::string& stamp) {
  std::string date = TimeStamp::Display(stamp, false, true);
  while (!date.empty() && date.back() == ' ') date.pop_back();
  return date;
}

int ListPatients(const std::string& dataFolder) {
  const fs::path folder = fs::path(Absolute(dataFolder)) / "ptdt";
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a missing folder and one that
  // cannot be examined end in the same message.
  if (!fs::is_directory(folder, error)) return Fail("no patient folder 'ptdt' in '" + dataFolder + "'");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory(error)) names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are collected first and sorted by
  // folder name to give a repeatable list.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const auto patient = ParsePatientDirectory(name);
    // A folder whose name does not parse gets a "?" line and is still part of the final count; it
    // does not change the exit status.
    if (!patient) {
      std::cout << "?\t" << name << "\tnot a patient folder name\n";
      continue;
    }
    std::cout << patient->lastName << ", " << patient->firstName << "\t" << DateShown(patient->dateOfBirth);
    // The duplicate column appears only for a number other than 0, so the folder name is the third
    // column without it and the fourth with it. Scripts should take the last column.
    if (patient->duplicate != 0) std::cout << "\tduplicate " << patient->duplicate;
    std::cout << "\t" << name << "\n";
  }
  std::cout << Count(static_cast<std::int64_t>(names.size()), "folder") << "\n";
  return 0;
}

void ShowField(const char* label, const std::string& value) {
  // An empty value prints no line at all, so the output holds just the fields that are filled in.
  if (!value.empty()) std::cout << label << ": " << value << "\n";
}

void ShowBackground(std::string_view text) {
  const BackgroundDetails d = ReadBackgroundText(text);
  ShowField("Last name", d.lastName);
  ShowField("First name", d.firstName);
  // An empty date is kept away from DateShown, so the field is left out like the other empty ones.
  ShowField("Date of birth", d.dateOfBirth.empty() ? "" : DateShown(d.dateOfBirth));
  ShowField("Title", d.title);
  ShowField("Sex", d.sex);
  ShowField("Language", d.language);
  ShowField("Religion", d.religion);
  ShowField("Address", d.address);
  ShowField("Best phone number", d.bestPhoneNo);
  ShowField("E-mail", d.email);
  ShowField("Medicare number", d.medicareNumber);
  ShowField("Medical fund", d.medicalFund);
  ShowField("Local doctor", d.localDoctor);
  ShowField("Next of kin", d.nextOfKin);
  ShowField("Emergency details", d.emergencyDetails);
}

void ShowOverview(std::string_view text) {
  const OverviewData o = ReadOverviewText(text);
  // Each doctor and nurse gets a line of their own under a repeated label.
  for (const std::string& doctor : o.doctors) ShowField("Doctor", doctor);
  for (const std::string& nurse : o.nurses) ShowField("Nurse", nurse);
  ShowField("Presenting complaint", o.presentingComplaint);
  ShowField("Principal diagnosis", o.principalDiagnosis);
  // The times in this record are printed as the reader returns them, without TimeStamp::Display.
  ShowField("Arrival", o.arrivalTime);
  ShowField("Admission", o.admissionTime);
  ShowField("Medical review", o.medicalReviewTime);
  ShowField("Discharge", o.dischargeTime);
  ShowField("Team admitting", o.teamAdmitting);
  ShowField("Tasks", o.tasks);
  ShowField("Triage category", o.triageCategory);
  ShowField("Medical record number", o.medicalRecordNumber);
}

void ShowItems(const char* kind, const std::vector<HistoryItem>& items) {
  for (const HistoryItem& item : items) {
    std::cout << kind << ": " << item.ShownNameAt("999999999999") << "\n";
    // Rebuilds the item one entry at a time, so each line shows the name and details as they stood
    // once that entry was made. An item with three entries gives its headline and three lines,
    // worked out from one, two and three entries. Using the whole item instead could let a later
    // entry with the same stamp show through.
    HistoryItem sofar;
    for (const HistoryEntry& entry : item.entries) {
      sofar.entries.push_back(entry);
      std::cout << "  " << TimeStamp::Display(entry.stamp) << "  " << entry.enteredBy << "  "
                << sofar.ShownNameAt(entry.stamp) << " | " << sofar.ShownDetailsAt(entry.stamp) << "\n";
    }
  }
}

bool ShowHistory(std::string_view text) {
  History history;
  // Reading finishes before anything is printed, so a history that cannot be read leaves no
  // partial output.
  if (!ReadHistoryText(text, history)) return false;
  ShowItems("Problem", history.problems);
  ShowItems("Treatment", history.treatments);
  for (const PatientPage& page : history.pages) {
    std::cout << "Page " << page.number << "  " << TimeStamp::Display(page.created) << "  " << page.subject << "  "
              << page.specialty << "  " << page.extension << "  priority " << page.priority << "  " << page.enteredBy
              << "  " << page.description << "\n";
  }
  return true;
}

void ShowMarker(std::string_view text) {
  const Marker marker = ReadMarkerText(text);
  if (!marker.InUse()) {
    // The version is taken straight from the text with ReadField, as the only detail given for a
    // marker that is not in use.
    std::cout << "not in use (record version " << ReadField(text, "VERSION") << ")\n";
    return;
  }
  std::cout << "in use by '" << marker.computerName << "'";
  // The host is left out when the marker does not name one.
  if (!marker.hostIdentity.empty()) std::cout << " on host " << marker.hostIdentity;
  std::cout << " since " << TimeStamp::Display(marker.lastUse) << "\n";
}

int DecodePatientFile(const Arguments& args) {
  // Installed before the key material and the scrambler are used, so that messages they may show
  // go to the console Ui.
  UseConsoleUi();
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {"--keys", "--password-file", "--key"}, {"--raw"}, line, error)) {
    return UsageError(error);
  }
  // Equal answers mean that both options are given or neither is, so this one test refuses both
  // mistakes.
  if (line.Has("--password-file") == line.Has("--key")) return UsageError("give --password-file FILE or --key NAME");
  if (line.operands.size() != 1) return UsageError("give one patient file");
  // Must come before ReadPassword, which looks --key up in the loaded material. The command line
  // has been checked by now, so misuse is reported without opening a file.
  if (!LoadKeysOption(line, error)) return Fail(error);
  PasswordSource source;
  if (line.Has("--key")) source.keyName = line.options["--key"];
  if (line.Has("--password-file")) source.file = line.options["--password-file"];
  const std::optional<std::string> password = ReadPassword(source, error);
  if (!password) return Fail(error);

  const std::string& file = line.operands[0];
  Scrambler scrambler;
  // The limit goes into the message helper so that it can tell a file that is too large from one
  // that cannot be opened.
  if (!scrambler.LoadFile(Absolute(file))) return Fail(CannotRead(file, Absolute(file), Scrambler::kMaxFileSize));
  if (!scrambler.Decode(*password)) return Fail("decoding failed: wrong password or damaged file");
  // A view, not a copy: the scrambler has to stay alive and unchanged until the text is shown.
  const std::string_view text = scrambler.Text();
  // Only the last part of the path selects the layout, compared with case. A renamed patient file
  // therefore falls through to plain bytes.
  const std::string name = fs::path(file).filename().string();
  if (line.Has("--raw")) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (name == "ptbd.oxl") {
    ShowBackground(text);
  } else if (name == "phx.oxl") {
    if (!ShowHistory(text)) return Fail("the history cannot be read");
  } else if (name == "povd.oxl" || (name.rfind("OLDpovd", 0) == 0)) {
    ShowOverview(text);
  } else if (name == "mk.oxl") {
    ShowMarker(text);
  } else {
    // The bytes are written by length, so embedded zero bytes come through.
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write to standard output");
}

ToolCommand patientCommand(
    "patient", "lists a practice's patients or shows a patient file",
    "usage: lantern-tool patient list DATA_FOLDER\n"
    "       lantern-tool patient decode (--password-file FILE | --key NAME) [--keys FILE] [--raw] PATIENT_FILE\n"
    "\n"
    "list    the patient folders under DATA_FOLDER/ptdt: name, date of birth, duplicate number, folder\n"
    "decode  unscrambles a patient file and shows it as the program reads it: background\n"
    "        details (ptbd.oxl), history (phx.oxl), overview data (povd.oxl, OLDpovdN.oxl), the\n"
    "        marker (mk.oxl); any other file, or any file with --raw, as its plain bytes\n"
    "  --password-file FILE  the practice or patient password is the text of FILE (\"-\": standard\n"
    "                        input), without one final line break\n"
    "  --key NAME            the system's key NAME (emergency details: --key emergency)\n"
    "  --keys FILE           the key-material file to use\n",
    [](const Arguments& args) {
      // Has to come first: args[0] and args.begin() + 1 are not valid on an empty list.
      if (args.empty()) return UsageError("give a command: list or decode");
      // The subcommand's name is cut off, so that the option parser does not count it as an
      // operand.
      const Arguments rest(args.begin() + 1, args.end());
      if (args[0] == "list") {
        if (rest.size() != 1) return UsageError("give one data folder");
        return ListPatients(rest[0]);
      }
      if (args[0] == "decode") return DecodePatientFile(rest);
      return UsageError("unknown patient command: " + args[0]);
    });

}  // namespace
}  // namespace lantern::tool
