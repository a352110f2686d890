// The practice overview "povf.oxl": its text, its locked loads and saves, and
// the changes to the list of patients at the practice.
#include "patient/practice_overview.h"

#include <sys/stat.h>

#include <charconv>
#include <unordered_map>
#include <utility>

#include "crypto/scrambler.h"
#include "document/tagged_text.h"
#include "patient/patient_names.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// Keeps this computer's copy of the shared patient list in step with "povf.oxl" under a file lock.
// A load stamps the file, decodes its text through the shared scrambler, and merges the entries
// into the records in memory, re-reading a patient's files where the listed times differ. A change
// runs load, edit, save with one lock held throughout, so it builds on the newest list. Saving
// writes the whole list plus the entries that could not be read. Calls to confirmDataRoot may move
// the data root in the middle of an operation, so paths are built anew and a change can be made a
// second time.
constexpr int kLockTries = 6;

// The whole value must be a number: "120" gives 120, while "120x", an empty value or one too large
// for 64 bits gives 0.
std::int64_t ReadTime(std::string_view value) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  return error == std::errc() && end == value.data() + value.size() ? number : 0;
}

// Gives 0 when the file cannot be examined. Nanoseconds are used to notice that a file was written
// again, while the times in the shared list are whole seconds.
std::int64_t ModifiedNanoseconds(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

// The time written for a file that was just written: its own time, but never
// one that other computers already hold, so that a change within the same
// second (or under a clock behind the last writer's) is still seen.
std::int64_t ForwardTime(std::int64_t fileTime, std::int64_t listedTime) {
  // With 100 listed, a file time of 105 gives 105, but 100 or 90 gives 101. The result is
  // therefore above the listed time, and readers that compare for a difference will notice it.
  return fileTime > listedTime ? fileTime : listedTime + 1;
}

// Takes over the patient's data alone and leaves the rest of the target record as it is. The
// caller may pass the very record that the list holds, hence the check for the same object.
void CopyData(const PatientRecord& from, PatientRecord& to) {
  if (&from == &to) return;
  to.background = from.background;
  to.overview = from.overview;
  to.duplicate = from.duplicate;
}

const char kDischargedOnChange[] =
    "The patient that you are modifying data on appears to have been discharged ... so no alteration is allowed";
}  // namespace

const char kNotifyFailed[] = "Failed to notify other computers of update to file.   error 1454";

// The "PD" field must come first in each group, because the reader starts a new entry there and
// gives the times that follow to it.
std::string PracticeOverviewText(const std::vector<OverviewEntry>& entries, std::string_view version) {
  std::string text;
  text.reserve(32 + entries.size() * 80);
  WriteField(text, "VERSION", version);
  for (const OverviewEntry& entry : entries) {
    text += "<PD>";
    text += entry.directory;
    text += "</PD><Tpovd>";
    text += std::to_string(entry.povdTime);
    text += "</Tpovd><Tptbd>";
    text += std::to_string(entry.ptbdTime);
    text += "</Tptbd>";
  }
  return text;
}

// Read back, this text gives an empty list, since the reader passes over fields that come before
// the first "PD".
std::string NewPracticeOverviewText() {
  std::string text;
  WriteNumberField(text, "VERSION", 2920);
  return text;
}

std::vector<OverviewEntry> ReadPracticeOverviewText(std::string_view text) {
  std::vector<OverviewEntry> entries;
  for (std::size_t at = 0; at < text.size();) {
    const NextFieldResult field = NextField(text, at);
    // Stops at the end of the fields, and also if the position did not move forward, so that odd
    // text cannot keep the loop running.
    if (field.after == kNoPosition || field.after <= at) break;
    at = field.after;
    if (field.tag == "PD") {
      // The folder name is copied into its own string, so the entry outlives the text, which the
      // next use of the scrambler replaces. Both times start at 0 and stay so when their fields
      // are missing.
      entries.push_back(OverviewEntry{std::string(field.value)});
    } else if (entries.empty()) {
      // Passes over the "VERSION" field and any time that has no patient before it; back() below
      // needs at least one entry.
      continue;
    } else if (field.tag == "Tpovd") {
      entries.back().povdTime = ReadTime(field.value);
    } else if (field.tag == "Tptbd") {
      entries.back().ptbdTime = ReadTime(field.value);
    }
  }
  return entries;
}

