#include "patient/data_root.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "patient/patient_names.h"
#include "platform/files.h"
#include "practice_fixture.h"

namespace lantern::testing {
namespace {

namespace fs = std::filesystem;

// The real file system, except that the first whole-file write of one path
// fails, after `before` ran (the network folder going away, say).
class WriteFails final : public Files {
 public:
  explicit WriteFails(std::string path, std::function<void()> before = [] {})
      : path_(std::move(path)), before_(std::move(before)) {
    previous_ = SetFiles(this);
  }
  ~WriteFails() override { SetFiles(previous_); }
  std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) override {
    return RealFiles().ReadAll(path, maxSize);
  }
  std::optional<std::string> ReadAt(const std::string& path, std::uint64_t offset, std::uint64_t size) override {
    return RealFiles().ReadAt(path, offset, size);
  }
  bool WriteAtomic(const std::string& path, std::string_view data) override {
    if (path == path_ && before_) {
      std::exchange(before_, nullptr)();
      return false;
    }
    return RealFiles().WriteAtomic(path, data);
  }
  bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) override {
    return RealFiles().WriteAt(path, offset, data);
  }
  bool Append(const std::string& path, std::string_view data) override { return RealFiles().Append(path, data); }
  std::optional<std::uint64_t> Size(const std::string& path) override { return RealFiles().Size(path); }

 private:
  std::string path_;
  std::function<void()> before_;
  Files* previous_ = nullptr;
};

using Failing = std::optional<WriteFails>;

class DataRootTest : public PracticeFixture {
 public:
  DataRootTest() {
    network = setup.dataRoot;
    ListLeeAndMoss();
  }
  std::set<std::string> NetworkList() {
    std::set<std::string> names;
    for (const OverviewEntry& entry : ReadPracticeOverviewText(*Decoded(network + "povf.oxl", setup.practicePassword))) {
      names.insert(entry.directory);
    }
    return names;
  }
  // A patient's folder in the local alternate folder and on the network.
  std::string Local(const char* last) const { return setup.LocalAlternateRoot() + "ptdt/" + last + "#Ann#06-09-1975/"; }
  std::string Remote(const char* last) const { return network + "ptdt/" + last + "#Ann#06-09-1975/"; }
  // The network folder goes away: now (the next load of the practice list
  // asks, then the work moves to the local alternate folder), or as the list
  // is next saved there.
  Failing LoseNetwork(bool whileSaving) {
    auto lose = [this] { fs::rename(folder.File("data"), folder.File("data-away")); };
    Failing cut;
    if (whileSaving) {
      cut.emplace(network + "povf.oxl", lose);
    } else {
      lose();
      env.ui.ExpectMessage("Not able to Load Overview Data from '" + network + "povf.oxl'", Answer::Ok);
    }
    env.ui.ExpectMessage("Due to the Network Failure");
    return cut;
  }
  void NetworkBack() { fs::rename(folder.File("data-away"), folder.File("data")); }
  std::string network;
};

