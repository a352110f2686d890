/*
 * Builds and checks the names under which patient data lies on disk, and takes them apart again:
 * patient folders, page files and page extensions. Whatever breaks the rules gives an empty string
 * from PatientDirectory and no value from the parsers, so callers must test the result. A folder
 * name carries only the date of birth, so its time of day is lost on the way and comes back as
 * "0000".
 */
#include "patient/patient_names.h"

#include <string>

#include "platform/ui.h"

namespace lantern {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Expects checked digits, at most nine of them: 999999999 still fits an int, ten digits may not.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The month is checked before it is used as an index. February has 29 days in every year here.
bool IsDate(int day, int month, int year) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

}  // namespace

bool IsSafePathComponent(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  // Unsigned, because bytes from 0x80 up, as in UTF-8 letters, could be negative as plain char and
  // be refused as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

// Checks the form only; 12 digits that make no real date pass.
bool IsTimeStamp(std::string_view stamp) { return stamp.size() == 12 && AllDigits(stamp); }

std::string PatientDirectory(std::string_view lastName, std::string_view firstName, std::string_view dateOfBirth,
                             int duplicate) {
  // "#" separates the parts, so one inside a name would make the folder name split in the wrong
  // place.
  if (lastName.find('#') != std::string_view::npos || firstName.find('#') != std::string_view::npos) return {};
  if (!IsTimeStamp(dateOfBirth) || duplicate < 0 || duplicate > kMaxDuplicateNumber) return {};
  std::string_view year = dateOfBirth.substr(0, 4), month = dateOfBirth.substr(4, 2), day = dateOfBirth.substr(6, 2);
  if (!IsDate(Number(day), Number(month), Number(year))) return {};
  std::string name;
  name.append(lastName).append("#").append(firstName).append("#");
  name.append(day).append("-").append(month).append("-").append(year);
  // "Last", "First", "198003070000" and 2 give "Last#First#07-03-1980#no2"; the number 0 adds
  // nothing.
  if (duplicate != 0) name += "#no" + std::to_string(duplicate);
  // Checked on the whole name, which catches a slash in either part as well as too great a length.
  return IsSafePathComponent(name) ? name : std::string();
}

std::optional<PatientName> ParsePatientDirectory(std::string_view folderName) {
  if (!IsSafePathComponent(folderName)) return std::nullopt;
  const std::size_t first = folderName.find('#');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = folderName.find('#', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  PatientName name;
  name.lastName = std::string(folderName.substr(0, first));
  name.firstName = std::string(folderName.substr(first + 1, second - first - 1));
  std::string_view date = folderName.substr(second + 1);
  if (date.size() > 10) {
    // A duplicate: "#no" and its number after the date.
    std::string_view suffix = date.substr(10);
    date = date.substr(0, 10);
    // The order matters: "#no" and at least one digit are confirmed before suffix[3] is read. At
    // most four digits and no leading zero are allowed, so "#no2" is read but "#no02" and "#no0"
    // are not, and each duplicate has one spelling.
    if (suffix.substr(0, 3) != "#no" || !AllDigits(suffix.substr(3)) || suffix.size() > 7 || suffix[3] == '0') {
      return std::nullopt;
    }
    name.duplicate = Number(suffix.substr(3));
    if (name.duplicate > kMaxDuplicateNumber) return std::nullopt;
  }
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return std::nullopt;
  const std::string_view day = date.substr(0, 2), month = date.substr(3, 2), year = date.substr(6, 4);
  if (!AllDigits(day) || !AllDigits(month) || !AllDigits(year)) return std::nullopt;
  if (!IsDate(Number(day), Number(month), Number(year))) return std::nullopt;
  // Four zeros for the time of day fill the date up to the 12 digits that PatientDirectory
  // expects.
  name.dateOfBirth = std::string(year) + std::string(month) + std::string(day) + "0000";
  return name;
}

void ShowUnknownFolderName(std::string_view folderName) {
  ShowMessage("Unknown error 1868 '" + std::string(folderName) + "'");
}

// Accepts 1 to 999999999; the limit of nine digits keeps Number from overflowing.
std::optional<std::int32_t> ParsePageNumber(std::string_view text) {
  if (text.size() > 9 || !AllDigits(text)) return std::nullopt;
  const int number = Number(text);
  if (number == 0) return std::nullopt;
  return number;
}

std::string PageFileName(std::int32_t number) { return "pdf" + std::to_string(number) + ".oxl"; }

std::optional<std::int32_t> PageNumberOfFile(std::string_view file) {
  // Eight is the shortest possible name: "pdf", one digit and ".oxl". In "pdf12.oxl" 9 - 7 = 2
  // characters are left for the number.
  if (file.size() < 8 || file.substr(0, 3) != "pdf" || file.substr(file.size() - 4) != ".oxl") return std::nullopt;
  return ParsePageNumber(file.substr(3, file.size() - 7));
}

// A dot and one to four ASCII letters or digits, so neither a separator nor a second dot can get
// in.
bool IsPageExtension(std::string_view extension) {
  if (extension.size() < 2 || extension.size() > 5 || extension[0] != '.') return false;
  for (char c : extension.substr(1)) {
    const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letterOrDigit) return false;
  }
  return true;
}

}  // namespace lantern
