// The plain texts of a patient's small files: background details
// ("ptbd.oxl", always exactly 2000 characters), overview data of the present
// attendance ("povd.oxl") and the marker ("mk.oxl"). Layouts in
// docs/formats.md. Pure functions: no file, no message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

struct BackgroundDetails {
  std::string address, bestPhoneNo, dateOfBirth, firstName, language, lastName, localDoctor, medicalFund,
      medicareNumber, religion, sex, title, emergencyDetails, email, nextOfKin;
  bool operator==(const BackgroundDetails&) const = default;
};

inline constexpr std::size_t kBackgroundLength = 2000;

// The fields of the background details in the file's order, without padding.
std::string BackgroundFields(const BackgroundDetails& details);
// The file's text: the fields padded with "1234567890" to exactly
// kBackgroundLength characters. The fields must fit (see BackgroundFields).
std::string BackgroundText(const BackgroundDetails& details);
BackgroundDetails ReadBackgroundText(std::string_view text);

struct OverviewData {
  std::vector<std::string> doctors, nurses;
  std::string presentingComplaint, principalDiagnosis, admissionTime, arrivalTime, tasks, dischargeTime,
      teamAdmitting, medicalReviewTime, triageCategory, medicalRecordNumber;
  bool operator==(const OverviewData&) const = default;
};

std::string OverviewText(const OverviewData& overview);
OverviewData ReadOverviewText(std::string_view text);

// The marker of a record in use: who holds it and since when. The host
// identity tells two computers of the same name apart; a marker written
// without it is matched on the name alone.
struct Marker {
  std::string lastUse;       // time stamp; empty: not in use
  std::string computerName;
  std::string hostIdentity;
  bool InUse() const { return !lastUse.empty(); }
};

std::string MarkerText(const Marker& marker, std::string_view filler);
// The marker of a record not in use: the "VERSION" field alone.
std::string FreeMarkerText(std::string_view version);
Marker ReadMarkerText(std::string_view text);

}  // namespace lantern