// The network folder goes away mid-session: the work moves to the local
// alternate folder, edits are made there, and when the folder is back every
// edit reaches the network.
TEST_F(DataRootTest, LostNetworkSwitchesToLocalAndIntegrationBringsEverythingBack) {
  DataRoot root(setup, overview, network);
  ASSERT_TRUE(overview.Load(false, false));
  auto problem = [](const char* name, const char* stamp) {
    HistoryItem item;
    item.Change(name, "seen", stamp, "Hill Street Clinic");
    return item;
  };
  {
    auto lee = Named("Lee");
    lee->history.problems.push_back(problem("asthma", "202612010900"));
    ASSERT_TRUE(lee->SaveHistory());
  }
  const std::string away = folder.File("data-away");
  fs::rename(folder.File("data"), away);

  env.ui.ExpectMessage("Due to the Network Failure\n ( and inability to contact the network drive at '" + network);
  auto lee = Named("Lee");
  ASSERT_TRUE(lee->LoadOverview()) << "read from the local copy";
  EXPECT_TRUE(root.LocalMode());
  EXPECT_EQ(setup.dataRoot, setup.LocalAlternateRoot());
  EXPECT_EQ(lee->overview.presentingComplaint, "cough");

  // Edits while the network is away: Lee's overview, a new patient, a page.
  lee->overview.presentingComplaint = "fever";
  ASSERT_TRUE(lee->SaveOverview());
  ASSERT_TRUE(overview.NotifyChange(*lee));
  auto nye = Named("Nye");
  nye->overview.presentingComplaint = "sprain";
  ASSERT_TRUE(nye->SaveBackground(setup.practicePassword, "", false, false));
  ASSERT_TRUE(nye->SaveOverview());
  ASSERT_TRUE(overview.AddPatient(*nye));
  ASSERT_TRUE(Encoded(lee->PatientPath("pdf40000.oxl"), "page made here", setup.practicePassword));
  lee->history.problems.push_back(problem("fracture", "202612151000"));
  ASSERT_TRUE(lee->SaveHistory());
  // Meanwhile another computer stored a page with the same number on the network.
  ASSERT_TRUE(Encoded(away + "/ptdt/Lee#Ann#06-09-1975/pdf40000.oxl", "page made there", setup.practicePassword));

  // Still away: nothing changes.
  env.ui.ExpectMessage("Not able to access Data across the Network");
  EXPECT_FALSE(root.Reconnect());
  EXPECT_TRUE(root.LocalMode());

  fs::rename(away, folder.File("data"));
  env.ui.ExpectMessage("This computer's copy is kept as 'pdf");
  ASSERT_TRUE(root.Reconnect());
  EXPECT_FALSE(root.LocalMode());
  EXPECT_EQ(setup.dataRoot, network);
  EXPECT_FALSE(fs::exists(setup.LocalAlternateRoot()));

  EXPECT_EQ(NetworkList(), (std::set<std::string>{"Lee#Ann#06-09-1975", "Moss#Ann#06-09-1975", "Nye#Ann#06-09-1975"}));
  auto leeAgain = Named("Lee");
  ASSERT_TRUE(leeAgain->LoadOverview());
  EXPECT_EQ(leeAgain->overview.presentingComplaint, "fever");
  ASSERT_TRUE(leeAgain->LoadHistory(false));
  std::set<std::string> problems;
  for (const HistoryItem& item : leeAgain->history.problems) problems.insert(item.NameAt("999999999999"));
  EXPECT_EQ(problems, (std::set<std::string>{"asthma", "fracture"}));
  auto nyeAgain = Named("Nye");
  ASSERT_TRUE(nyeAgain->LoadOverview());
  EXPECT_EQ(nyeAgain->overview.presentingComplaint, "sprain");
  // The older network copy is kept as a backup; both pages are kept.
  std::set<std::string> povd, pages;
  for (const auto& entry : fs::directory_iterator(network + "ptdt/Lee#Ann#06-09-1975")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("povd", 0) == 0) povd.insert(*Decoded(entry.path().string(), setup.practicePassword));
    if (name.rfind("pdf", 0) == 0) pages.insert(*Decoded(entry.path().string(), setup.practicePassword));
  }
  EXPECT_EQ(povd.size(), 2u);
  EXPECT_EQ(pages, (std::set<std::string>{"page made here", "page made there"}));

  // The other computers see the integrated patients at their next load.
  PracticeOverview other(setup);
  ASSERT_TRUE(other.Load(false, true));
  EXPECT_EQ(other.Records().size(), 3u);
}

