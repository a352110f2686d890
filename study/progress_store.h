// ProgressStore: the current user's progress files, one ".usr" file per
// chapter in the user's progress folder (supra folder + user name), and the
// user's review log beside them.
//
// The store reads a chapter's file when the chapter opens and appends its
// entries to the ProgressList; it writes the files back whole and atomically
// (TheFiles().WriteAtomic) under the file's FileLock, moves a file when its
// chapter is saved under a new name, deletes it when the user throws the
// progress away, and carries a renumbering of cards over to the entries.
// docs/formats.md gives the file byte by byte.
//
// A file that cannot be trusted (damaged, cut short, numbers out of range,
// another chapter's name) is refused with a message and set aside under a new
// name, so the next save never overwrites what may still be recovered; the
// chapter opens without its entries.
//
// While a chapter is open its progress file is held (ProgressHold): a second
// copy of the program that opens the same chapter for the same user finds it
// held, says so, and studies the chapter without recording progress (no save
// of that chapter, no review lines). Not thread-safe: the user-interface
// thread owns the store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "study/progress_list.h"
#include "study/review_log.h"

namespace lantern {

// The title of a chapter: its path after the last "/" and before the last ".".
std::string ChapterTitle(std::string_view chapterPath);

// A file larger than this is refused (what the whole-file buffer holds).
inline constexpr std::uint64_t kLargestProgressFile = 1980000;

// The text of a chapter's progress file: its CFN line, then each card block
// with its CAN line and one line per entry.
std::string ProgressFileText(const ProgressList::ChapterBlock& chapter);

// What reading a progress file's text gave. `problem` is empty when the text
// was read; otherwise it says what is wrong, and `entries` is empty.
struct ProgressFileRead {
  std::string storedTitle;  // the CFN field
  std::vector<ProgressEntry> entries;
  std::string problem;
  bool wrongChapter = false;  // read, but it belongs to another chapter
};
// Reads the text of the file of the chapter at `chapterPath`. The entries get
// that path; a connect listed twice on one card keeps its first entry.
ProgressFileRead ReadProgressText(std::string_view text, const std::string& chapterPath);

// Holds a progress file for as long as its chapter is open, through a lock of
// its own (".NAME.usr.open.lock"), so that saves, which take the file's
// FileLock, still run while it is held.
class ProgressHold {
 public:
  explicit ProgressHold(const std::string& progressFile);
  bool Held() const { return lock_.Held(); }
  // Not held because another holder has it (rather than an unusable folder).
  bool HeldElsewhere() const;
  const std::string& error() const { return lock_.error(); }

 private:
  FileLock lock_;
};

class ProgressStore {
 public:
  // supraFolder: the folder that holds the user's progress folder; the
  // progress folder is supraFolder + userName.
  ProgressStore(std::string supraFolder, std::string userName);

  const std::string& UserName() const { return userName_; }
  std::string ProgressFolder() const;
  // The progress file of a chapter for this user.
  std::string FilePath(std::string_view chapterPath) const;

  // Opening a chapter: holds its file and appends its entries to the list.
  // When another copy holds the file, says so; the entries are still read,
  // but the chapter's progress is not recorded. Always true.
  bool OpenChapter(const std::string& chapterPath, ProgressList& list);
  // Closing a chapter: saves it, and when that succeeded (or it was not
  // recorded) drops its entries and lets go of its file. False when the save
  // failed; its entries then stay in the list.
  bool CloseChapter(const std::string& chapterPath, ProgressList& list);
  // Whether this copy records the progress of the chapter (it has not been
  // found held by another copy).
  bool Recording(std::string_view chapterPath) const;

  // Appends the entries of each chapter's file to the list. A missing file
  // is the normal case of a chapter not studied yet; nothing is said.
  bool LoadProgress(const std::vector<std::string>& chapterPaths, ProgressList& target);

  struct SaveResult {
    bool found = true;       // false: a title was given and the list holds none of its entries
    bool written = true;     // false: some file could not be written (its message was shown)
    std::set<std::string> savedChapters;  // paths of the chapters written
  };
  // Writes the file of every chapter of the list (or of the chapter with that
  // title only). Chapters not recorded are left out. The list is never changed.
  SaveResult SaveProgress(const ProgressList& list, std::string_view title = {});
  // Closing all chapters: saves every chapter and removes from the list the
  // entries of the chapters that were written (or are not recorded); the
  // entries of a chapter whose save failed stay. False after a failure.
  bool SaveAndRelease(ProgressList& list);

  // Moves the file of the old chapter to the new chapter's name (its CFN
  // field renamed); the hold moves with it. True when the new file was
  // written and the old one removed.
  bool RenameProgress(const std::string& oldChapterPath, const std::string& newChapterPath);
  // Deletes the chapter's file; true when it was deleted.
  bool DeleteProgress(const std::string& chapterPath);
  // After cards were deleted or renumbered: each entry of the chapter whose
  // card is among the old numbers takes the new number; the others are
  // removed. False when the list was empty.
  static bool RemapCards(ProgressList& list, std::string_view chapterPath,
                         std::vector<std::pair<std::string, std::string>> mapping);

  // Appends an answer to the review log (only for a recorded chapter). A
  // failure is reported once for the store's lifetime.
  void RecordReview(const std::string& chapterPath, const ReviewLine& line);

 private:
  // Forgets a chapter: its entries, its hold on the progress file, its mark.
  void Release(const std::string& chapterPath, ProgressList& list);
  // Writes one chapter's file; false after "Unable to save user data".
  bool WriteChapter(const ProgressList::ChapterBlock& chapter);
  // Renames a file that cannot be trusted out of the way; the new name, or
  // empty when it could not be moved.
  std::string SetAside(const std::string& path);
  bool EnsureFolder() const;

  std::string supraFolder_;
  std::string userName_;
  std::map<std::string, std::unique_ptr<ProgressHold>, std::less<>> holds_;
  std::set<std::string, std::less<>> notRecorded_;
  bool reviewFailureShown_ = false;
};

}  // namespace lantern
