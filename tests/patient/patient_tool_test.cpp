// lantern-tool patient, run on files the record wrote.
#include <filesystem>

#include "patient/patient_record.h"
#include "programs/tool_test.h"

#ifdef LANTERN_TOOL

namespace lantern::testing {
namespace {

// Points a patient record and the tool at one data folder: setup gives the record its full path,
// while the commands name it as "data". What the record saves is therefore what the tool lists and
// decodes.
class PatientToolTest : public ToolTest {
 protected:
  PatientToolTest() : ToolTest("patient ") {
    SetRecordVersion("2.0");
    std::filesystem::create_directories(folder.path() / "data");
    setup.dataRoot = folder.File("data") + "/";
    setup.programFolder = folder.File("data") + "/";
    setup.practicePassword = "practice-secret";
    setup.computerName = "Reception";
    // The file ends in a line feed that the practice password lacks, so the decoding below works
    // only if the tool drops it.
    WriteFile(folder.File("password"), "practice-secret\n");
  }
  TestEnvironment env;
  PatientSetup setup;
};

TEST_F(PatientToolTest, ListsPatientsAndDecodesTheirFiles) {
  PatientRecord record(setup);
  record.background.lastName = "Lee";
  record.background.firstName = "Ann";
  record.background.dateOfBirth = "197509060000";
  record.background.emergencyDetails = "Penicillin allergy";
  // The duplicate number becomes part of the folder name, here as the ending #no2.
  record.duplicate = 2;
  ASSERT_TRUE(record.SaveBackground(setup.practicePassword, "", false, false));
  HistoryItem asthma;
  asthma.Change("Asthma", "mild <3 attacks", "200402181030", "Hill");
  record.history.problems.push_back(asthma);
  ASSERT_TRUE(record.SaveHistory());
  // The record is never signed off, so mk.oxl still names Reception when it is decoded below.
  ASSERT_TRUE(record.LogOn(false, false));
  // A folder whose name cannot be split into patient details still gets a line, marked "?", and
  // counts towards the 2 folders.
  std::filesystem::create_directories(folder.path() / "data/ptdt/not a patient");

  ASSERT_EQ(Run("list data"), 0) << err;
  EXPECT_EQ(out,
            "Lee, Ann\t06/09/1975\tduplicate 2\tLee#Ann#06-09-1975#no2\n"
            "?\tnot a patient\tnot a patient folder name\n"
            "2 folders\n");

  const std::string patient = "data/ptdt/Lee#Ann#06-09-1975#no2/";
  ASSERT_EQ(Run("decode --password-file password '" + patient + "ptbd.oxl'"), 0) << err;
  EXPECT_EQ(out,
            "Last name: Lee\nFirst name: Ann\nDate of birth: 06/09/1975\nEmergency details: Penicillin allergy\n");
  ASSERT_EQ(Run("decode --password-file password '" + patient + "phx.oxl'"), 0) << err;
  // Name and details entered together come back as two entries.
  EXPECT_EQ(out,
            "Problem: Asthma\n  18/02/2004  10:30  Hill  Asthma | \n  18/02/2004  10:30  Hill  Asthma | mild <3 "
            "attacks\n");
  // With "-" the password comes from standard input. The raw text shows what the laid-out form
  // hides: one time stands for both entries, and the "<" typed in the details is stored as &lt.
  ASSERT_EQ(Run("decode --password-file - --raw '" + patient + "phx.oxl' < password"), 0) << err;
  EXPECT_EQ(out, "<VERSION>2.0</VERSION><T>200402181030</T><PNN>100Asthma</PNN><PO>Hill</PO>"
                 "<PD>100mild &lt3 attacks</PD><PO>Hill</PO>");
  ASSERT_EQ(Run("decode --password-file password '" + patient + "mk.oxl'"), 0) << err;
  // rfind from position 0 tests only how the text begins, because the time that follows differs on
  // each run.
  EXPECT_EQ(out.rfind("in use by 'Reception' since ", 0), 0u) << out;

  WriteFile(folder.File("wrong"), "guess");
  EXPECT_EQ(Run("decode --password-file wrong '" + patient + "ptbd.oxl'"), 1);
  EXPECT_EQ(err, "lantern-tool: decoding failed: wrong password or damaged file\n");
  // Exit code 2 marks a command that is called wrongly, here a password given without its option
  // and then a list without a folder. Code 1 above is a well-formed command that failed.
  EXPECT_EQ(Run("decode practice-secret '" + patient + "ptbd.oxl'"), 2);
  EXPECT_EQ(Run("list"), 2);
}

}  // namespace
}  // namespace lantern::testing

#endif  // LANTERN_TOOL