// The network folder is a mount that turns read-only mid-session (a bind
// mount here, which needs the right to mount: skipped without it).
TEST_F(DataRootTest, ReadOnlyNetworkSwitchesToLocalAndIntegratesWhenWritableAgain) {
  const std::string mounted = folder.File("mnt");
  fs::create_directories(mounted);
  if (::mount(folder.File("data").c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no right to mount";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mounted};
  auto remount = [&](unsigned long flags) {
    return ::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) == 0;
  };
  network = setup.dataRoot = mounted + "/";
  overview.Clear();
  DataRoot root(setup, overview, network);
  ASSERT_TRUE(overview.Load(false, false));
  ASSERT_TRUE(remount(MS_RDONLY));

  env.ui.ExpectMessage("Due to the Network Failure");
  auto lee = Named("Lee");
  lee->overview.presentingComplaint = "fever";
  ASSERT_TRUE(lee->SaveOverview());
  ASSERT_TRUE(overview.NotifyChange(*lee));
  EXPECT_TRUE(root.LocalMode());

  env.ui.ExpectMessage("Not able to access Data across the Network");
  EXPECT_FALSE(root.Reconnect()) << "still read-only";
  ASSERT_TRUE(remount(0));
  ASSERT_TRUE(root.Reconnect());
  auto again = Named("Lee");
  ASSERT_TRUE(again->LoadOverview());
  EXPECT_EQ(again->overview.presentingComplaint, "fever");
  EXPECT_FALSE(fs::exists(setup.LocalAlternateRoot()));
}


// A new patient's files are written on the network, then the network is lost
// before the practice list on it could take the patient: either before the
// list is read, or while it is being saved. The patient is listed in the
// local alternate folder with its files, and reaches the network's list at
// integration.
TEST_F(DataRootTest, APatientAddedAsTheNetworkIsLostIsListedLocallyAndIntegrated) {
  struct Case {
    bool whileSaving;
    const char* last;
  } cases[] = {{false, "Nye"}, {true, "Orr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    DataRoot root(setup, overview, network);
    ASSERT_TRUE(overview.Load(false, false));
    auto patient = Patient(c.last, "sprain");
    const std::string key = patient->DirectoryName();
    Failing cut = LoseNetwork(c.whileSaving);
    ASSERT_TRUE(overview.AddPatient(*patient));
    cut.reset();
    EXPECT_TRUE(root.LocalMode());
    EXPECT_NE(overview.FindPatient(key), nullptr);
    PracticeOverview local(setup);
    ASSERT_TRUE(local.Load(false, true));
    ASSERT_NE(local.FindPatient(key), nullptr) << "listed in the local file, with its files";
    EXPECT_EQ(local.FindPatient(key)->overview.presentingComplaint, "sprain");

    NetworkBack();
    ASSERT_TRUE(root.Reconnect());
    EXPECT_EQ(NetworkList().count(key), 1u);
    EXPECT_EQ(NetworkList().size(), c.whileSaving ? 4u : 3u);
  }
}

// Lee's new complaint is written on the network, which is lost before the
// change is told or while it is saved: the local copies made from the list
// as it stood must not undo it, on this computer or at integration.
TEST_F(DataRootTest, AChangeToldAsTheNetworkIsLostIsKept) {
  struct Case {
    bool whileSaving;
    const char* complaint;
  } cases[] = {{false, "fever"}, {true, "rash"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.complaint);
    DataRoot root(setup, overview, network);
    ASSERT_TRUE(overview.Load(false, false));
    auto lee = Named("Lee");
    ASSERT_TRUE(lee->LoadOverview());
    lee->overview.presentingComplaint = c.complaint;
    ASSERT_TRUE(lee->SaveOverview());
    Failing cut = LoseNetwork(c.whileSaving);
    ASSERT_TRUE(overview.NotifyChange(*lee));
    cut.reset();
    auto local = Named("Lee");
    ASSERT_TRUE(local->LoadOverview());
    EXPECT_EQ(local->overview.presentingComplaint, c.complaint);

    NetworkBack();
    ASSERT_TRUE(root.Reconnect());
    auto again = Named("Lee");
    ASSERT_TRUE(again->LoadOverview());
    EXPECT_EQ(again->overview.presentingComplaint, c.complaint);
  }
}

// A discharge whose save is cut off by the loss is made on the local list.
TEST_F(DataRootTest, ADischargeCutOffByALostNetworkIsMadeLocally) {
  DataRoot root(setup, overview, network);
  ASSERT_TRUE(overview.Load(false, false));
  Failing cut = LoseNetwork(true);
  ASSERT_TRUE(overview.RemovePatient(*Named("Moss")));
  cut.reset();
  EXPECT_TRUE(root.LocalMode());
  PracticeOverview local(setup);
  ASSERT_TRUE(local.Load(false, true));
  EXPECT_EQ(local.FindPatient("Moss#Ann#06-09-1975"), nullptr);
  EXPECT_NE(local.FindPatient("Lee#Ann#06-09-1975"), nullptr);
}

// Integration stops at the first error, says why, and keeps the local
// alternate folder (and local mode) for the next try; the network keeps every
// patient file it had. Lee and Moss were listed before the network was lost,
// Nye was added while it was away.
struct IntegrationError {
  const char* name;
  std::function<void(DataRootTest&, Failing&)> arrange;  // the network is back
  std::vector<const char*> messages;  // each answered with OK
};

void PrintTo(const IntegrationError& error, std::ostream* out) { *out << error.name; }

class IntegrationErrorTest : public DataRootTest, public ::testing::WithParamInterface<IntegrationError> {};

TEST_P(IntegrationErrorTest, StopsAndKeepsTheLocalFolder) {
  DataRoot root(setup, overview, network);
  const std::string away = folder.File("data-away");
  fs::rename(folder.File("data"), away);
  env.ui.ExpectMessage("Due to the Network Failure");
  ASSERT_TRUE(root.ConfirmDataRoot());
  auto nye = Patient("Nye");
  ASSERT_TRUE(Encoded(nye->PatientPath("pdf30000.oxl"), "page made here", setup.practicePassword));
  auto lee = Named("Lee");
  ASSERT_TRUE(lee->LoadBackground(setup.practicePassword, "", true));
  lee->background.address = "2 Hill Street";
  ASSERT_TRUE(lee->SaveBackground(setup.practicePassword, "", false, false));
  NetworkBack();
  const std::string leeOnNetwork = *Decoded(Remote("Lee") + "ptbd.oxl", setup.practicePassword);

  Failing failing;
  GetParam().arrange(*this, failing);
  for (const char* text : GetParam().messages) env.ui.ExpectMessage(text);
  EXPECT_FALSE(root.Reconnect());
  failing.reset();
  EXPECT_TRUE(root.LocalMode());
  EXPECT_EQ(setup.dataRoot, setup.LocalAlternateRoot());
  EXPECT_TRUE(fs::exists(Local("Nye") + "ptbd.oxl"));
  EXPECT_TRUE(fs::exists(Local("Nye") + "pdf30000.oxl"));
  const auto leeHere = Decoded(Local("Lee") + "ptbd.oxl", setup.practicePassword);
  ASSERT_TRUE(leeHere);
  const auto leeNow = Decoded(Remote("Lee") + "ptbd.oxl", setup.practicePassword);
  EXPECT_TRUE(leeNow == leeOnNetwork || leeNow == leeHere) << "the network's copy of Lee is kept or replaced whole";
}

const std::string kTooLarge(2300000, 'x');  // beyond the largest file a scrambler holds

INSTANTIATE_TEST_SUITE_P(
    DataRoot, IntegrationErrorTest,
    ::testing::Values(
        IntegrationError{"LeeInUseElsewhere",
                         [](DataRootTest& f, Failing&) {
                           const std::string marker = MarkerText({"202612151500", "Ward 2", "host-b"}, "f");
                           ASSERT_TRUE(
                               PatientFixture::Encoded(f.Remote("Lee") + "mk.oxl", marker, f.setup.practicePassword));
                         },
                         {"This Patient's record is marked out as being used",
                          "Cannot continue Integration as patients being integrated in use"}},
        IntegrationError{"UnknownFolderName",
                         [](DataRootTest& f, Failing&) {
                           fs::create_directories(f.setup.LocalAlternateRoot() + "ptdt/Nobody");
                         },
                         {"Unknown error 1868 'Nobody'"}},
        IntegrationError{"NewPatientFolderCannotBeMade",
                         [](DataRootTest& f, Failing&) { WriteFile(f.network + "ptdt/Nye#Ann#06-09-1975", "a file"); },
                         {"Unable to copy new patient's directory/Folder name to Network data"}},
        IntegrationError{"NewPatientFileUnreadable1576",
                         [](DataRootTest& f, Failing&) { WriteFile(f.Local("Nye") + "pdf31000.oxl", kTooLarge); },
                         {"Unexpected error 1576"}},
        IntegrationError{"NewPatientFileNotWritten1582",
                         [](DataRootTest& f, Failing& failing) { failing.emplace(f.Remote("Nye") + "pdf30000.oxl"); },
                         {"Unexpected error 1582"}},
        IntegrationError{"NewerLocalCopyUnreadable1762",
                         [](DataRootTest& f, Failing&) { WriteFile(f.Local("Lee") + "povd.oxl", kTooLarge); },
                         {"failed local load    1762"}},
        IntegrationError{"NewerCopyNotWritten1766",
                         [](DataRootTest& f, Failing& failing) { failing.emplace(f.Remote("Lee") + "ptbd.oxl"); },
                         {"failed to save to network 1766"}},
        IntegrationError{"NetworkOverviewUndecodable",
                         [](DataRootTest& f, Failing&) {
                           ASSERT_TRUE(PatientFixture::Encoded(f.network + "povf.oxl", "<VERSION>2.0</VERSION>",
                                                               "another-password"));
                         },
                         {"unable to decrypt povf.oxl at network to integrate it"}}),
    [](const ::testing::TestParamInfo<IntegrationError>& which) { return std::string(which.param.name); });

// While the network was lost, this computer added a page numbered 40000 to
// Lee's record, and another computer on the network added its own page
// 40000; each side's history lists its page. Integration keeps both pages,
// each listed once and opening its own file, and says which was renumbered.
TEST_F(DataRootTest, PagesNumberedAlikeOnBothSidesStayApartInTheMergedHistory) {
  DataRoot root(setup, overview, network);
  auto page = [](const char* description) {
    PatientPage made;
    made.number = 40000;
    made.created = "202612151000";
    made.description = description;
    made.extension = ".txt";
    made.enteredBy = "Hill Street Clinic";
    return made;
  };
  const std::string away = folder.File("data-away");
  fs::rename(folder.File("data"), away);
  env.ui.ExpectMessage("Due to the Network Failure");
  ASSERT_TRUE(root.ConfirmDataRoot());
  auto lee = Named("Lee");
  lee->history.pages.push_back(page("made here"));
  ASSERT_TRUE(lee->SaveHistory());
  ASSERT_TRUE(Encoded(lee->PatientPath("pdf40000.oxl"), "page made here", setup.practicePassword));
  History there;
  there.pages.push_back(page("made there"));
  const std::string networkLee = away + "/ptdt/Lee#Ann#06-09-1975/";
  ASSERT_TRUE(Encoded(networkLee + "phx.oxl", "<VERSION>2.0</VERSION>" + HistoryText(there), setup.practicePassword));
  ASSERT_TRUE(Encoded(networkLee + "pdf40000.oxl", "page made there", setup.practicePassword));
  NetworkBack();

  env.ui.ExpectMessage("The page 'pdf40000.oxl' of Lee#Ann#06-09-1975 was made both on this computer and on the "
                       "network. This computer's copy is kept as 'pdf");
  ASSERT_TRUE(root.Reconnect());
  auto again = Named("Lee");
  ASSERT_TRUE(again->LoadHistory(false));
  std::map<std::string, std::string> opened;  // description: what its page file holds
  std::set<std::int32_t> numbers;
  for (const PatientPage& listed : again->history.pages) {
    numbers.insert(listed.number);
    opened[listed.description] =
        Decoded(again->PatientPath(PageFileName(listed.number)), setup.practicePassword).value_or("no file");
  }
  EXPECT_EQ(opened, (std::map<std::string, std::string>{{"made here", "page made here"},
                                                        {"made there", "page made there"}}));
  EXPECT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers.count(40000), 1u) << "the network's page keeps its number";
}

// The open record's pages staged for the patient's stores are written into
// the local folder when the network is lost: the network's own pages
// scrambled again (at another time, so other bytes), not pages made twice.
TEST_F(DataRootTest, TheOpenRecordsStagedPagesAreNotTakenForPagesMadeTwice) {
  DataRoot root(setup, overview, network);
  ASSERT_TRUE(overview.Load(false, false));
  auto lee = Named("Lee");
  lee->patientPassword = "ann-secret";
  NewInformation information;
  information.typedText = "chest clear";
  ASSERT_TRUE(lee->AddInformation(information));
  ASSERT_TRUE(lee->SaveHistory());
  const std::string page = PageFileName(lee->history.pages.at(0).number);
  const std::string onNetwork = ReadFile(lee->PatientPath(page));
  root.current = lee.get();
  const std::string away = folder.File("data-away");
  fs::rename(folder.File("data"), away);
  env.clock.Advance(97);
  env.ui.ExpectMessage("Due to the Network Failure");
  ASSERT_TRUE(root.ConfirmDataRoot());
  ASSERT_NE(ReadFile(lee->PatientPath(page)), onNetwork) << "scrambled again";
  NetworkBack();

  ASSERT_TRUE(root.Reconnect());
  auto again = Named("Lee");
  ASSERT_TRUE(again->LoadHistory(false));
  EXPECT_EQ(again->history.pages.size(), 1u);
  int pageFiles = 0;
  for (const auto& entry : fs::directory_iterator(network + "ptdt/Lee#Ann#06-09-1975")) {
    pageFiles += PageNumberOfFile(entry.path().filename().string()) ? 1 : 0;
  }
  EXPECT_EQ(pageFiles, 1);
}

TEST_F(DataRootTest, DeleteDataFolderRemovesOnlyWhatItCanIdentify) {
  const std::string tree = folder.File("tree") + "/";
  fs::create_directories(tree + "ptdt/Lee#Ann#06-09-1975");
  WriteFile(tree + "povf.oxl", "x");
  WriteFile(tree + ".povf.oxl.lock", "");
  WriteFile(tree + "ptdt/Lee#Ann#06-09-1975/phx.oxl.unreadable-1", "x");
  ASSERT_TRUE(Encoded(tree + "ptdt/Lee#Ann#06-09-1975/mk.oxl", FreeMarkerText("2.0"), setup.practicePassword));

  struct Case {
    const char* name;  // made in the patient folder
    bool link;
    const char* message;
  } cases[] = {
      {"letter.doc", false, "not happy to delete this unidentified file !!"},
      {"linked.oxl", true, "not happy to delete this unidentified file !!"},
  };
  for (const Case& c : cases) {
    const std::string path = tree + "ptdt/Lee#Ann#06-09-1975/" + c.name;
    if (c.link) {
      fs::create_symlink(folder.File("outside.oxl"), path);
    } else {
      WriteFile(path, "x");
    }
    env.ui.ExpectMessage(c.message);
    EXPECT_FALSE(DeleteDataFolder(tree, setup.practicePassword, false));
    EXPECT_TRUE(fs::exists(tree + "povf.oxl")) << "nothing is deleted after the scan stops";
    fs::remove(path);
  }

  Marker marker{"202612151500", "Ward 2", "host-b"};
  ASSERT_TRUE(Encoded(tree + "ptdt/Lee#Ann#06-09-1975/mk.oxl", MarkerText(marker, "f"), setup.practicePassword));
  env.ui.ExpectMessage("error 7897 .. mk.oxl file in use");
  EXPECT_FALSE(DeleteDataFolder(tree, setup.practicePassword, false));
  env.ui.ExpectMessage("error 7896 .. unable to confirm mk.oxl not in use");
  EXPECT_FALSE(DeleteDataFolder(tree, "wrong-password", false));

  EXPECT_TRUE(DeleteDataFolder(tree, setup.practicePassword, true));
  EXPECT_FALSE(fs::exists(tree));
}

TEST_F(DataRootTest, LeftoversOfAnEarlierLossDecideWhereTheWorkGoesOn) {
  DataRoot root(setup, overview, network);
  const std::string local = setup.LocalAlternateRoot();
  EXPECT_EQ(root.CheckLeftovers(), DataRoot::Leftovers::Network);

  fs::create_directories(local + "ptdt");
  env.ui.ExpectMessage("Last Time Shut down did not fully re-integrate data with network.", Answer::Ok);
  EXPECT_EQ(root.CheckLeftovers(), DataRoot::Leftovers::BackToStartBox);
  EXPECT_TRUE(fs::exists(local + "ptdt"));
  env.ui.ExpectMessage("If you press 'CANCEL' data that was saved only on this computer will be lost.", Answer::Cancel);
  EXPECT_EQ(root.CheckLeftovers(), DataRoot::Leftovers::Network);
  EXPECT_FALSE(fs::exists(local));

  fs::create_directories(local + "ptdt");
  WriteFile(local + "povf.oxl", "x");
  env.ui.ExpectMessage("Network was down last time logged onto practice ...continuing same.");
  EXPECT_EQ(root.CheckLeftovers(), DataRoot::Leftovers::Local);
  EXPECT_TRUE(root.LocalMode());
  EXPECT_EQ(setup.dataRoot, local);
}

TEST_F(DataRootTest, ResetPracticeListKeepsThePatientFolders) {
  DataRoot root(setup, overview, network);
  env.ui.ExpectMessage("Are you sure you wish to delete the list of patients", Answer::No);
  EXPECT_FALSE(root.ResetPracticeList(true));
  env.ui.ExpectMessage("Are you sure you wish to delete the list of patients", Answer::Yes);
  env.ui.ExpectMessage("Can only perform this function on the computer on which the patient data resides");
  EXPECT_FALSE(root.ResetPracticeList(false));
  EXPECT_EQ(NetworkList().size(), 2u);

  env.ui.ExpectMessage("Are you sure you wish to delete the list of patients", Answer::Yes);
  env.ui.ExpectMessage("Successfully Reset / Deleted all of data regarding patients presently at practice");
  ASSERT_TRUE(root.ResetPracticeList(true));
  EXPECT_TRUE(NetworkList().empty());
  EXPECT_TRUE(overview.Records().empty());
  EXPECT_TRUE(fs::exists(network + "ptdt/Lee#Ann#06-09-1975/ptbd.oxl"));
}

TEST_F(DataRootTest, CheckNetworkLocation) {
  EXPECT_EQ(CheckNetworkLocation(network.substr(0, network.size() - 1), true), network);
  EXPECT_EQ(CheckNetworkLocation("/mnt/practice-not-mounted", false), "/mnt/practice-not-mounted/");
  env.ui.ExpectMessage("will have within it the directory 'ptdt'.");
  EXPECT_FALSE(CheckNetworkLocation(network + "ptdt", false));
  env.ui.ExpectMessage("for your network data directory is not able to be found.");
  EXPECT_FALSE(CheckNetworkLocation("/mnt/practice-not-mounted", true));
}

}  // namespace
}  // namespace lantern::testing
