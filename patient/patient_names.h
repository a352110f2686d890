// Patient folder names and the checks on every name that becomes part of a
// path: the folder name of a patient ("LAST#FIRST#DD-MM-YYYY", with "#noN"
// for a duplicate) and its reverse, page numbers and page extensions.
//
// Names come from typed text, from the practice overview and from a
// patient's removable store, so none is trusted: a folder name must be one
// safe path component, a page number digits in range, an extension a dot and
// one to four letters or digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lantern {

// The largest duplicate number a folder name may carry.
inline constexpr int kMaxDuplicateNumber = 9999;

// One component of a path: not empty, not "." or "..", at most 255 bytes, no
// "/", no "\", no control character.
bool IsSafePathComponent(std::string_view name);

// The folder name of a patient, from the stored date of birth "YYYYMMDD0000";
// empty when a name holds "#", the date is not a date, the duplicate number
// is out of range, or the result is not a safe path component.
std::string PatientDirectory(std::string_view lastName, std::string_view firstName, std::string_view dateOfBirth,
                             int duplicate);

struct PatientName {
  std::string lastName;
  std::string firstName;
  std::string dateOfBirth;  // "YYYYMMDD0000"
  int duplicate = 0;
};

// The reverse of PatientDirectory; no value (without a message) for a name
// that is not of that form. ShowUnknownFolderName shows the refusal.
std::optional<PatientName> ParsePatientDirectory(std::string_view folderName);
void ShowUnknownFolderName(std::string_view folderName);

// A page number as stored: 1 to 9 digits, not 0.
std::optional<std::int32_t> ParsePageNumber(std::string_view text);
// The file of a page, "pdfN.oxl", and the number of such a file name (no
// value for any other name).
std::string PageFileName(std::int32_t number);
std::optional<std::int32_t> PageNumberOfFile(std::string_view file);
// A page extension: "." and 1 to 4 ASCII letters or digits.
bool IsPageExtension(std::string_view extension);

// A time stamp of exactly 12 digits.
bool IsTimeStamp(std::string_view stamp);

}  // namespace lantern
