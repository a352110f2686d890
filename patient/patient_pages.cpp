// Pages of a record, its temporary folder, the emergency details, and the
// program-wide record version.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "document/tagged_text.h"
#include "document/time_stamp.h"
#include "patient/patient_names.h"
#include "patient/patient_record.h"
#include "patient/store_files.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// Numbers handed out run from 27682 to 27682 + 32768 - 1 = 60449. They have five digits
// throughout, well inside the 1 to 9 digits a stored page number may have.
constexpr std::int32_t kFirstPageNumber = 27682;
constexpr std::int32_t kPageNumbers = 32768;  // 15 random bits
// Bounds the random search in NewPageNumber. With half the numbers used, 64 misses in a row are
// practically impossible, so the linear search after it serves nearly full records.
constexpr int kRandomDraws = 64;

// The static inside the function is built on the first call, so the version can be read or set
// during start-up whatever order the source files are initialised in.
std::string& ProgramRecordVersion() {
  static std::string version = "2.0";
  return version;
}

// The folder part is cut off first, so a dot in a folder name does not count: "/a.b/scan" gives an
// empty extension and "x.tar.gz" gives ".gz". A name ending in a dot gives ".", which
// AddInformation then refuses.
std::string ExtensionOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

const std::string& RecordVersion() { return ProgramRecordVersion(); }
void SetRecordVersion(std::string version) { ProgramRecordVersion() = std::move(version); }

// Takes the machine id without its trailing newlines and spaces, and falls back to the host name
// when the file cannot be read or holds nothing else. The result is empty when both fail, so a
// caller must allow for that.
std::string ThisHostIdentity() {
  std::optional<std::string> id = TheFiles().ReadAll("/etc/machine-id", 256);
  if (id) {
    while (!id->empty() && (id->back() == '\n' || id->back() == ' ')) id->pop_back();
    if (!id->empty()) return *id;
  }
  // gethostname need not end a shortened name with a zero byte. The zeroed buffer and the length
  // one below its size make sure there is one.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0) return name;
  return {};
}

std::string PatientRecord::TempPath(std::string_view name) const {
  const std::string folder = DirectoryName();
  // Close removes the folder this returns with all its contents. Without this check a record with
  // no valid name would yield a path straight under "temp/", which other records share.
  if (folder.empty()) return {};
  return setup_.programFolder + "temp/" + folder + "/" + std::string(name);
}

// Draws at random first and searches in order only when the draws keep hitting used numbers. Pages
// numbered outside the range are left out of the set, as they can never collide. The number is not
// reserved: it counts as used once its page is in history.
std::int32_t PatientRecord::NewPageNumber() {
  std::unordered_set<std::int32_t> used;
  for (const PatientPage& page : history.pages) {
    if (page.number >= kFirstPageNumber && page.number < kFirstPageNumber + kPageNumbers) used.insert(page.number);
  }
  if (used.size() >= static_cast<std::size_t>(kPageNumbers)) return 0;
  std::int32_t number = kFirstPageNumber;
  for (int draw = 0; draw < kRandomDraws; ++draw) {
    number = kFirstPageNumber + static_cast<std::int32_t>(Random15());
    if (used.count(number) == 0) return number;
  }
  // A crowded record: the next free number after the last draw.
  for (std::int32_t step = 1; step <= kPageNumbers; ++step) {
    // Steps on from the last draw and wraps at the end of the range: after 60449, step 1 gives
    // (32767 + 1) % 32768 = 0, so 27682. The last step comes back to the draw itself, so each
    // number is tried once.
    const std::int32_t candidate = kFirstPageNumber + (number - kFirstPageNumber + step) % kPageNumbers;
    if (used.count(candidate) == 0) return candidate;
  }
  return 0;
}

// Writes the practice copy, then the staged copy when there is a patient password, and adds the
// page to history only after the writes succeed, so history gains no entry for a failed one. The
// page is changed in place, but history itself is not saved here: AddInformation does that.
bool PatientRecord::StorePage(PatientPage& page, std::string content) {
  page.number = NewPageNumber();
  if (page.number == 0) {
    ShowMessage("Every page number of this patient's record is in use, so no further page can be added.");
    return false;
  }
  if (!WriteScrambled(PatientPath(PageFileName(page.number)), content, setup_.practicePassword)) {
    ShowMessage("Unable to save local Data file");
    return false;
  }
  if (!patientPassword.empty()) {
    if (!EnsureFolder(setup_.programFolder + "temp/") || !EnsureFolder(TempPath())) {
      ShowMessage("error 1083 ");
      return false;
    }
    if (!WriteScrambled(TempPath(PageFileName(page.number)), content, patientPassword)) {
      ShowMessage("Unable to save to temp dir");
      return false;
    }
  }
  page.saved = true;
  history.pages.push_back(page);
  return true;
}