std::int64_t FileSeconds(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? std::int64_t{info.st_mtim.tv_sec} : 0;
}

PracticeOverview::PracticeOverview(PatientSetup& setup) : setup_(setup) {}
PracticeOverview::~PracticeOverview() = default;

std::string PracticeOverview::Path() const { return setup_.dataRoot + "povf.oxl"; }

// Device, inode, size and time together tell whether this is still the file last seen. A file
// replaced by an atomic save normally shows a new inode even where its size and time match. No
// value means that the file cannot be examined.
std::optional<PracticeOverview::Stamp> PracticeOverview::StampOf(const std::string& path) const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
               static_cast<std::uint64_t>(info.st_size),
               std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

void PracticeOverview::Release() { lock_.reset(); }

// With no stamp remembered, the next Load reads the file even if it has not changed.
void PracticeOverview::Clear() {
  Release();
  list_.clear();
  unread_.clear();
  remembered_.reset();
}

// The pointer leads into the list itself, so adding, erasing or merging entries makes it invalid.
// Look the patient up again after each Load.
PracticeOverview::Listed* PracticeOverview::Find(std::string_view directory) {
  for (Listed& listed : list_) {
    if (listed.entry.directory == directory) return &listed;
  }
  return nullptr;
}

// The record is held through its own pointer, so its address survives growth of the list and a
// merge that still lists the patient. It ends when the patient is removed or dropped.
PatientRecord* PracticeOverview::FindPatient(std::string_view key) {
  Listed* listed = Find(key);
  return listed != nullptr ? listed->record.get() : nullptr;
}

// Compares with the list in memory and loads nothing, so the answer is as fresh as the last Load.
bool PracticeOverview::IsNewPatient(const PatientRecord& record) const {
  for (const Listed& listed : list_) {
    const BackgroundDetails& b = listed.record->background;
    if (b.firstName == record.background.firstName && b.lastName == record.background.lastName &&
        b.dateOfBirth == record.background.dateOfBirth && listed.record->duplicate == record.duplicate) {
      return false;
    }
  }
  return true;
}

// Unread entries follow the listed ones. Leaving them out would discharge, at the next save,
// patients whose files merely failed to load here.
std::vector<OverviewEntry> PracticeOverview::Entries() const {
  std::vector<OverviewEntry> entries;
  entries.reserve(list_.size() + unread_.size());
  for (const Listed& listed : list_) entries.push_back(listed.entry);
  entries.insert(entries.end(), unread_.begin(), unread_.end());
  return entries;
}

bool PracticeOverview::Lock() {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    // The path is built anew for each try, because confirmDataRoot may have moved the data root
    // since the last one. With the default wait, six tries spend up to about 12 seconds on the
    // lock.
    lock_ = std::make_unique<FileLock>(Path(), lockWait);
    if (lock_->Held()) return true;
    // A lock object that was not obtained must not stay behind: HeldOpen and Save test only
    // whether one exists.
    lock_.reset();
    setup_.confirmDataRoot();
  }
  ShowMessage(
      "Unable to Load Practice Overview Data likely as file in use and not freed.\n\nDespite Network apparently "
      "functioning !! Suggest Contact administrator and Quote error 3128");
  return false;
}

