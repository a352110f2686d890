/*
 * Carries the schedule between a ProgressList and the progress files, one per chapter title in the
 * user's folder. OpenChapter takes a hold on the chapter's file and loads it through the strict
 * ReadProgressText; SaveProgress and CloseChapter write it back through WriteChapter. holds_ keeps
 * the holds of open chapters, and notRecorded_ names those whose file must be left alone, which
 * saving and the review log check through Recording. A file that is refused is moved aside before
 * a later save can replace it. Release ends a chapter's stay in the list, holds_ and notRecorded_
 * together.
 */
#include "study/progress_store.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "document/card.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "study/decimal.h"

namespace lantern {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnableToSave = "Unable to save user data";
constexpr std::string_view kTooLarge = "File (%s) to large (%d)";
constexpr std::string_view kWrongChapter = "Problem with chapter user data... 403541.\r\n\r\n'%s'!='%s'";
// Filled with the title, the problem and one of the next two texts, which tells where the file
// went.
constexpr std::string_view kDamaged = "Problem with chapter user data... 403541.\r\n\r\n'%s': %s.\r\n%s";
constexpr std::string_view kKeptAs = "The file is kept as '%s'.";
constexpr std::string_view kNotMoved = "The file could not be moved aside ('%s'); progress on this chapter is not recorded.";
constexpr std::string_view kUserDataCaption = "Quillstone UserData Prob";
constexpr std::string_view kHeldElsewhere =
    "The progress file '%s' is held by another copy of the program (or another open chapter of the same "
    "name).\n\nThe chapter opens, but your progress on it is not recorded.";
constexpr std::string_view kReviewLogFailed = "Unable to write the review log '%s'.";

bool IsBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }


// Walks the fields of a progress file strictly: between fields only blanks
// and line breaks, every field closed, no field empty or holding another.
class FieldWalker {
 public:
  struct Field {
    std::string_view tag;
    std::string_view value;
  };
  // start lies just after the chapter name field, which ReadProgressText checks itself; line
  // numbers still count from the beginning of the text.
  FieldWalker(std::string_view text, std::size_t start) : text_(text), position_(start) {}

  // False at the end of the text.
  bool More() {
    while (position_ < text_.size() && IsBlank(text_[position_])) ++position_;
    return position_ < text_.size();
  }
  // The next field, or no value with `problem` set.
  std::optional<Field> Next() {
    if (!More()) return Fail("it is cut short");
    if (text_[position_] != '<') return Fail("unexpected text");
    const std::size_t tagEnd = text_.find('>', position_ + 1);
    if (tagEnd == std::string_view::npos) return Fail("it is cut short");
    const std::string_view tag = text_.substr(position_ + 1, tagEnd - position_ - 1);
    // The cast is needed because std::isalnum is undefined for a negative char, which a damaged
    // file can easily hold.
    if (tag.empty() || tag.size() > 16 ||
        !std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      return Fail("a damaged field");
    }
    const std::size_t valueStart = tagEnd + 1;
    // A value holds no "<", so the first "</" must close the field.
    const std::size_t closing = text_.find("</", valueStart);
    if (closing == std::string_view::npos) return Fail("it is cut short");
    // The order of the two tests matters: once the tag has matched, the second substr starts
    // within the text or at its end, so it cannot throw.
    if (text_.substr(closing + 2, tag.size()) != tag || text_.substr(closing + 2 + tag.size(), 1) != ">") {
      return Fail("a damaged field");
    }
    const std::string_view value = text_.substr(valueStart, closing - valueStart);
    if (value.empty()) return Fail("an empty field");
    if (value.find('<') != std::string_view::npos) return Fail("a damaged field");
    fieldStart_ = position_;
    // The 3 stands for "</" and ">". In "<C>12</C>" closing is 5 and the tag one character long,
    // so reading goes on at 9, just past the field.
    position_ = closing + tag.size() + 3;
    return Field{tag, value};
  }
  // Keeps the first problem only. It returns nullopt so that Next can report and leave in one
  // statement.
  std::nullopt_t Fail(std::string_view what) {
    if (problem.empty()) problem = std::string(what) + " at line " + std::to_string(LineAt(position_));
    return std::nullopt;
  }
  // A problem with the field just read; gives the problem's text.
  const std::string& FailField(std::string_view what) {
    // Next has already moved past the field, perhaps to a later line, so the position goes back to
    // make the line number that of the field itself.
    position_ = fieldStart_;
    Fail(what);
    return problem;
  }

