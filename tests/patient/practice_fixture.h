// A practice for the practice-data tests: the patient fixture with a
// practice overview (short lock waits) and patients of the name "Ann ...",
// born 06-09-1975.
#pragma once

#include <memory>
#include <string>

#include "patient/practice_overview.h"
#include "patient_fixture.h"

namespace lantern::testing {

class PracticeFixture : public PatientFixture {
 public:
  PracticeFixture() { overview.lockWait = std::chrono::milliseconds(20); }

  // A record of the patient, without files.
  std::unique_ptr<PatientRecord> Named(const std::string& last) {
    auto patient = std::make_unique<PatientRecord>(setup);
    patient->background.lastName = last;
    patient->background.firstName = "Ann";
    patient->background.dateOfBirth = "197509060000";
    return patient;
  }
  // The patient with its background details and overview data written.
  std::unique_ptr<PatientRecord> Patient(const std::string& last, const std::string& complaint = "cough") {
    auto patient = Named(last);
    patient->overview.presentingComplaint = complaint;
    EXPECT_TRUE(patient->SaveBackground(setup.practicePassword, "", false, false));
    EXPECT_TRUE(patient->SaveOverview());
    return patient;
  }
  // A new practice with Lee and Moss listed.
  void ListLeeAndMoss() {
    ASSERT_TRUE(overview.CreateFile());
    ASSERT_TRUE(overview.AddPatient(*Patient("Lee")));
    ASSERT_TRUE(overview.AddPatient(*Patient("Moss")));
  }

  PracticeOverview overview{setup};
};

}  // namespace lantern::testing