// False does not always mean that the lock is free. If the merge could not refresh a patient, the
// list was still read, and with keepOpen the lock stays held; callers who go on to save therefore
// test HeldOpen as well.
bool PracticeOverview::Load(bool keepOpen, bool force) {
  filesReadByLastLoad = 0;
  Release();
  // A missing file is looked for again after each OK, each time under the data root then in use.
  // Cancel ends the load before any lock is taken.
  while (!StampOf(Path())) {
    if (ShowMessage("Not able to Load Overview Data from '" + Path() + "'.. Checking Network Function if Press OK", "",
                    Buttons::OkCancel) != Answer::Ok) {
      ShowMessage("Not able to Load Overview Data.. quitting. ");
      return false;
    }
    setup_.confirmDataRoot();
  }
  if (!Lock()) return false;
  const std::string path = Path();
  // Writers hold the lock, so the file stays as stamped while it is read.
  const std::optional<Stamp> stamp = StampOf(path);
  // The path is compared as well as the stamp, so a move to another data root leads to a fresh
  // read. The lock is still kept here when the caller asked for it.
  if (!force && stamp && remembered_ && rememberedPath_ == path && *stamp == *remembered_) {
    if (!keepOpen) Release();
    return true;
  }
  Scrambler& scrambler = PatientScrambler();
  const bool read = scrambler.LoadFile(path);
  const std::int64_t length = scrambler.Length();
  if (!read || setup_.practicePassword.empty() || !scrambler.Decode(setup_.practicePassword)) {
    Release();
    // Forgetting the stamp makes the next Load try the file again instead of taking it as already
    // read.
    remembered_.reset();
    ShowMessage("Error Decrypting Patient Overview File (len" + std::to_string(length) +
                ") \n\n likely need to delete " + path + " and restart system.\n\n contact system admin");
    return false;
  }
  // The patient files are read through the same scrambler: the text is
  // taken out of it first.
  const std::vector<OverviewEntry> entries = ReadPracticeOverviewText(scrambler.Text());
  // The entries are in memory by now, so other computers need not wait while the patient files are
  // read. A caller who means to save keeps the lock through the merge.
  if (!keepOpen) Release();
  const bool merged = Merge(entries);
  remembered_ = stamp;
  // This is the path the text came from. If the merge moved the data root, the next Load finds a
  // different path and reads the file there.
  rememberedPath_ = path;
  return merged;
}

// Works in three steps: refresh the records already listed, load those that are new, then drop
// those the file no longer names. Listed records are updated in place, so pointers to them stay
// good.
bool PracticeOverview::Merge(const std::vector<OverviewEntry>& entries) {
  bool result = true;
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(list_.size() + entries.size());
  for (std::size_t i = 0; i < list_.size(); ++i) index.emplace(list_[i].entry.directory, i);
  // Runs parallel to the list, one flag for each position, and must grow whenever the list does.
  std::vector<bool> seen(list_.size(), false);
  unread_.clear();
  std::unordered_map<std::string_view, bool> unreadNames;
  for (const OverviewEntry& entry : entries) {
    // A repeated entry that already failed is passed over, so it is kept, and later written back,
    // once.
    if (unreadNames.count(entry.directory) != 0) continue;
    const auto found = index.find(entry.directory);
    if (found != index.end()) {
      if (seen[found->second]) continue;  // listed twice: the first entry counts
      seen[found->second] = true;
      Listed& listed = list_[found->second];
      PatientRecord& record = *listed.record;
      bool ok = true;
      // Any difference counts, not just a later time, since the clocks of the computers may
      // disagree. If the list had 100 and 200 and the file now says 105 and 200, just "povd.oxl"
      // is read.
      if (entry.povdTime != listed.entry.povdTime) {
        ++filesReadByLastLoad;
        ok = record.LoadOverview();
        if (ok) {
          // The new time is taken over only after a successful read; otherwise the list would
          // claim data that this record does not have.
          listed.entry.povdTime = entry.povdTime;
          listed.povdWritten = ModifiedNanoseconds(record.PatientPath("povd.oxl"));
        }
      }
      if (ok && entry.ptbdTime != listed.entry.ptbdTime) {
        ++filesReadByLastLoad;
        if (record.LoadBackground(setup_.practicePassword, "", true)) {
          listed.entry.ptbdTime = entry.ptbdTime;
          listed.ptbdWritten = ModifiedNanoseconds(record.PatientPath("ptbd.oxl"));
        } else {
          setup_.confirmDataRoot();
          ShowMessage("Unable to update patient background detail file from network,  error 272");
          ok = false;
        }
      }
      result = result && ok;
      continue;
    }
    const std::optional<PatientName> name = ParsePatientDirectory(entry.directory);
    auto keepUnread = [&] {
      unread_.push_back(entry);
      unreadNames.emplace(unread_.back().directory, true);
    };
    if (!name) {
      ShowMessage("Inadequate directory/Folder name ..error in Patient overview file");
      keepUnread();
      continue;
    }
    auto record = std::make_unique<PatientRecord>(setup_);
    // The names, birth date and duplicate number come from the folder name and are set first,
    // because the record needs them to find its files.
    record->background.lastName = name->lastName;
    record->background.firstName = name->firstName;
    record->background.dateOfBirth = name->dateOfBirth;
    record->duplicate = name->duplicate;
    filesReadByLastLoad += 2;
    if (!record->LoadBackground(setup_.practicePassword, "", true)) {
      ShowMessage("Unable to add new patient '" + entry.directory +
                  "' found on Network Practice Overview file as Background Details not found");
      keepUnread();
      continue;
    }
    // The folder names the patient, whatever the details say.
    record->background.lastName = name->lastName;
    record->background.firstName = name->firstName;
    record->background.dateOfBirth = name->dateOfBirth;
    if (!record->LoadOverview()) {
      keepUnread();
      continue;
    }
    // Both paths are taken before the record is moved into the list; afterwards this pointer is
    // empty.
    const std::string povd = record->PatientPath("povd.oxl");
    const std::string ptbd = record->PatientPath("ptbd.oxl");
    list_.push_back(Listed{std::move(record), entry, ModifiedNanoseconds(povd), ModifiedNanoseconds(ptbd)});
    // Without this flag the step below would drop the patient just added.
    seen.push_back(true);
    index.emplace(list_.back().entry.directory, list_.size() - 1);
  }
  // Closes the gaps and keeps the order. For A, B, C with B no longer listed, C moves to position
  // 1, kept becomes 2, and the resize cuts off the rest.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (seen[i]) {
      if (kept != i) list_[kept] = std::move(list_[i]);
      ++kept;
    }
  }
  list_.resize(kept);
  return result;
}

