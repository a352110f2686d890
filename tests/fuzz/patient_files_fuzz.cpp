// Fuzzes the readers of a patient's small files and names with arbitrary
// bytes: background details ("ptbd.oxl"), overview data ("povd.oxl"), the
// marker ("mk.oxl") and the patient folder name. The first byte chooses the
// reader and whether the rest is a scrambled file (decoded under a fixed
// password) or a plain text. What a reader makes of any text must write out
// and read back the same, unless a value holds a "<" (values are stored
// unescaped, so such a value may read back as another field); a folder name
// that parses must be made again from its parts.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/scrambler.h"
#include "patient/patient_names.h"
#include "patient/record_texts.h"

namespace {

lantern::Scrambler& TheScrambler() {
  static auto scrambler = std::make_unique<lantern::Scrambler>();
  return *scrambler;
}

bool AnyAngle(std::initializer_list<const std::string*> values) {
  for (const std::string* value : values) {
    if (value->find('<') != std::string::npos) return true;
  }
  return false;
}

bool HasAngle(const lantern::BackgroundDetails& d) {
  return AnyAngle({&d.address, &d.bestPhoneNo, &d.dateOfBirth, &d.firstName, &d.language, &d.lastName, &d.localDoctor,
                   &d.medicalFund, &d.medicareNumber, &d.religion, &d.sex, &d.title, &d.emergencyDetails, &d.email,
                   &d.nextOfKin});
}

bool HasAngle(const lantern::OverviewData& o) {
  for (const auto* list : {&o.doctors, &o.nurses}) {
    for (const std::string& value : *list) {
      if (AnyAngle({&value})) return true;
    }
  }
  return AnyAngle({&o.presentingComplaint, &o.principalDiagnosis, &o.admissionTime, &o.arrivalTime, &o.tasks,
                   &o.dischargeTime, &o.teamAdmitting, &o.medicalReviewTime, &o.triageCategory,
                   &o.medicalRecordNumber});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace lantern;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 0x10) {
    Scrambler& scrambler = TheScrambler();
    scrambler.Clear();
    if (!scrambler.AppendText(bytes) || !scrambler.Decode("practice-secret")) return 0;
    bytes = scrambler.Text();
  }
  switch (data[0] % 4) {
    case 0: {
      const BackgroundDetails details = ReadBackgroundText(bytes);
      const std::string fields = BackgroundFields(details);
      if (fields.size() <= kBackgroundLength && !HasAngle(details)) {
        const std::string text = BackgroundText(details);
        if (text.size() != kBackgroundLength || ReadBackgroundText(text) != details) std::abort();
      }
      break;
    }
    case 1: {
      const OverviewData overview = ReadOverviewText(bytes);
      if (!HasAngle(overview) && ReadOverviewText(OverviewText(overview)) != overview) std::abort();
      break;
    }
    case 2: {
      const Marker marker = ReadMarkerText(bytes);
      const Marker again = ReadMarkerText(MarkerText(marker, "filler"));
      const std::string values = marker.lastUse + marker.computerName + marker.hostIdentity;
      const bool same = again.lastUse == marker.lastUse && again.computerName == marker.computerName &&
                        again.hostIdentity == marker.hostIdentity;
      if (values.find('<') == std::string::npos && !same) {
        std::abort();
      }
      break;
    }
    default: {
      const auto name = ParsePatientDirectory(bytes);
      if (name && PatientDirectory(name->lastName, name->firstName, name->dateOfBirth, name->duplicate) != bytes) {
        std::abort();
      }
      ParsePageNumber(bytes);
      IsPageExtension(bytes);
      break;
    }
  }
  return 0;
}