  std::string problem;

 private:
  std::size_t LineAt(std::size_t position) const {
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + std::min(position, text_.size()), '\n'));
  }

  std::string_view text_;
  std::size_t position_;
  // Start of the last field that Next read in full; FailField relies on it and so makes sense only
  // after a successful Next.
  std::size_t fieldStart_ = 0;
};

// A connect listed twice on one card keeps its first entry.
void KeepFirstOfEachConnect(std::vector<ProgressEntry>& entries) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&entries](std::size_t i) { return std::tie(entries[i].card, entries[i].connect); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  std::vector<bool> repeated(order.size(), false);
  for (std::size_t i = 1; i < order.size(); ++i) repeated[order[i]] = key(order[i]) == key(order[i - 1]);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (repeated[i]) continue;
    // kept never passes i, so no entry still to be read is overwritten; the test avoids moving an
    // entry onto itself.
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

}  // namespace

// Only the last extension goes: "a/b/Verbs.v2.x" gives "Verbs.v2". A path without "/" or "." is
// used as it stands. The folder is lost, so chapters of one name in different folders have the
// same title.
std::string ChapterTitle(std::string_view chapterPath) {
  const std::size_t slash = chapterPath.rfind('/');
  std::string_view name = slash == std::string_view::npos ? chapterPath : chapterPath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string ProgressFileText(const ProgressList::ChapterBlock& chapter) {
  std::string out;
  std::size_t entries = 0;
  // Only an estimate for the reserve below, with one extra per card for its number field; a wrong
  // guess costs a reallocation, not correctness.
  for (const ProgressList::CardBlock& card : chapter.cards) entries += card.entries.size() + 1;
  out.reserve(32 + entries * 48);
  WriteField(out, "CFN", ChapterTitle(chapter.path));
  out += "\r\n";
  for (const ProgressList::CardBlock& card : chapter.cards) {
    // A card without a number could not be read back, and its entries would
    // stand under the card before it.
    if (card.number.empty()) continue;
    out += "\r\n";
    WriteField(out, "CAN", card.number);
    for (const ProgressEntry& entry : card.entries) {
      out += "\r\n";
      WriteNumberField(out, "C", entry.connect);
      // Interval and due time are clamped to the very ranges ReadProgressText accepts. An interval
      // of 0 is written as 1, since a single value out of range would make the reader refuse the
      // whole file.
      WriteField(out, "I", std::to_string(std::clamp<std::int64_t>(entry.interval, 1, kLargestInterval)));
      WriteField(out, "T", std::to_string(std::clamp<std::int64_t>(entry.due, 0, kLatestDue)));
    }
  }
  return out;
}

// All or nothing: the first problem empties the entries, so a caller never sees half a schedule.
// An empty text is refused too, while a file with only the chapter's name is valid and gives no
// entries. Success is shown by an empty problem.
ProgressFileRead ReadProgressText(std::string_view text, const std::string& chapterPath) {
  ProgressFileRead read;
  const std::string title = ChapterTitle(chapterPath);
  // storedTitle and wrongChapter survive a refusal, because LoadProgress words its message from
  // them.
  auto refuse = [&read](std::string problem) {
    read.entries.clear();
    read.problem = std::move(problem);
    return std::move(read);
  };
  if (text.substr(0, 5) != "<CFN>") return refuse("it does not begin with the chapter's name");
  const std::size_t closing = text.find("</CFN>", 5);
  if (closing == std::string_view::npos) return refuse("it is cut short at line 1");
  read.storedTitle = std::string(text.substr(5, closing - 5));
  // The titles must match exactly, which is why RenameProgress rewrites this field when it moves a
  // file.
  if (read.storedTitle != title) {
    read.wrongChapter = true;
    return refuse("it belongs to the chapter '" + read.storedTitle + "'");
  }

  FieldWalker walker(text, closing + 6);
  std::string card;
  // A connect can be listed twice only within one run of a card's entries or
  // when a card comes again; only then are the entries searched for repeats.
  bool mayRepeat = false;
  std::unordered_set<std::string> cardsMet;
  std::vector<std::int32_t> runConnects;
  // Sorting the run brings equal connects side by side. Connects 4, 9, 4 become 4, 4, 9 and set
  // mayRepeat; the costlier search over all entries is then done once, at the end.
  auto endRun = [&]() {
    std::sort(runConnects.begin(), runConnects.end());
    if (std::adjacent_find(runConnects.begin(), runConnects.end()) != runConnects.end()) mayRepeat = true;
    runConnects.clear();
  };
  while (walker.More()) {
    auto field = walker.Next();
    if (!field) return refuse(walker.problem);
    if (field->tag == "CAN") {
      if (!IsValidCardNumber(field->value)) return refuse(walker.FailField("a card number out of range"));
      card = std::string(field->value);
      // Closes the run of the card before this one; the last run has no card number after it and
      // is closed after the loop.
      endRun();
      if (!cardsMet.insert(card).second) mayRepeat = true;
    } else if (field->tag == "C") {
      if (card.empty()) return refuse(walker.FailField("an entry before any card"));
      // Negative numbers are refused, which also keeps out -1, the value that means "any connect"
      // to ProgressList::Find.
      auto connect = Decimal<std::int32_t>(field->value, 0, INT32_MAX);
      if (!connect) return refuse(walker.FailField("a connect number out of range"));
      // The two fields after a connect are its interval and due time, whatever their tags.
      auto intervalField = walker.Next();
      if (!intervalField) return refuse(walker.problem);
      auto interval = Decimal<std::int64_t>(intervalField->value, 1, kLargestInterval);
      if (!interval) return refuse(walker.FailField("an interval out of range"));
      auto dueField = walker.Next();
      if (!dueField) return refuse(walker.problem);
      auto due = Decimal<std::int64_t>(dueField->value, 0, kLatestDue);
      if (!due) return refuse(walker.FailField("a due time out of range"));
      runConnects.push_back(*connect);
      read.entries.push_back({chapterPath, card, *connect, *interval, *due, false});
    }
    // Other fields are passed over.
  }
  endRun();
  if (mayRepeat) KeepFirstOfEachConnect(read.entries);
  return read;
}

// Locks a name of its own, the progress file's path with ".open" added. The plain path is what
// WriteChapter and SetAside lock for the moment of a change, so a hold kept while the chapter is
// open does not use up that lock.
ProgressHold::ProgressHold(const std::string& progressFile)
    : lock_(progressFile + ".open", std::chrono::milliseconds(0)) {}

// Depends on the wording of FileLock's error text. If that wording changes, OpenChapter no longer
// sees that the file is held and does not add the chapter to notRecorded_.
bool ProgressHold::HeldElsewhere() const {
  // FileLock says "is being changed by another program" only when the lock
  // file was opened and another holder has it.
  return !Held() && lock_.error().find("another program") != std::string::npos;
}

ProgressStore::ProgressStore(std::string supraFolder, std::string userName)
    : supraFolder_(std::move(supraFolder)), userName_(std::move(userName)) {}

// "data" and "data/" both give "data/u" for the user u; an empty folder gives just "u", relative
// to the working directory.
std::string ProgressStore::ProgressFolder() const {
  if (supraFolder_.empty() || supraFolder_.back() == '/') return supraFolder_ + userName_;
  return supraFolder_ + "/" + userName_;
}

// Built from the title alone, so two chapters of the same name share one file whatever their
// folders.
std::string ProgressStore::FilePath(std::string_view chapterPath) const {
  return ProgressFolder() + "/" + ChapterTitle(chapterPath) + ".usr";
}

// The result is read from is_directory, because create_directories returns false when the folder
// is there already.
bool ProgressStore::EnsureFolder() const {
  std::error_code error;
  fs::create_directories(ProgressFolder(), error);
  return fs::is_directory(ProgressFolder(), error);
}

bool ProgressStore::Recording(std::string_view chapterPath) const { return !notRecorded_.contains(chapterPath); }

// A chapter already held, or already known as not recorded, is not tried again. The progress is
// loaded in every case, so a chapter held elsewhere still shows its schedule; only saving is
// switched off.
bool ProgressStore::OpenChapter(const std::string& chapterPath, ProgressList& list) {
  if (!holds_.contains(chapterPath) && Recording(chapterPath)) {
    // The lock file lies in the user's folder, so the folder has to exist before the hold is
    // tried.
    EnsureFolder();
    auto hold = std::make_unique<ProgressHold>(FilePath(chapterPath));
    if (hold->Held()) {
      holds_.emplace(chapterPath, std::move(hold));
    } else if (hold->HeldElsewhere()) {
      notRecorded_.insert(chapterPath);
      ShowMessage(Filled(kHeldElsewhere, {FilePath(chapterPath)}), kUserDataCaption, Buttons::Ok, Icon::Information);
    }
    // Otherwise the folder cannot be used; the next save says so.
  }
  return LoadProgress({chapterPath}, list);
}

// Clearing notRecorded_ as well means that opening the chapter again makes a new attempt at the
// hold.
void ProgressStore::Release(const std::string& chapterPath, ProgressList& list) {
  list.RemoveChapter(chapterPath);
  holds_.erase(chapterPath);
  notRecorded_.erase(chapterPath);
}

// A failed write returns before Release, so the entries and the hold stay and the caller can try
// again. A chapter that is not recorded is released without saving.
bool ProgressStore::CloseChapter(const std::string& chapterPath, ProgressList& list) {
  if (Recording(chapterPath)) {
    if (const ProgressList::ChapterBlock* chapter = list.FindChapter(chapterPath)) {
      if (!WriteChapter(*chapter)) return false;
    }
  }
  Release(chapterPath, list);
  return true;
}

// Returns the new path, or an empty string when the file was not moved. With ".damaged" and
// ".damaged2" taken, the loop stops at ".damaged3", so earlier copies are kept.
std::string ProgressStore::SetAside(const std::string& path) {
  FileLock lock(path);
  if (!lock.Held()) return "";
  std::error_code error;
  std::string aside = path + ".damaged";
  for (int n = 2; fs::exists(aside, error) && n < 1000; ++n) aside = path + ".damaged" + std::to_string(n);
  fs::rename(path, aside, error);
  return error ? "" : aside;
}

bool ProgressStore::LoadProgress(const std::vector<std::string>& chapterPaths, ProgressList& target) {
  for (const std::string& chapterPath : chapterPaths) {
    const std::string file = FilePath(chapterPath);
    const std::optional<std::uint64_t> size = TheFiles().Size(file);
    // No file yet, as for a chapter never saved: not an error.
    if (!size) continue;
    // Stays empty for a file too large or of another chapter, which show their own messages, so
    // the message about damage below is skipped for them.
    std::string problem;
    if (*size > kLargestProgressFile) {
      ShowMessage(Filled(kTooLarge, {file, std::to_string(*size)}));
    } else {
      const std::optional<std::string> text = TheFiles().ReadAll(file, kLargestProgressFile);
      if (!text) continue;
      ProgressFileRead read = ReadProgressText(*text, chapterPath);
      if (read.problem.empty()) {
        // Entries the list holds already (the chapter read twice) are not added again.
        const bool known = target.FindChapter(chapterPath) != nullptr;
        for (ProgressEntry& entry : read.entries) {
          if (!known || !target.Find(entry.chapter, entry.card, entry.connect)) target.Append(std::move(entry));
        }
        continue;
      }
      if (read.wrongChapter) {
        ShowMessage(Filled(kWrongChapter, {ChapterTitle(chapterPath), read.storedTitle}), kUserDataCaption,
                    Buttons::Ok, Icon::Information);
      } else {
        problem = read.problem;
      }
    }
    // The file is not trusted: moved out of the way so that the next save
    // does not overwrite it (the chapter is not recorded when that fails).
    std::string aside;
    // A chapter that is not recorded leaves its file in place, because another copy of the program
    // may be using it.
    if (Recording(chapterPath)) {
      aside = SetAside(file);
      if (aside.empty()) notRecorded_.insert(chapterPath);
    }
    if (!problem.empty()) {
      const std::string where = aside.empty() ? Filled(kNotMoved, {file}) : Filled(kKeptAs, {aside});
      ShowMessage(Filled(kDamaged, {ChapterTitle(chapterPath), problem, where}), kUserDataCaption, Buttons::Ok,
                  Icon::Information);
    }
  }
  return true;
}

// A missing folder, a lock not obtained and a failed write all end in the same message. It is
// shown after the inner block has let go of the lock, so the file is not kept locked while the
// user reads.
bool ProgressStore::WriteChapter(const ProgressList::ChapterBlock& chapter) {
  const std::string file = FilePath(chapter.path);
  bool written = false;
  if (EnsureFolder()) {
    FileLock lock(file);
    written = lock.Held() && TheFiles().WriteAtomic(file, ProgressFileText(chapter));
  }
  if (!written) ShowMessage(kUnableToSave);
  return written;
}

// An empty title saves every recorded chapter and always counts as found. A chapter not recorded
// is found but does not enter savedChapters, nor does it count as a failed write; one failure does
// not stop the others.
ProgressStore::SaveResult ProgressStore::SaveProgress(const ProgressList& list, std::string_view title) {
  SaveResult result;
  bool found = false;
  for (const ProgressList::ChapterBlock& chapter : list.Chapters()) {
    if (!title.empty() && ChapterTitle(chapter.path) != title) continue;
    found = true;
    if (Recording(chapter.path)) {
      if (WriteChapter(chapter)) {
        result.savedChapters.insert(chapter.path);
      } else {
        result.written = false;
      }
    }
    // Chapters of one title share one file: only the first is written.
    if (!title.empty()) break;
  }
  result.found = title.empty() || found;
  return result;
}

// Chapters whose write failed stay in the list with their holds, so a later save can still write
// them.
bool ProgressStore::SaveAndRelease(ProgressList& list) {
  const SaveResult result = SaveProgress(list);
  // The paths are copied first, because Release removes the very blocks this loop walks.
  std::vector<std::string> released;
  for (const ProgressList::ChapterBlock& chapter : list.Chapters()) {
    if (result.savedChapters.contains(chapter.path) || !Recording(chapter.path)) released.push_back(chapter.path);
  }
  for (const std::string& path : released) Release(path, list);
  return result.written;
}

// Moves the file, its hold and its mark in notRecorded_ to the new name; the entries in a
// ProgressList are not touched. True only when the new file was written and the old one removed.
bool ProgressStore::RenameProgress(const std::string& oldChapterPath, const std::string& newChapterPath) {
  const std::string oldFile = FilePath(oldChapterPath);
  const std::string newFile = FilePath(newChapterPath);
  if (oldFile == newFile) return TheFiles().Size(oldFile).has_value();
  // Both files are locked, always in the same order.
  FileLock first(std::min(oldFile, newFile));
  FileLock second(std::max(oldFile, newFile));
  if (!first.Held() || !second.Held()) return false;
  std::optional<std::string> text = TheFiles().ReadAll(oldFile, kLargestProgressFile);
  if (!text) return false;
  std::string oldField, newField;
  // Both fields are made with WriteField, as in ProgressFileText, so the text searched for has the
  // form in which the name was saved.
  WriteField(oldField, "CFN", ChapterTitle(oldChapterPath));
  WriteField(newField, "CFN", ChapterTitle(newChapterPath));
  ReplaceAll(*text, oldField, newField);

  const bool held = holds_.contains(oldChapterPath);
  holds_.erase(oldChapterPath);  // lets go of the old name before the file moves
  bool moved = EnsureFolder() && TheFiles().WriteAtomic(newFile, *text);
  if (moved) {
    std::error_code error;
    moved = fs::remove(oldFile, error);
  }
  // If the move failed, the hold is taken again on the old name, so the chapter goes on as before.
  const std::string heldPath = moved ? newChapterPath : oldChapterPath;
  if (held) {
    auto hold = std::make_unique<ProgressHold>(FilePath(heldPath));
    if (hold->Held()) holds_.emplace(heldPath, std::move(hold));
  }
  if (moved && notRecorded_.erase(oldChapterPath)) notRecorded_.insert(newChapterPath);
  return moved;
}

// False also when there was no file to delete.
bool ProgressStore::DeleteProgress(const std::string& chapterPath) {
  const std::string file = FilePath(chapterPath);
  FileLock lock(file);
  if (!lock.Held()) return false;
  std::error_code error;
  return fs::remove(file, error);
}

// Changes the list alone; the file follows at the next save. True says only that the list had
// entries, not that this chapter was among them.
bool ProgressStore::RemapCards(ProgressList& list, std::string_view chapterPath,
                               std::vector<std::pair<std::string, std::string>> mapping) {
  if (list.Empty()) return false;
  list.RenumberCards(chapterPath, mapping);
  return true;
}

void ProgressStore::RecordReview(const std::string& chapterPath, const ReviewLine& line) {
  if (!Recording(chapterPath)) return;
  const std::string path = ReviewLogPath(ProgressFolder());
  // The append is tried on every call, even after a failure, so logging resumes once the file can
  // be written; the flag only limits the warning to one per store.
  if ((EnsureFolder() && AppendReviewLine(path, line)) || reviewFailureShown_) return;
  reviewFailureShown_ = true;
  ShowMessage(Filled(kReviewLogFailed, {path}), kUserDataCaption, Buttons::Ok, Icon::Warning);
}

}  // namespace lantern