// Stores typed text as one page and each chosen file as another. A failure on the typed text ends
// the call before any file is touched, while a failing file only clears `stored` and the loop goes
// on to the next one.
bool PatientRecord::AddInformation(const NewInformation& information) {
  bool stored = true;
  if (!information.typedText.empty() || !information.files.empty()) {
    std::error_code error;
    if (!ConfirmDataRoot()) return false;
    if (!std::filesystem::is_directory(setup_.dataRoot, error) || !EnsurePatientFolder()) {
      ShowMessage("error 1089 ");
      return false;
    }
  }
  if (!information.typedText.empty()) {
    PatientPage page;
    page.enteredBy = setup_.practiceName;
    page.extension = ".txt";
    // The first 40 bytes are cut from the text as typed and escaped afterwards, so the cut cannot
    // fall inside an escaped form. A shorter text is taken whole.
    page.description = information.typedText.substr(0, 40);
    EscapeText(page.description);
    page.specialty = setup_.practiceType;
    page.subject = "Text/Opinion";
    page.priority = kPageDisk1;
    page.created = TimeStamp::Now();
    if (!StorePage(page, information.typedText)) return false;
  }
  // Each page is a copy, because `information` is const and StorePage sets the number and the
  // saved flag.
  for (PatientPage page : information.files) {
    if (page.saved) continue;
    page.extension = ExtensionOf(page.sourcePath);
    if (!IsPageExtension(page.extension)) {
      ShowMessage("The file '" + page.sourcePath +
                  "' cannot be added: its name must end in a dot and 1 to 4 letters or digits.");
      stored = false;
      continue;
    }
    std::optional<std::string> content =
        TheFiles().ReadAll(page.sourcePath, static_cast<std::uint64_t>(Scrambler::kMaxFileSize));
    if (!content) {
      ShowMessage("Unable to read '" + page.sourcePath + "', so it has not been added.");
      stored = false;
      continue;
    }
    if (page.extension == ".txt" || page.extension == ".TXT") EscapeText(*content);
    EscapeText(page.description);
    if (page.enteredBy.empty()) page.enteredBy = setup_.practiceName;
    if (page.created.empty()) page.created = TimeStamp::Now();
    if (!StorePage(page, std::move(*content))) stored = false;
  }
  // SaveHistory comes first so that it runs even when a file failed; otherwise the pages that were
  // stored would be missing from the saved history.
  return SaveHistory() && stored;
}

// A file is listed only when its name reads as a page file and its number is in this record's
// history, so leftovers in the folder are passed over. The directory gives its entries in no fixed
// order, hence the sort.
std::vector<std::string> PatientRecord::StagedPageFiles() const {
  std::unordered_set<std::int32_t> numbers;
  for (const PatientPage& page : history.pages) numbers.insert(page.number);
  std::vector<std::string> staged;
  const std::string folder = TempPath();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return staged;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const auto number = PageNumberOfFile(name);
    if (number && numbers.count(*number) != 0 && entry.is_regular_file(error)) staged.push_back(entry.path().string());
  }
  std::sort(staged.begin(), staged.end());
  return staged;
}

// The folder path is built from the names in `background`, so call this while they still belong to
// the patient being closed. A failed removal is not reported, and background and history stay in
// memory.
void PatientRecord::Close() {
  if (loggedOn_) SignOff();
  const std::string folder = TempPath();
  std::error_code error;
  if (!folder.empty()) std::filesystem::remove_all(folder, error);
  patientPassword.clear();
}

// Uses the program's "emergency" key and not the patient's password. FindEmergencyDetails decodes
// with the same key, so the details can be read when nobody can give the password.
bool PatientRecord::SaveEmergencyDetails(const MobileStore& store) {
  Scrambler& scrambler = PatientScrambler();
  scrambler.Clear();
  if (!scrambler.AppendText(background.emergencyDetails) || !scrambler.Encode(Keys().Value("emergency")) ||
      SaveToStore(scrambler, StorePath(store, "EmergencyDetails.oxl")) != Scrambler::kWritten) {
    ShowMessage("Failed to Save Emergency Details");
    return false;
  }
  return true;
}

// Sorts pointers, so the caller's list keeps its order, and returns the first copy that decodes. A
// copy that fails is reported and the search moves on to the next store.
std::string FindEmergencyDetails(const std::vector<MobileStore>& stores) {
  std::vector<const MobileStore*> byLetter;
  for (const MobileStore& store : stores) byLetter.push_back(&store);
  std::stable_sort(byLetter.begin(), byLetter.end(),
                   [](const MobileStore* a, const MobileStore* b) { return a->letter > b->letter; });
  Scrambler& scrambler = PatientScrambler();
  std::error_code error;
  for (const MobileStore* store : byLetter) {
    std::string path = PatientRecord::StorePath(*store, "EmergencyDetails.oxl");
    if (!std::filesystem::exists(path, error)) path = store->root + "xecd.oxl";
    if (!std::filesystem::exists(path, error)) continue;
    if (!scrambler.LoadFile(path)) {
      ShowMessage("Unfortunately failed to load Emergency Details !");
      continue;
    }
    if (!scrambler.Decode(Keys().Value("emergency"))) {
      ShowMessage("Unfortunately failed to load Emergency Details");
      continue;
    }
    char letter = store->letter;
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    // The last character is the store's letter in lower case and the rest is the text: "Asthma" on
    // store "E" gives "Asthmae". A copy with empty text therefore still differs from the empty
    // result for nothing found.
    return std::string(scrambler.Text()) + letter;
  }
  return {};
}

}  // namespace lantern
