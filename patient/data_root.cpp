// The data root: the fall-back to the local alternate folder, integration
// back into the network folder, and the deletion of a data folder.
#include "patient/data_root.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "crypto/scrambler.h"
#include "document/tagged_text.h"
#include "patient/patient_names.h"
#include "patient/store_files.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;

const char kNoLocalOverview[] = "Unable to create local povf.oxl to save practice overview data to !! error 1286";
const char kUnidentified[] = "not happy to delete this unidentified file !!";
const char kReadFailed1576[] = "Unexpected error 1576";
const char kWriteFailed1582[] = "Unexpected error 1582";
const char kNetworkOverviewUnreadable[] = "unable to re-integrate povf as cannot read at network";
constexpr std::uint64_t kMaxFile = static_cast<std::uint64_t>(Scrambler::kMaxFileSize);

std::int64_t ModifiedNanoseconds(const std::string& path) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  return error ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The network folder holds the practice overview and can be written: a
// mount turned read-only is lost as surely as one that is gone.
bool NetworkUsable(const std::string& root) {
  struct statvfs mount {};
  return Exists(root + "povf.oxl") && !(::statvfs(root.c_str(), &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0);
}

// The program folder lets this program make folders: one "DirForTestN/" with
// the first free number can be made and removed.
bool CanMakeFolders(const std::string& programFolder) {
  for (int n = 0; n < 1000; ++n) {
    const std::string test = programFolder + "DirForTest" + std::to_string(n);
    if (Exists(test)) continue;
    std::error_code error;
    return fs::create_directory(test, error) && fs::remove(test, error);
  }
  return false;
}

std::unique_ptr<PatientRecord> RecordFor(PatientSetup& setup, const PatientName& name) {
  auto record = std::make_unique<PatientRecord>(setup);
  record->background.lastName = name.lastName;
  record->background.firstName = name.firstName;
  record->background.dateOfBirth = name.dateOfBirth;
  record->duplicate = name.duplicate;
  return record;
}

// The ".oxl" files directly in a folder, by name; links and folders are left out.
std::vector<std::string> OxlFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name[0] != '.' && EndsWith(name, ".oxl") && fs::is_regular_file(it->symlink_status(error))) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

DataRoot::DataRoot(PatientSetup& setup, PracticeOverview& overview, std::string networkRoot)
    : setup_(setup), overview_(overview), networkRoot_(std::move(networkRoot)) {
  setup_.confirmDataRoot = [this] { return ConfirmDataRoot(); };
}

DataRoot::~DataRoot() { setup_.confirmDataRoot = [] { return true; }; }

bool DataRoot::ConfirmDataRoot() {
  if (localMode_ || switching_) return true;
  if (NetworkUsable(networkRoot_)) return true;
  // The switch itself uses the scrambler: whatever it holds is put back.
  Scrambler& scrambler = PatientScrambler();
  const std::string held(scrambler.Text());
  const bool switched = SwitchToLocal();
  scrambler.Clear();
  scrambler.AppendText(held);
  return switched;
}

bool DataRoot::SwitchToLocal() {
  ShowMessage("Due to the Network Failure\n ( and inability to contact the network drive at '" + setup_.dataRoot +
                  "' ), \nwhat Data there is at this computer is now being backed up locally to await network being "
                  "up again.\n\nN.B. if you are not sure why your computer is unable to contact the network Patient "
                  "Data location... click help... goto the index and documentation... and select 'Setting up "
                  "Tessar on a network'",
              "", Buttons::Ok, Icon::Information);
  if (!CanMakeFolders(setup_.programFolder)) {
    ShowMessage("Unfortunately the computer you are working with will not allow creation of directories where they "
                "are needed for this program to run.\n\nPlease ask your administrator to allow this program to "
                "create folders in '" +
                setup_.programFolder + "'.");
    return false;
  }
  localMode_ = true;
  setup_.dataRoot = setup_.LocalAlternateRoot();
  for (const std::string& folder : {setup_.dataRoot, setup_.dataRoot + "ptdt/"}) {
    if (!EnsureFolder(folder)) {
      ShowMessage(" Unable to create directory '" + folder + "' to save network/patient data to ");
      return false;
    }
  }
  if (!overview_.Rewrite()) {
    ShowMessage(kNoLocalOverview);
    return false;
  }
  switching_ = true;
  for (const PracticeOverview::Listed& listed : overview_.Records()) {
    PatientRecord& record = *listed.record;
    if (current != nullptr && record.DirectoryName() == current->DirectoryName()) continue;
    if (record.LogOn(true, true)) {
      record.SaveBackground(setup_.practicePassword, "", false, false);
      record.SaveOverview();
      record.SignOff();
    }
  }
  if (current != nullptr) {
    current->SaveBackground(setup_.practicePassword, "", false, false);
    current->SaveHistory();
    Scrambler& scrambler = PatientScrambler();
    for (const std::string& staged : current->StagedPageFiles()) {
      if (!scrambler.LoadFile(staged) || !scrambler.Decode(current->patientPassword)) {
        ShowMessage("Failed decrypt");
        continue;
      }
      if (!scrambler.Encode(setup_.practicePassword) ||
          scrambler.SaveFile(current->PatientPath(fs::path(staged).filename().string())) != Scrambler::kWritten) {
        ShowMessage("failed save");
      }
    }
  }
  switching_ = false;
  return true;
}

