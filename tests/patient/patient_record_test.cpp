/*
 * Drives PatientRecord through saving, loading and merging a patient's files, using real files in
 * a temporary folder and decoding them to compare the text. The practice copy is scrambled with
 * the practice password and lies in the patient's folder, while copies on removable stores use the
 * patient's own password. Background details, history, overview data, pages and emergency details
 * are covered, together with what happens when a copy is damaged, locked by a wrong password or
 * cannot be written. Expected messages are scripted before the call that raises them. Several
 * tests first call SaveBackgroundEverywhere, because a store's history is written only once the
 * store is recognised by its background file.
 */
#include "patient/patient_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "crypto/key_material.h"
#include "patient/store_files.h"
#include "patient_fixture.h"
#include "platform/fake/faulty_files.h"

namespace lantern::testing {
namespace {

namespace fs = std::filesystem;

using PatientRecordTest = PatientFixture;

TEST_F(PatientRecordTest, BackgroundDetailsAreExactly2000CharactersOfFieldsAndPadding) {
  record.background.address = "1 Hill St";
  record.background.sex = "F";
  ASSERT_TRUE(record.SaveBackground(setup.practicePassword, "", false, false));
  const std::optional<std::string> text = Decoded(Folder() + "ptbd.oxl", setup.practicePassword);
  ASSERT_TRUE(text);
  const std::string fields =
      "<Address>1 Hill St</Address><DOB>197509060000</DOB><FirstName>Ann</FirstName><LastName>Lee</LastName>"
      "<SexMF>F</SexMF>";
  ASSERT_EQ(text->size(), 2000u);
  EXPECT_EQ(text->substr(0, fields.size()), fields);
  // The space after the last field is filled with repeating digits up to 2000 characters, so the
  // length does not show how much was entered.
  EXPECT_EQ(text->substr(fields.size(), 20), "12345678901234567890");

  PatientRecord again(setup);
  again.background = {};
  // Name and date of birth are set before loading because the folder path is built from them.
  again.background.lastName = "Lee";
  again.background.firstName = "Ann";
  again.background.dateOfBirth = "197509060000";
  ASSERT_TRUE(again.LoadBackground(setup.practicePassword, "", true));
  EXPECT_EQ(again.background, record.background);
  // Address and sex count; the name and date of birth that identify the patient do not.
  EXPECT_EQ(again.CompletenessCount(), 2);
}

TEST_F(PatientRecordTest, BackgroundTooLongIsRefusedAndTheOldFileKept) {
  ASSERT_TRUE(record.SaveBackground(setup.practicePassword, "", false, false));
  const std::string before = ReadFile(Folder() + "ptbd.oxl");
  // Names and date of birth take 73 characters, the address's tags 19.
  record.background.address = std::string(1918, 'a');
  // 73 + 19 + 1918 = 2010, which is 10 over the 2000 allowed. The check comes before the write, so
  // the old file stays byte for byte.
  env.ui.ExpectMessage("The background details are 10 characters too long");
  EXPECT_FALSE(record.SaveBackground(setup.practicePassword, "", false, false));
  EXPECT_EQ(ReadFile(Folder() + "ptbd.oxl"), before);
  // 73 + 19 + 1908 = 2000 exactly, the largest text that is still accepted, with no room for
  // padding.
  record.background.address.resize(1908);
  EXPECT_TRUE(record.SaveBackground(setup.practicePassword, "", false, false));
}

TEST_F(PatientRecordTest, HistoryFileHoldsTheVersionAndTheHistory) {
  HistoryItem asthma;
  asthma.Change("Asthma", "", "200402181030", "Hill");
  record.history.problems.push_back(asthma);
  ASSERT_TRUE(record.SaveHistory());
  EXPECT_EQ(Decoded(Folder() + "phx.oxl", setup.practicePassword),
            "<VERSION>2.0</VERSION><T>200402181030</T><PNN>100Asthma</PNN><PO>Hill</PO>");
  // The entry is both in memory and in the file at this point, and loading must not double it.
  ASSERT_TRUE(record.LoadHistory(false));
  EXPECT_EQ(record.history.problems.size(), 1u);
}

TEST_F(PatientRecordTest, HistoryFromThePracticeAndTheDiskIsMerged) {
  record.patientPassword = "ann-secret";
  AddStore('e');
  // Puts the background file on the store, which marks it as this patient's first disk;
  // SaveHistory then writes there as well.
  ASSERT_TRUE(record.SaveBackgroundEverywhere(true));
  HistoryItem asthma;
  asthma.Change("Asthma", "", "200402181030", "Hill");
  record.history.problems.push_back(asthma);
  PatientPage page;
  page.number = 30000;
  page.created = "200402181030";
  record.history.pages.push_back(page);
  ASSERT_TRUE(record.SaveHistory());
  const std::string storeHistory = PatientRecord::StorePath(setup.stores[0], "phx");
  ASSERT_TRUE(Decoded(storeHistory, "ann-secret"));

  // The practice copy and the disk then each get a different further entry.
  History practice = record.history, disk = record.history;
  // Both copies share the 10:30 entry and then go separate ways: the practice gains 12:00
  // "severe", the disk 11:00 "mild" and 13:00 "settled". Neither contains the other, so the user
  // is asked about the divergence.
  practice.problems[0].Change("Asthma", "severe", "200402181200", "Hill");
  disk.problems[0].Change("Asthma", "mild", "200402181100", "Ward 4");
  disk.problems[0].Change("Asthma", "settled", "200402181300", "Ward 4");
  ASSERT_TRUE(Encoded(Folder() + "phx.oxl", "<VERSION>2.0</VERSION>" + HistoryText(practice), setup.practicePassword));
  ASSERT_TRUE(Encoded(storeHistory, "<VERSION>2.0</VERSION>" + HistoryText(disk), "ann-secret"));

  env.ui.ExpectMessage("There has been a divergence of the history", Answer::Yes);
  ASSERT_TRUE(record.LoadHistory(false));
  ASSERT_EQ(record.history.problems.size(), 1u);
  // A time far in the future picks the latest entry of the merged item, the disk's 13:00 one.
  EXPECT_EQ(record.history.problems[0].ShownDetailsAt("209912312359"), "settled");
  EXPECT_EQ(record.history.pages.size(), 1u);  // the same page from both copies
}

TEST_F(PatientRecordTest, TheLocalAlternateHistoryIsMergedIn) {
  HistoryItem asthma;
  asthma.Change("Asthma", "", "200402181030", "Hill");
  record.history.problems.push_back(asthma);
  ASSERT_TRUE(record.SaveHistory());
  const std::string local = setup.LocalAlternateRoot() + "ptdt/Lee#Ann#06-09-1975/phx.oxl";
  // Passing true asks for the local copy to be merged in. None exists yet, so the load fails and
  // says so instead of passing over it.
  env.ui.ExpectMessage("unexpected inability to load local history to re-integrate error 20407");
  EXPECT_FALSE(record.LoadHistory(true));

  // Written while the network was down: one entry further.
  History offline = record.history;
  // The offline copy holds everything the practice copy has plus one later entry. That is an
  // extension and not a divergence, so no question is scripted.
  offline.problems[0].Change("Asthma", "worse at night", "200402190900", "Hill");
  fs::create_directories(fs::path(local).parent_path());
  ASSERT_TRUE(Encoded(local, "<VERSION>2.0</VERSION>" + HistoryText(offline), setup.practicePassword));
  ASSERT_TRUE(record.LoadHistory(true));
  ASSERT_EQ(record.history.problems.size(), 1u);
  EXPECT_EQ(record.history.problems[0].ShownDetailsAt("209912312359"), "worse at night");
}

TEST_F(PatientRecordTest, AStoreThatIsNotTheFirstDiskIsAskedForOrSkipped) {
  record.patientPassword = "ann-secret";
  AddStore('e');
  ASSERT_TRUE(record.SaveBackgroundEverywhere(true));
  // Without its background file the store no longer counts as a first disk.
  fs::remove(PatientRecord::StorePath(setup.stores[0], "ptbd"));
  env.ui.ExpectMessage("Disk '" + setup.stores[0].root + "' doesn't appear to be a Disk1", Answer::Cancel);
  // Cancel skips the store, and the result is false because one of the copies was not written.
  EXPECT_FALSE(record.SaveHistory());
  EXPECT_TRUE(fs::exists(Folder() + "phx.oxl"));  // the practice copy is saved all the same
  EXPECT_FALSE(fs::exists(PatientRecord::StorePath(setup.stores[0], "phx")));
}

TEST_F(PatientRecordTest, AnUnreadableHistoryIsKeptAsideNotSavedOver) {
  fs::create_directories(Folder());
  WriteFile(Folder() + "phx.oxl", "not a history at all, damaged");
  env.ui.ExpectMessage("unexpected error 1457");
  env.ui.ExpectMessage("could not be read. It has been kept as");
  // The load still succeeds: the damaged file has been renamed out of the way, so the save below
  // creates a new phx.oxl and the old bytes survive.
  ASSERT_TRUE(record.LoadHistory(false));
  HistoryItem item;
  item.Change("Cough", "", "200402181030", "Hill");
  record.history.problems.push_back(item);
  ASSERT_TRUE(record.SaveHistory());
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(Folder())) {
    // The rest of the kept file's name is not fixed, so the folder is searched by prefix; rfind
    // with position 0 matches only at the start of the name.
    if (entry.path().filename().string().rfind("phx.oxl.unreadable-", 0) == 0) {
      ++kept;
      EXPECT_EQ(ReadFile(entry.path().string()), "not a history at all, damaged");
    }
  }
  EXPECT_EQ(kept, 1);