bool PracticeOverview::Save() {
  // Without the lock from Load or Rewrite nothing is written, as another computer may have changed
  // the file since.
  if (!lock_) return false;
  const std::string path = Path();
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  const bool written = !setup_.practicePassword.empty() &&
                       scrambler.AppendText(PracticeOverviewText(Entries(), RecordVersion())) &&
                       scrambler.Encode(setup_.practicePassword) && scrambler.SaveFile(path) == Scrambler::kWritten;
  if (written) {
    // Stamped while the lock is still held, so it describes this computer's own write and the next
    // Load need not read it back.
    remembered_ = StampOf(path);
    rememberedPath_ = path;
  }
  Release();
  // This may move the work to the local folder. Callers compare the data root before and after to
  // decide on a second try.
  if (!written) setup_.confirmDataRoot();
  return written;
}

// Makes one try for the lock and shows no message of its own. A lock still held, perhaps on the
// file of the former data root, is given up first.
bool PracticeOverview::Rewrite() {
  Release();
  lock_ = std::make_unique<FileLock>(Path(), lockWait);
  if (!lock_->Held()) {
    Release();
    return false;
  }
  return Save();
}

bool PracticeOverview::CreateFile() {
  const std::string path = Path();
  if (StampOf(path)) return true;
  // A lock of its own, freed on every return, so the lock that Load holds for Save is not
  // involved.
  FileLock lock(path, lockWait);
  if (!lock.Held()) {
    ShowMessage("Unable to create on Network the Practice Overview data file");
    return false;
  }
  if (StampOf(path)) return true;  // another computer made it meanwhile
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  if (setup_.practicePassword.empty() || !scrambler.AppendText(NewPracticeOverviewText()) ||
      !scrambler.Encode(setup_.practicePassword) || scrambler.SaveFile(path) != Scrambler::kWritten) {
    ShowMessage("error setting up povf");
    return false;
  }
  return true;
}

bool PracticeOverview::FollowDataRoot(const std::string& written, PatientRecord& listed) {
  if (setup_.dataRoot == written) return true;
  return listed.SaveBackground(setup_.practicePassword, "", false, false) && listed.SaveOverview();
}

bool PracticeOverview::AddPatient(const PatientRecord& record) {
  const std::string directory = record.DirectoryName();
  if (directory.empty()) return false;
  // Remembered before Load, which may itself move the data root.
  const std::string written = setup_.dataRoot;  // where the caller wrote the record's files
  // A network lost on the way moves the work to the local alternate folder
  // (SwitchToLocal, reached through confirmDataRoot); the addition is then
  // made there, once more at most.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string root = setup_.dataRoot;
    // A merge that failed for some other patient does not stop this change, as long as the lock is
    // held.
    if (!Load(true, false) && !HeldOpen()) return false;
    bool listed = Find(directory) != nullptr;
    // An entry whose files could not be read still counts as listed; otherwise the patient would
    // be written twice.
    for (const OverviewEntry& entry : unread_) listed = listed || entry.directory == directory;
    if (listed) {
      Release();
      // After a save cut off by the loss, the local list was made from this
      // one with the patient in it.
      return attempt > 0;
    }
    auto copy = std::make_unique<PatientRecord>(setup_);
    CopyData(record, *copy);
    if (!FollowDataRoot(written, *copy)) {
      Release();
      return false;
    }
    const std::string povd = copy->PatientPath("povd.oxl");
    const std::string ptbd = copy->PatientPath("ptbd.oxl");
    list_.push_back(Listed{std::move(copy), OverviewEntry{directory, FileSeconds(povd), FileSeconds(ptbd)},
                           ModifiedNanoseconds(povd), ModifiedNanoseconds(ptbd)});
    if (Save()) return true;
    list_.pop_back();
    // With the data root unchanged there is no other place to try. If it moved, the second pass
    // loads the list there and adds the patient to it.
    if (setup_.dataRoot == root) return false;
  }
  return false;
}