bool DataRoot::Reconnect() {
  if (!NetworkUsable(networkRoot_)) {
    ShowMessage("Not able to access Data across the Network", "", Buttons::Ok, Icon::Information);
    return false;
  }
  setup_.dataRoot = networkRoot_;
  const bool wasLocal = localMode_;
  localMode_ = false;
  if (wasLocal && !Integrate()) {
    setup_.dataRoot = setup_.LocalAlternateRoot();
    localMode_ = true;
    return false;
  }
  return true;
}

// The newer-copy rule for "ptbd.oxl" and "povd.oxl": the network copy stays
// when it is as new or newer; otherwise it is first kept under its name with
// the last 8 digits of the local copy's time, and the local copy written
// over it. The backup is a copy, not a rename, so that the network copy stays
// in place until the local one replaces it in one step: a failed write leaves
// the patient's file where the other computers read it.
bool DataRoot::NewerCopy(PatientRecord& record, const std::string& name) {
  const std::string local = setup_.LocalAlternateRoot() + "ptdt/" + record.DirectoryName() + "/" + name;
  const std::string network = record.PatientPath(name);
  if (!Exists(local)) return false;
  // Compared to the nanosecond: an edit made here within the same second as
  // the network copy must not lose to it.
  const std::int64_t localTime = FileSeconds(local);
  if (Exists(network) && ModifiedNanoseconds(network) >= ModifiedNanoseconds(local)) return true;
  if (Exists(network)) {
    std::string digits = std::to_string(localTime);
    if (digits.size() > 8) digits = digits.substr(digits.size() - 8);
    const std::string stem = record.PatientPath(name.substr(0, name.size() - 4) + digits);
    std::string backup = stem + ".oxl";
    for (int n = 2; Exists(backup) && n <= 100; ++n) backup = stem + "-" + std::to_string(n) + ".oxl";
    const std::optional<std::string> old = TheFiles().ReadAll(network, kMaxFile);
    if (!old || Exists(backup) || !TheFiles().WriteAtomic(backup, *old)) {
      ShowMessage("unable to make backup copy before overwriting at network");
      return false;
    }
    std::error_code error;
    fs::last_write_time(backup, fs::last_write_time(network, error), error);
  }
  const std::optional<std::string> bytes = TheFiles().ReadAll(local, kMaxFile);
  if (!bytes) {
    ShowMessage("failed local load    1762");
    return false;
  }
  if (!TheFiles().WriteAtomic(network, *bytes)) {
    ShowMessage("failed to save to network 1766");
    return false;
  }
  return true;
}

// Two copies of one page: the same bytes, or the same text under the
// practice password. Scrambling is seeded by the time, so a page scrambled
// again (the open record's pages staged for the stores and written back here
// when the network was lost) has other bytes but is the same page.
bool DataRoot::SamePage(const std::string& here, const std::string& therePath) {
  const std::optional<std::string> there = TheFiles().ReadAll(therePath, kMaxFile);
  if (!there) return false;
  if (*there == here) return true;
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  if (!scrambler.AppendText(here) || !scrambler.Decode(setup_.practicePassword)) return false;
  const std::string plain(scrambler.Text());
  scrambler.Clear();
  return scrambler.AppendText(*there) && scrambler.Decode(setup_.practicePassword) && scrambler.Text() == plain;
}

