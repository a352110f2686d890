/*
 * Checks the conversion between a patient's name and date of birth and the folder name that holds
 * the record, in both directions, and the rules for page numbers and page file extensions. Refused
 * input gives an empty folder name or a false result.
 */
#include "patient/patient_names.h"

#include <gtest/gtest.h>

namespace lantern {
namespace {

TEST(PatientNamesTest, FolderNamesAndTheirReverse) {
  struct Case {
    const char* last;
    const char* first;
    const char* dob;
    int duplicate;
    const char* folder;
  };
  // The first eight digits of the date are turned round, so 197509060000 becomes 06-09-1975, and
  // parsing puts the 0000 back. Duplicate 0 adds no suffix.
  const Case cases[] = {
      {"Lee", "Ann", "197509060000", 0, "Lee#Ann#06-09-1975"},
      {"O'Brien", "Mary Jo", "200002290000", 0, "O'Brien#Mary Jo#29-02-2000"},
      {"Lee", "Ann", "197509060000", 2, "Lee#Ann#06-09-1975#no2"},
      {"Lee", "", "197509060000", 0, "Lee##06-09-1975"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(PatientDirectory(c.last, c.first, c.dob, c.duplicate), c.folder);
    const auto name = ParsePatientDirectory(c.folder);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->lastName, c.last);
    EXPECT_EQ(name->firstName, c.first);
    EXPECT_EQ(name->dateOfBirth, c.dob);
    EXPECT_EQ(name->duplicate, c.duplicate);
  }
}

TEST(PatientNamesTest, UnsafeOrMalformedNamesAreRefused) {
  EXPECT_EQ(PatientDirectory("..", "x", "197509060000", 0), "..#x#06-09-1975");  // one harmless component
  EXPECT_EQ(PatientDirectory("a/b", "x", "197509060000", 0), "");
  EXPECT_EQ(PatientDirectory("a\\b", "x", "197509060000", 0), "");
  EXPECT_EQ(PatientDirectory("a#b", "x", "197509060000", 0), "");
  EXPECT_EQ(PatientDirectory("a\nb", "x", "197509060000", 0), "");
  EXPECT_EQ(PatientDirectory("Lee", "Ann", "197513060000", 0), "");
  EXPECT_EQ(PatientDirectory("Lee", "Ann", "19750906", 0), "");
  EXPECT_EQ(PatientDirectory("Lee", "Ann", "197509060000", -1), "");
  // 250 letters and "#Ann#06-09-1975" make 265 characters, more than the 255 bytes common file
  // systems allow in one name.
  EXPECT_EQ(PatientDirectory(std::string(250, 'a'), "Ann", "197509060000", 0), "");
  // Parsing accepts only what could have been written: two-digit days and months, a real calendar
  // date, and no "#no0", since 0 has no suffix.
  for (const char* folder : {"Lee#Ann", "LeeAnn06-09-1975", "Lee#Ann#6-9-1975", "Lee#Ann#31-02-1975",
                             "Lee#Ann#06-09-1975#no", "Lee#Ann#06-09-1975#no0", "Lee#Ann#06-09-1975#nox",
                             "Lee#Ann#06-09-1975#no12345", "Lee#Ann#06-09-1975x", "..", "a/b#c#06-09-1975"}) {
    EXPECT_FALSE(ParsePatientDirectory(folder)) << folder;
  }
}

TEST(PatientNamesTest, PageNumbersAndExtensions) {
  EXPECT_EQ(ParsePageNumber("27682"), 27682);
  // Nine digits is the longest number accepted, which still fits in 32 bits.
  EXPECT_EQ(ParsePageNumber("999999999"), 999999999);
  for (const char* bad : {"", "0", "-1", "1e3", "1234567890", " 12", "12 "}) EXPECT_FALSE(ParsePageNumber(bad)) << bad;
  for (const char* good : {".txt", ".JPG", ".mp3", ".h"}) EXPECT_TRUE(IsPageExtension(good)) << good;
  for (const char* bad : {"", ".", "txt", ".jpeg1", "./", ".a/b", ".t t", "..", ".tx\n"}) {
    EXPECT_FALSE(IsPageExtension(bad)) << bad;
  }
}

}  // namespace
}  // namespace lantern
