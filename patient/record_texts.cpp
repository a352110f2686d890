/*
 * Turns background details, overview data and markers into tagged text and back. For the first
 * two, a table pairs each tag with a member pointer, and the same table drives both writing and
 * reading, so an entry added there works in both directions. Doctor and nurse IDs, which may
 * repeat, and the marker's fields stand outside the tables, with tags spelled out in the writer
 * and again in the reader; the two spellings must stay equal.
 */
#include "patient/record_texts.h"

#include <array>

#include "document/tagged_text.h"

namespace lantern {
namespace {

// A field of a record and its tag.
template <typename Record>
struct TaggedField {
  std::string_view tag;
  std::string Record::*field;
};

// The order here is the order in the written text, while reading goes by tag alone. A changed tag
// would leave that field unread in texts already stored.
constexpr std::array<TaggedField<BackgroundDetails>, 15> kBackgroundFields = {{
    {"Address", &BackgroundDetails::address},
    {"BestPhoneNo", &BackgroundDetails::bestPhoneNo},
    {"DOB", &BackgroundDetails::dateOfBirth},
    {"FirstName", &BackgroundDetails::firstName},
    {"Language", &BackgroundDetails::language},
    {"LastName", &BackgroundDetails::lastName},
    {"LocalDrNameandContactDetails", &BackgroundDetails::localDoctor},
    {"MedicalFund", &BackgroundDetails::medicalFund},
    {"MedicareNumber", &BackgroundDetails::medicareNumber},
    {"Religion", &BackgroundDetails::religion},
    {"SexMF", &BackgroundDetails::sex},
    {"Title", &BackgroundDetails::title},
    {"EmergencyDetails", &BackgroundDetails::emergencyDetails},
    {"Email", &BackgroundDetails::email},
    {"NextofKinNameandContactDetails", &BackgroundDetails::nextOfKin},
}};

// Tags are part of the stored format and need not match the member names: "PrincipleDiagnosis"
// fills principalDiagnosis and must keep its spelling.
constexpr std::array<TaggedField<OverviewData>, 10> kOverviewFields = {{
    {"PC", &OverviewData::presentingComplaint},
    {"PrincipleDiagnosis", &OverviewData::principalDiagnosis},
    {"TAdmissionasInpatient", &OverviewData::admissionTime},
    {"TArrival", &OverviewData::arrivalTime},
    {"Tasks", &OverviewData::tasks},
    {"TDischargefromPracticeorEDInpatientorOutpatient", &OverviewData::dischargeTime},
    {"TeamAdmitting", &OverviewData::teamAdmitting},
    {"TMedicalReview", &OverviewData::medicalReviewTime},
    {"TriageCat", &OverviewData::triageCategory},
    {"MRN", &OverviewData::medicalRecordNumber},
}};

// Every value of a repeated field, each searched from just after the last;
// empty ones are passed over, as they are never written.
std::vector<std::string> ReadRepeated(std::string_view text, std::string_view tag) {
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    FieldSpan span = FindField(text, tag, start);
    if (!span.found) break;
    if (!span.value.empty()) values.emplace_back(span.value);
    // Steps over the closing tag, which is three characters longer than the tag's name. With
    // "IDofNurse" (9 characters) closing at 40, the next search starts at 52; without this step
    // the loop would find the same value again.
    start = span.closingTag + tag.size() + 3;
  }
  return values;
}

}  // namespace

std::string BackgroundFields(const BackgroundDetails& details) {
  std::string text;
  for (const auto& field : kBackgroundFields) WriteField(text, field.tag, details.*field.field);
  return text;
}

std::string BackgroundText(const BackgroundDetails& details) {
  std::string text = BackgroundFields(details);
  while (text.size() < kBackgroundLength) text += "1234567890";
  // The padding goes on in whole blocks of ten, so it can overshoot: 1995 characters grow to 2005
  // and are cut back to 2000, ending in "12345". Fields longer than 2000 get no padding and lose
  // their end here, so the caller must check the length of BackgroundFields first.
  text.resize(kBackgroundLength);
  return text;
}

BackgroundDetails ReadBackgroundText(std::string_view text) {
  BackgroundDetails details;
  for (const auto& field : kBackgroundFields) details.*field.field = ReadField(text, field.tag);
  return details;
}

std::string OverviewText(const OverviewData& overview) {
  std::string text;
  // List order is kept, but an empty ID leaves no trace, so a list holding one comes back shorter.
  for (const std::string& doctor : overview.doctors) WriteField(text, "IDofDoctor", doctor);
  for (const std::string& nurse : overview.nurses) WriteField(text, "IDofNurse", nurse);
  for (const auto& field : kOverviewFields) WriteField(text, field.tag, overview.*field.field);
  return text;
}

OverviewData ReadOverviewText(std::string_view text) {
  OverviewData overview;
  overview.doctors = ReadRepeated(text, "IDofDoctor");
  overview.nurses = ReadRepeated(text, "IDofNurse");
  for (const auto& field : kOverviewFields) overview.*field.field = ReadField(text, field.tag);
  return overview;
}

std::string MarkerText(const Marker& marker, std::string_view filler) {
  std::string text;
  WriteField(text, "tLastUse", marker.lastUse);
  WriteField(text, "NameLocationComputerUsing", marker.computerName);
  WriteField(text, "HostOfComputerUsing", marker.hostIdentity);
  // The filler only adds length; ReadMarkerText doesn't return it.
  WriteField(text, "bloatstring", filler);
  return text;
}

std::string FreeMarkerText(std::string_view version) {
  std::string text;
  // With no "tLastUse" in the text, ReadMarkerText leaves lastUse empty and InUse() answers false.
  WriteField(text, "VERSION", version);
  return text;
}

Marker ReadMarkerText(std::string_view text) {
  Marker marker;
  marker.lastUse = ReadField(text, "tLastUse");
  marker.computerName = ReadField(text, "NameLocationComputerUsing");
  marker.hostIdentity = ReadField(text, "HostOfComputerUsing");
  return marker;
}

}  // namespace lantern