// Pages that this computer and the network numbered alike but that hold
// different pages. The histories are merged page by page number, so this
// computer's page takes a number free on both sides, in its file name and in
// the local history's page list, before the merge; each renumbering is told.
// The local folder stays consistent at every step: the page is copied to its
// new name, the history rewritten, and only then the old file removed.
bool DataRoot::SeparateClashingPages(PatientRecord& record, const std::string& localFolder, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> clashes;  // file name, its bytes
  for (const std::string& file : OxlFiles(localFolder)) {
    if (!PageNumberOfFile(file) || !Exists(record.PatientPath(file))) continue;
    std::optional<std::string> here = TheFiles().ReadAll(localFolder + file, kMaxFile);
    if (!here) {
      ShowMessage(kReadFailed1576);
      return false;
    }
    if (!SamePage(*here, record.PatientPath(file))) clashes.emplace_back(file, std::move(*here));
  }
  if (clashes.empty()) return true;

  History history;
  const std::string historyPath = localFolder + "phx.oxl";
  const bool hasHistory = Exists(historyPath);
  if (hasHistory) {
    const std::optional<std::string> text =
        PatientRecord::ReadScrambled(historyPath, setup_.practicePassword, nullptr);
    if (!text) {
      ShowMessage(kReadFailed1576);
      return false;
    }
    if (!ReadHistoryText(*text, history)) return false;  // told by the reader
  }

  // New numbers: not listed in the local history, no file on either side.
  record.history.pages = history.pages;
  std::vector<std::string> renamed;
  auto removeMade = [&] {
    std::error_code error;
    for (const std::string& made : renamed) fs::remove(localFolder + made, error);
  };
  for (const auto& [file, bytes] : clashes) {
    std::int32_t number = 0;
    for (int tries = 0; tries < 1000 && number == 0; ++tries) {
      const std::int32_t candidate = record.NewPageNumber();
      const std::string page = PageFileName(candidate);
      if (candidate != 0 && !Exists(record.PatientPath(page)) && !Exists(localFolder + page)) number = candidate;
    }
    if (number == 0 || !TheFiles().WriteAtomic(localFolder + PageFileName(number), bytes)) {
      record.history.pages.clear();
      removeMade();
      ShowMessage(kWriteFailed1582);
      return false;
    }
    renamed.push_back(PageFileName(number));
    PatientPage reserved;
    reserved.number = number;
    record.history.pages.push_back(reserved);
    const std::int32_t old = *PageNumberOfFile(file);
    for (PatientPage& page : history.pages) {
      if (page.number == old) page.number = number;
    }
  }
  record.history.pages.clear();
  if (hasHistory) {
    if (!PatientRecord::WriteScrambled(historyPath, FreeMarkerText(RecordVersion()) + HistoryText(history),
                                       setup_.practicePassword)) {
      removeMade();
      ShowMessage(kWriteFailed1582);
      return false;
    }
  }
  for (std::size_t i = 0; i < clashes.size(); ++i) {
    std::error_code error;
    if (!fs::remove(localFolder + clashes[i].first, error)) {
      ShowMessage(kWriteFailed1582);
      return false;
    }
    ShowMessage("The page '" + clashes[i].first + "' of " + name +
                    " was made both on this computer and on the network. This computer's copy is kept as '" +
                    renamed[i] + "'.",
                "", Buttons::Ok, Icon::Information);
  }
  return true;
}

bool DataRoot::IntegratePatient(const std::string& name, std::vector<OverviewEntry>& integrated) {
  const std::optional<PatientName> parsed = ParsePatientDirectory(name);
  if (!parsed) {
    ShowUnknownFolderName(name);
    return false;
  }
  const std::string localFolder = setup_.LocalAlternateRoot() + "ptdt/" + name + "/";
  std::unique_ptr<PatientRecord> record = RecordFor(setup_, *parsed);
  const std::string networkFolder = record->PatientPath();
  const bool onNetwork = fs::is_directory(networkFolder);
  if (!onNetwork && (!EnsureFolder(networkRoot_ + "ptdt/") || !EnsureFolder(networkFolder))) {
    ShowMessage("Unable to copy new patient's directory/Folder name to Network data");
    return false;
  }
  if (!record->LogOn(false, true)) {
    ShowMessage("Cannot continue Integration as patients being integrated in use");
    return false;
  }
  bool ok = !onNetwork || SeparateClashingPages(*record, localFolder, name);
  for (const std::string& file : OxlFiles(localFolder)) {
    if (!ok) break;
    if (file == "mk.oxl") continue;
    if (file == "phx.oxl") {
      if (onNetwork || Exists(record->PatientPath(file))) {
        ok = record->LoadHistory(true) && record->SaveHistory();
        continue;
      }
    } else if (file == "ptbd.oxl" || file == "povd.oxl") {
      if (onNetwork) {
        ok = NewerCopy(*record, file);
        continue;
      }
    }
    const std::optional<std::string> bytes = TheFiles().ReadAll(localFolder + file, kMaxFile);
    if (!bytes) {
      ShowMessage(kReadFailed1576);
      ok = false;
      break;
    }
    const std::string target = record->PatientPath(file);
    if (Exists(target)) {
      // The same page on both sides; a different one appearing here since
      // the clashes were separated keeps the local folder for the next try.
      if (SamePage(*bytes, target)) continue;
      ShowMessage(kWriteFailed1582);
      ok = false;
      break;
    }
    if (!TheFiles().WriteAtomic(target, *bytes)) {
      ShowMessage(kWriteFailed1582);
      ok = false;
    }
  }
  record->SignOff();
  if (ok) {
    integrated.push_back(
        {name, FileSeconds(record->PatientPath("povd.oxl")), FileSeconds(record->PatientPath("ptbd.oxl"))});
  }
  return ok;
}