bool PracticeOverview::NotifyChange(const PatientRecord& record) {
  const std::string directory = record.DirectoryName();
  if (directory.empty()) return false;
  const std::string written = setup_.dataRoot;
  // As in AddPatient: a save cut off by a lost network is made again on the
  // local list, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Paths and times are taken before Load, because they depend on the data root, which Load may
    // change.
    std::string povd = record.PatientPath("povd.oxl");
    std::string ptbd = record.PatientPath("ptbd.oxl");
    std::int64_t povdNs = ModifiedNanoseconds(povd);
    std::int64_t ptbdNs = ModifiedNanoseconds(ptbd);
    const std::string root = setup_.dataRoot;
    if (!Load(true, false) && !HeldOpen()) return false;
    // The pointer is used up to the save, so nothing in between may add or remove list entries.
    Listed* listed = Find(directory);
    if (listed == nullptr) {
      Release();
      ShowMessage(kDischargedOnChange);
      return false;
    }
    // Must come before FollowDataRoot, which writes the files from this listed copy.
    CopyData(record, *listed->record);
    if (setup_.dataRoot != written) {
      // The local copies were made from the list as it stood: the record's
      // new data is written over them.
      if (!FollowDataRoot(written, *listed->record)) {
        Release();
        break;
      }
      povd = listed->record->PatientPath("povd.oxl");
      ptbd = listed->record->PatientPath("ptbd.oxl");
      povdNs = ModifiedNanoseconds(povd);
      ptbdNs = ModifiedNanoseconds(ptbd);
    }
    // Only a file written since this computer last read or wrote it gets a
    // new time: the other computers re-read just that file.
    if (povdNs != listed->povdWritten) {
      // A file time of 7,900,000,000 ns becomes 7 seconds; if 7 is already listed, 8 is written,
      // so the other computers still see a change.
      listed->entry.povdTime = ForwardTime(povdNs / 1000000000, listed->entry.povdTime);
    }
    if (ptbdNs != listed->ptbdWritten) {
      listed->entry.ptbdTime = ForwardTime(ptbdNs / 1000000000, listed->entry.ptbdTime);
    }
    // A later notice without a new write then finds equal values and leaves the listed times
    // alone.
    listed->povdWritten = povdNs;
    listed->ptbdWritten = ptbdNs;
    if (Save()) return true;
    if (setup_.dataRoot == root) break;
  }
  ShowMessage(kNotifyFailed);
  return false;
}

bool PracticeOverview::RemovePatient(const PatientRecord& record) {
  // The name is copied because the caller's record may be the listed one, which the erase below
  // destroys. The record is not used after this line.
  const std::string directory = record.DirectoryName();
  if (directory.empty()) return false;
  // As in AddPatient: a save cut off by a lost network is made again on the
  // local list, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string root = setup_.dataRoot;
    if (!Load(true, false) && !HeldOpen()) return false;
    Listed* listed = Find(directory);
    if (listed == nullptr) {
      Release();
      // After a save cut off by the loss, the local list was made from this
      // one without the patient.
      if (attempt > 0) return true;
      ShowMessage(
          "The patient that you are TRYING to DELETE appears to have been discharged ... so no alteration is "
          "allowed");
      return false;
    }
    // The pointer becomes a position: the third entry is at offset 2. Erasing it also destroys its
    // record, so pointers from FindPatient to this patient end here.
    list_.erase(list_.begin() + (listed - list_.data()));
    if (Save()) return true;
    if (setup_.dataRoot == root) break;
  }
  ShowMessage(kNotifyFailed);
  return false;
}

}  // namespace lantern