  // A grammar error is kept aside the same way.
  ASSERT_TRUE(Encoded(Folder() + "phx.oxl", "<VERSION>2.0</VERSION><T>2004</X>", setup.practicePassword));
  env.ui.ExpectMessage("error 510");
  env.ui.ExpectMessage("It has been kept as");
  ASSERT_TRUE(record.LoadHistory(false));
  // The "Cough" entry was still in memory before the load, so an empty list shows that the load
  // replaced it.
  EXPECT_TRUE(record.history.problems.empty());
  EXPECT_FALSE(fs::exists(Folder() + "phx.oxl"));
}

TEST_F(PatientRecordTest, AWrongStorePasswordFailsTheLoadAndBlocksTheSave) {
  record.patientPassword = "ann-secret";
  AddStore('e');
  ASSERT_TRUE(record.SaveBackgroundEverywhere(true));
  ASSERT_TRUE(record.SaveHistory());
  const std::string storeHistory = PatientRecord::StorePath(setup.stores[0], "phx");
  const std::string before = ReadFile(storeHistory);
  // The store's file is sound and only the password is wrong, so it must not be moved aside like a
  // damaged one. The load fails, and the save is refused too, since it would overwrite entries
  // that were not read.
  record.patientPassword = "wrong";
  env.ui.ExpectMessage("Incorrect Password to Decrypt Notes at '" + storeHistory + "'");
  EXPECT_FALSE(record.LoadHistory(false));
  env.ui.ExpectMessage("is not saved");
  EXPECT_FALSE(record.SaveHistory());
  EXPECT_EQ(ReadFile(storeHistory), before);
}

TEST_F(PatientRecordTest, AFullStoreGivesUpItsReserveFileForTheHistory) {
  record.patientPassword = "ann-secret";
  AddStore('e');
  ASSERT_TRUE(record.SaveBackgroundEverywhere(true));
  const std::string reserve = setup.stores[0].root + "Tessar disk1/phb.oxl";
  // A file kept on the store just to take up space, which can be deleted when room is needed for
  // the history.
  WriteFile(reserve, std::string(1000, 'r'));
  HistoryItem item;
  item.Change("Cough", "", "200402181030", "Hill");
  record.history.problems.push_back(item);

  FaultyFiles full;
  // The replacement is a local object, so the former one must be put back before the test ends.
  // Use EXPECT and not ASSERT until then: a failed ASSERT would return early and leave a pointer
  // to a destroyed object.
  Files* previous = SetFiles(&full);
  full.FailOnWrite(2);  // the practice copy is written, the store's first try fails
  EXPECT_TRUE(record.SaveHistory());
  // The failed write made SaveHistory delete the reserve file and try again, and the second try
  // succeeded.
  EXPECT_FALSE(fs::exists(reserve));
  EXPECT_TRUE(Decoded(PatientRecord::StorePath(setup.stores[0], "phx"), "ann-secret"));

  // Without a reserve file left, the history is not saved there and the old file stays.
  const std::string before = ReadFile(PatientRecord::StorePath(setup.stores[0], "phx"));
  record.history.problems[0].Change("Cough", "dry", "200402181100", "Hill");
  // Arms the fault again for the next save, where the practice copy is once more the first write
  // and the store's the second.
  full.FailOnWrite(2);
  env.ui.ExpectMessage("IMPORTANT MESSAGE: \n\n  Space on drive/store   '" + setup.stores[0].root + "'");
  EXPECT_FALSE(record.SaveHistory());
  EXPECT_EQ(ReadFile(PatientRecord::StorePath(setup.stores[0], "phx")), before);
  // The text after the message's last line break must be the support contact, so the user knows
  // whom to call.
  EXPECT_EQ(env.ui.messages.back().substr(env.ui.messages.back().rfind('\n') + 1), setup.supportContact);
  SetFiles(previous);
}

TEST_F(PatientRecordTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  struct Case {
    const char* file;
    const char* message;
    bool (*save)(PatientRecord&);
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case;
  // they get the record as an argument instead.
  const Case cases[] = {
      {"ptbd.oxl", "Unable to save data to background data file ... likely disk full",
       [](PatientRecord& r) { return r.SaveBackground(r.Setup().practicePassword, "", false, false); }},
      {"phx.oxl", "unable to save patient history to ", [](PatientRecord& r) { return r.SaveHistory(); }},
      {"povd.oxl", "Trouble creating patient overview data  error 577f",
       [](PatientRecord& r) { return r.SaveOverview(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A first save without faults gives the old file that the failing save must preserve.
    ASSERT_TRUE(c.save(record));
    const std::string before = ReadFile(Folder() + c.file);
    // Changes something in all three kinds of data, so whichever file is being saved, its new text
    // differs from the old one.
    record.background.address += "+";
    record.history.problems.emplace_back().Change("Cough", "", "200402181030", "Hill");
    record.overview.tasks += "+";
    // A write that fails part-way, the temporary file already made.
    DiskFaults full(DiskStep::Write);
    env.ui.ExpectMessage(c.message);
    EXPECT_FALSE(c.save(record));
    EXPECT_EQ(ReadFile(Folder() + c.file), before);
  }
}

TEST_F(PatientRecordTest, OverviewDataRoundTripsAndIsArchivedUnderTheFirstFreeNumber) {
  // Lists are written as one tag per entry in their order, and fields left empty are not written
  // at all.
  record.overview.doctors = {"D12", "D7"};
  record.overview.nurses = {"N3"};
  record.overview.presentingComplaint = "chest pain";
  record.overview.triageCategory = "2";
  ASSERT_TRUE(record.SaveOverview());
  EXPECT_EQ(Decoded(Folder() + "povd.oxl", setup.practicePassword),
            "<IDofDoctor>D12</IDofDoctor><IDofDoctor>D7</IDofDoctor><IDofNurse>N3</IDofNurse><PC>chest pain</PC>"
            "<TriageCat>2</TriageCat>");
  const OverviewData saved = record.overview;
  record.overview = {};
  ASSERT_TRUE(record.LoadOverview());
  EXPECT_EQ(record.overview, saved);

  // Number 1 is already taken, so the archive must go to number 2 and leave the earlier attendance
  // as it was.
  WriteFile(Folder() + "OLDpovd1.oxl", "an earlier attendance");
  ASSERT_TRUE(record.ArchiveOverview());
  EXPECT_EQ(ReadFile(Folder() + "OLDpovd1.oxl"), "an earlier attendance");
  EXPECT_TRUE(fs::exists(Folder() + "OLDpovd2.oxl"));
  EXPECT_FALSE(fs::exists(Folder() + "povd.oxl"));
  // Nothing left to archive ends at once.
  EXPECT_TRUE(record.ArchiveOverview());
  EXPECT_FALSE(fs::exists(Folder() + "OLDpovd3.oxl"));

  // Archiving moved the file away, so loading now fails with a message, whereas archiving nothing
  // counts as success.
  env.ui.ExpectMessage("Unable to Read Patient's Practice Data (" + Folder() + "povd.oxl)");
  EXPECT_FALSE(record.LoadOverview());
}

TEST_F(PatientRecordTest, PageNumbersAreUnusedAndRunOut) {
  std::set<std::int32_t> seen;
  for (int i = 0; i < 500; ++i) {
    const std::int32_t number = record.NewPageNumber();
    ASSERT_GE(number, 27682);
    ASSERT_LE(number, 60449);
    // A number counts as taken once its page is in history.pages, so each one is added before the
    // next is drawn.
    ASSERT_TRUE(seen.insert(number).second);
    PatientPage page;
    page.number = number;
    record.history.pages.push_back(page);
  }
  record.history.pages.clear();
  // Fills the whole range of 60449 - 27682 + 1 = 32768 numbers except one. Random draws alone
  // could miss the last free number for a long time, yet it has to be found.
  for (std::int32_t number = 27682; number <= 60449; ++number) {
    if (number == 41000) continue;
    PatientPage page;
    page.number = number;
    record.history.pages.push_back(page);
  }
  EXPECT_EQ(record.NewPageNumber(), 41000);
  record.history.pages.emplace_back().number = 41000;
  // With every number in use the result is 0, which lies outside the range and so cannot be
  // mistaken for a page.
  EXPECT_EQ(record.NewPageNumber(), 0);
}

TEST_F(PatientRecordTest, TypedInformationBecomesAPageAndIsStagedForTheStores) {
  record.patientPassword = "ann-secret";
  NewInformation information;
  information.typedText = "Seen today <b>: chest clear, no wheeze, review in two weeks";
  ASSERT_TRUE(record.AddInformation(information));
  ASSERT_EQ(record.history.pages.size(), 1u);
  const PatientPage& page = record.history.pages[0];
  // The description is the first 40 characters of the text, cut before '<' is written as "&lt", so
  // the result is 42 characters long. The closing '>' is left alone.
  EXPECT_EQ(page.description, "Seen today &ltb>: chest clear, no wheeze, ");
  EXPECT_EQ(page.subject, "Text/Opinion");
  EXPECT_EQ(page.specialty, "General Practice");
  EXPECT_EQ(page.enteredBy, "Hill Street Clinic");
  EXPECT_EQ(page.extension, ".txt");
  EXPECT_EQ(page.priority, kPageDisk1);
  const std::string name = "pdf" + std::to_string(page.number) + ".oxl";
  EXPECT_EQ(Decoded(Folder() + name, setup.practicePassword), information.typedText);
  // The same text is kept twice: in the patient's folder under the practice password, and in the
  // temporary folder under the patient's password, ready to be copied to a store. Both keep the
  // '<' as typed.
  EXPECT_EQ(Decoded(record.TempPath(name), "ann-secret"), information.typedText);

  // Only this record's own pages count as staged; closing empties the folder.
  WriteFile(record.TempPath("pdf99.oxl"), "a stranger");
  EXPECT_EQ(record.StagedPageFiles(), std::vector<std::string>{record.TempPath(name)});
  record.Close();
  EXPECT_FALSE(fs::exists(record.TempPath()));
  EXPECT_TRUE(record.patientPassword.empty());

  PatientRecord read(setup);
  read.background = record.background;
  // Reads the page back through a second record, which shows that AddInformation had already saved
  // the history.
  ASSERT_TRUE(read.LoadHistory(false));
  ASSERT_EQ(read.history.pages.size(), 1u);
  EXPECT_EQ(read.history.pages[0].description, page.description);
}

TEST_F(PatientRecordTest, ChosenFilesArePagesAndBadExtensionsAreRefused) {
  WriteFile(folder.File("note.txt"), "a < b");
  WriteFile(folder.File("scan.jpeg2x"), "data");
  NewInformation information;
  PatientPage note;
  note.sourcePath = folder.File("note.txt");
  note.subject = "Letter";
  PatientPage scan;
  scan.sourcePath = folder.File("scan.jpeg2x");
  information.files = {note, scan};
  env.ui.ExpectMessage("The file '" + scan.sourcePath + "' cannot be added");
  // False means that at least one file was refused, not that nothing was added: the note is still
  // stored as a page.
  EXPECT_FALSE(record.AddInformation(information));
  ASSERT_EQ(record.history.pages.size(), 1u);
  // A chosen text file has its '<' written as "&lt" in the stored page, unlike typed text, which
  // is stored unchanged.
  EXPECT_EQ(Decoded(Folder() + "pdf" + std::to_string(record.history.pages[0].number) + ".oxl",
                    setup.practicePassword),
            "a &lt b");
}

TEST_F(PatientRecordTest, NothingIsWrittenOrReadWithoutAPassword) {
  record.history.problems.emplace_back().Change("Cough", "", "200402181030", "Hill");
  ASSERT_TRUE(record.SaveHistory());
  // The record reads the password from the shared set-up at each call, so clearing it here affects
  // the saves and loads that follow.
  setup.practicePassword.clear();
  AddStore('e', false);
  env.ui.ExpectMessage("Unable to open patient background data file");
  EXPECT_FALSE(record.SaveBackgroundEverywhere(true));
  env.ui.ExpectMessage("Trouble creating patient overview data");
  EXPECT_FALSE(record.SaveOverview());
  // A missing password is a failure to read, not damage, so the history file must stay in its
  // place and not be renamed.
  EXPECT_FALSE(record.LoadHistory(false));
  EXPECT_FALSE(fs::exists(Folder() + "ptbd.oxl"));
  EXPECT_FALSE(fs::exists(PatientRecord::StorePath(setup.stores[0], "ptbd")));
  EXPECT_TRUE(fs::exists(Folder() + "phx.oxl"));  // not taken for unreadable
}

TEST_F(PatientRecordTest, UnsafeNamesMakeNoPath) {
  record.background.lastName = "../../etc";
  record.background.firstName = "x/y";
  env.ui.ExpectMessage("Unknown error 1868");
  // A slash could lead out of the data root, so no path is made and the caller gets an empty
  // string.
  EXPECT_EQ(record.PatientPath("ptbd.oxl"), "");
  // '#' separates the parts of a folder name, so it may not occur inside one. Two messages follow:
  // one for the path and one from the save that needed it.
  record.background.lastName = "Lee#1";
  record.background.firstName = "Ann";
  env.ui.ExpectMessage("Unknown error 1868");
  env.ui.ExpectMessage("Trouble creating patient overview data");
  EXPECT_FALSE(record.SaveOverview());
}

TEST_F(PatientRecordTest, EmergencyDetailsAreFoundOnTheHighestLetter) {
  EXPECT_EQ(FindEmergencyDetails(setup.stores), "");
  record.background.emergencyDetails = "Penicillin allergy";
  AddStore('c');
  AddStore('e');
  ASSERT_TRUE(record.SaveEmergencyDetails(setup.stores[1]));
  const std::optional<std::string> text =
      Decoded(setup.stores[1].root + "Tessar disk1/EmergencyDetails.oxl", std::string(Keys().Value("emergency")));
  EXPECT_EQ(text, "Penicillin allergy");
  // The letter of the store is appended to the text, hence the final 'e'. Store c has no details
  // and adds nothing.
  EXPECT_EQ(FindEmergencyDetails(setup.stores), "Penicillin allergye");
  // A damaged file on a higher letter is reported and the scan goes on.
  MobileStore& damaged = AddStore('g');
  WriteFile(damaged.root + "xecd.oxl", "garbage that is not scrambled");
  env.ui.ExpectMessage("Unfortunately failed to load Emergency Details");
  EXPECT_EQ(FindEmergencyDetails(setup.stores), "Penicillin allergye");
}

}  // namespace
}  // namespace lantern::testing

namespace lantern::testing {
namespace {

TEST_F(PatientRecordTest, TheNewestOrTheMostCompleteBackgroundIsChosen) {
  record.patientPassword = "ann-secret";
  AddStore('e', false);
  record.background.address = "1 Hill St";
  record.background.religion = "none";
  record.background.title = "Ms";
  // The practice copy has three entries besides the identity: address, religion and title. The
  // store's copy, saved below, has only a title.
  ASSERT_TRUE(record.SaveBackground(setup.practicePassword, "", false, false));
  const std::string storeCopy = PatientRecord::StorePath(setup.stores[0], "ptbd");
  record.background = {};
  record.background.lastName = "Lee";
  record.background.firstName = "Ann";
  record.background.dateOfBirth = "197509060000";
  record.background.title = "Dr";
  ASSERT_TRUE(record.SaveBackground("ann-secret", storeCopy, false, true));
  // The store's copy is the newer one.
  fs::last_write_time(Folder() + "ptbd.oxl", fs::last_write_time(storeCopy) - std::chrono::hours(1));

  for (const Answer answer : {Answer::Yes, Answer::No}) {
    SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
    env.ui.ExpectMessage("The latest details are located at '" + storeCopy + "' \n but the most detailed are at '" +
                             Folder() + "ptbd.oxl'  ( '3' entries compared '1' )",
                         answer);
    ASSERT_TRUE(record.ChooseBestBackground(true));
    // Yes takes the most detailed copy, the practice's "Ms"; No takes the latest, the store's
    // "Dr".
    EXPECT_EQ(record.background.title, answer == Answer::Yes ? "Ms" : "Dr");
    // The store was added as not in use; finding this patient's background on it switches both
    // flags on.
    EXPECT_TRUE(setup.stores[0].inUse && setup.stores[0].firstDisk);
  }

  // A store that opens with the password but holds another patient is left out.
  record.background.firstName = "Anne";
  ASSERT_TRUE(record.SaveBackground("ann-secret", storeCopy, false, true));
  record.background.firstName = "Ann";
  setup.stores[0].inUse = false;
  env.ui.ExpectMessage("the patient Name/DOB is not the same");
  ASSERT_TRUE(record.ChooseBestBackground(true));
  // The last pass left "Dr" in memory, so "Ms" shows that the practice copy was loaded after the
  // store had been ruled out.
  EXPECT_EQ(record.background.title, "Ms");
  EXPECT_FALSE(setup.stores[0].inUse);
}

}  // namespace
}  // namespace lantern::testing