bool DataRoot::MergeOverview(std::vector<OverviewEntry>& integrated) {
  const std::string path = networkRoot_ + "povf.oxl";
  FileLock lock(path, overview_.lockWait * 6);
  Scrambler& scrambler = PatientScrambler();
  if (!lock.Held() || !scrambler.LoadFile(path)) {
    ShowMessage(kNetworkOverviewUnreadable);
    return false;
  }
  if (!scrambler.Decode(setup_.practicePassword)) {
    ShowMessage("unable to decrypt povf.oxl at network to integrate it");
    return false;
  }
  const std::vector<OverviewEntry> network = ReadPracticeOverviewText(scrambler.Text());
  std::unordered_map<std::string, const OverviewEntry*> onNetwork;
  for (const OverviewEntry& entry : network) onNetwork.emplace(entry.directory, &entry);
  std::vector<OverviewEntry> list;
  std::unordered_map<std::string, bool> taken;
  for (OverviewEntry entry : integrated) {
    const auto found = onNetwork.find(entry.directory);
    if (found != onNetwork.end()) {
      // Always a new time, so that every computer re-reads what was integrated.
      entry.povdTime = std::max(entry.povdTime, found->second->povdTime + 1);
      entry.ptbdTime = std::max(entry.ptbdTime, found->second->ptbdTime + 1);
    }
    if (taken.emplace(entry.directory, true).second) list.push_back(entry);
  }
  for (const OverviewEntry& entry : network) {
    if (taken.emplace(entry.directory, true).second) list.push_back(entry);
  }
  scrambler.Clear();
  if (!scrambler.AppendText(PracticeOverviewText(list, RecordVersion())) || !scrambler.Encode(setup_.practicePassword) ||
      scrambler.SaveFile(path) != Scrambler::kWritten) {
    ShowMessage(kNetworkOverviewUnreadable);
    return false;
  }
  return true;
}

bool DataRoot::Integrate() {
  const std::string localData = setup_.LocalAlternateRoot() + "ptdt/";
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(localData, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find('.') == std::string::npos && fs::is_directory(it->symlink_status(error))) names.push_back(name);
  }
  std::vector<OverviewEntry> integrated;
  for (const std::string& name : names) {
    if (!IntegratePatient(name, integrated)) return false;
  }
  if (!MergeOverview(integrated)) return false;
  overview_.Clear();
  if (!DeleteDataFolder(setup_.LocalAlternateRoot(), setup_.practicePassword, false)) {
    ShowMessage("Unable to remove alternate Network Data Directory/Folder despite successful re-integration.\n\n "
                "Please notify your network administrator as this may cause problems at next startup.");
    return false;
  }
  localMode_ = false;
  return true;
}

DataRoot::Leftovers DataRoot::CheckLeftovers() {
  const std::string local = setup_.LocalAlternateRoot();
  const bool overviewLeft = Exists(local + "povf.oxl");
  const bool dataLeft = Exists(local + "ptdt");
  if (overviewLeft && dataLeft) {
    ShowMessage("Network was down last time logged onto practice ...continuing same. \n\nClick on 'Network Down...' "
                "to try to reconnect\n\nN.B. if you are not sure why your computer is unable to contact the "
                "network Patient Data location... click help... goto the index and documentation... and select "
                "'Setting up Tessar on a network'",
                "", Buttons::Ok, Icon::Information);
    localMode_ = true;
    setup_.dataRoot = local;
    return Leftovers::Local;
  }
  if (!overviewLeft && !dataLeft) return Leftovers::Network;
  if (ShowMessage("Last Time Shut down did not fully re-integrate data with network. Please Call Administrator \n\n "
                  "If you press 'CANCEL' data that was saved only on this computer will be lost.",
                  "", Buttons::OkCancel) == Answer::Ok) {
    return Leftovers::BackToStartBox;
  }
  if (!DeleteDataFolder(local, setup_.practicePassword, false)) return Leftovers::BackToStartBox;
  localMode_ = false;
  return Leftovers::Network;
}

bool DataRoot::ResetPracticeList(bool dataOnThisComputer) {
  if (ShowMessage("Are you sure you wish to delete the list of patients at this practice and start again??", "",
                  Buttons::YesNo) != Answer::Yes) {
    return false;
  }
  if (!dataOnThisComputer) {
    ShowMessage("Can only perform this function on the computer on which the patient data resides.. i.e. the "
                "location for the data on the network is '" +
                networkRoot_ + "' which doesn't appear to be on this computer");
    return false;
  }
  overview_.Clear();
  if (current != nullptr) current->Close();
  current = nullptr;
  if (!overview_.Rewrite()) {
    ShowMessage(kNoLocalOverview);
    return false;
  }
  ShowMessage("Successfully Reset / Deleted all of data regarding patients presently at practice", "", Buttons::Ok,
              Icon::Information);
  return true;
}

std::optional<std::string> CheckNetworkLocation(std::string folder, bool mustExist) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (folder.find("/ptdt/") != std::string::npos) {
    ShowMessage("The directory/Folder that you are specifying as your Network Data Location will have within it the "
                "directory 'ptdt'.\n\n It is not necessary therefore to specify it specifically... please try again");
    return std::nullopt;
  }
  std::error_code error;
  if (mustExist && !fs::is_directory(folder, error)) {
    ShowMessage("The Directory/Folder you have specified for your network data directory is not able to be found.");
    return std::nullopt;
  }
  return folder;
}

namespace {

// What a data folder may hold: ".oxl" files, sub-folders without "." in the
// name, the lock companions and temporary files of the file layer (names
// beginning with "."), copies kept aside as unreadable, and names of 3
// characters or fewer, which are not the program's and are left alone...
// except that they then keep the folder from being removed.
bool ScanFolder(const std::string& folder, const std::string& password, bool skipMarker,
                std::vector<fs::path>& files, std::vector<fs::path>& folders) {
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  if (error) return false;
  for (; it != end; it.increment(error)) {
    if (error) return false;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    const fs::file_status status = it->symlink_status(error);
    if (error) return false;
    if (fs::is_symlink(status) ||
        !(fs::is_directory(status) || fs::is_regular_file(status))) {
      ShowMessage(kUnidentified);
      return false;
    }
    if (fs::is_directory(status)) {
      if (name.find('.') != std::string::npos) {
        ShowMessage(kUnidentified);
        return false;
      }
      if (!ScanFolder(path.string() + "/", password, skipMarker, files, folders)) return false;
      folders.push_back(path);
      continue;
    }
    const bool companion = name[0] == '.' && (EndsWith(name, ".lock") || name.find(".tmp-") != std::string::npos);
    const bool keptAside = name.find(".oxl.unreadable-") != std::string::npos;
    if (!companion && !keptAside && !EndsWith(name, ".oxl")) {
      ShowMessage(kUnidentified);
      return false;
    }
    if (name == "mk.oxl" && !skipMarker) {
      Scrambler own;
      if (!own.LoadFile(path.string())) {
        ShowMessage("error 7895 .. unable to confirm mk.oxl not in use");
        return false;
      }
      if (!own.Decode(password)) {
        ShowMessage("error 7896 .. unable to confirm mk.oxl not in use");
        return false;
      }
      if (ReadMarkerText(own.Text()).InUse()) {
        ShowMessage("error 7897 .. mk.oxl file in use in directory/Folder trying to remove !!");
        return false;
      }
    }
    files.push_back(path);
  }
  return true;
}

}  // namespace

bool DeleteDataFolder(const std::string& folder, const std::string& password, bool skipMarker) {
  std::vector<fs::path> files, folders;
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(fs::path(folder).parent_path() / fs::path(folder).filename(), error))) {
    ShowMessage(kUnidentified);
    return false;
  }
  if (!ScanFolder(folder, password, skipMarker, files, folders)) return false;
  for (const fs::path& file : files) {
    if (!fs::remove(file, error) && error) {
      ShowMessage("failed to delete all files in directory/Folder error 7841");
      return false;
    }
  }
  folders.push_back(fs::path(folder));
  for (const fs::path& sub : folders) {
    while (!fs::remove(sub, error) || error) {
      if (!fs::exists(fs::symlink_status(sub, error))) break;
      if (ShowMessage("Unable to remove directory '" + sub.string() + "' \n\n Suggest try again", "",
                      Buttons::OkCancel) != Answer::Ok) {
        return false;  // not done
      }
    }
  }
  return true;
}

}  // namespace lantern
