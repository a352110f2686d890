// Fuzzes the reader of progress files (".usr") and of the review log with
// arbitrary bytes. A text the progress reader accepts must write back to a
// text that reads to the same entries; a refused text must give no entries.
// Every review-log line read must write back to the same line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "study/progress_list.h"
#include "study/progress_store.h"
#include "study/review_log.h"

namespace {

bool SameEntries(const std::vector<lantern::ProgressEntry>& a, const std::vector<lantern::ProgressEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].chapter != b[i].chapter || a[i].card != b[i].card || a[i].connect != b[i].connect ||
        a[i].interval != b[i].interval || a[i].due != b[i].due) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(data ? reinterpret_cast<const char*>(data) : "", size);
  const std::string chapterPath = "/fuzz/Heart.tkb";

  const lantern::ProgressFileRead read = lantern::ReadProgressText(text, chapterPath);
  if (!read.problem.empty()) {
    if (!read.entries.empty()) std::abort();
  } else {
    // Written back in list order (grouped by card), then read again.
    lantern::ProgressList list;
    for (const lantern::ProgressEntry& entry : read.entries) list.Append(entry);
    const lantern::ProgressList::ChapterBlock* chapter = list.FindChapter(chapterPath);
    if (!chapter) {
      if (!read.entries.empty()) std::abort();
    } else {
      const lantern::ProgressFileRead again =
          lantern::ReadProgressText(lantern::ProgressFileText(*chapter), chapterPath);
      std::vector<lantern::ProgressEntry> grouped;
      for (const lantern::ProgressEntry* entry : list.InOrder()) grouped.push_back(*entry);
      if (!again.problem.empty() || !SameEntries(again.entries, grouped)) std::abort();
    }
  }

  for (const lantern::ReviewLine& line : lantern::ReadReviewLog(text)) {
    const std::string again = lantern::ReviewLineText(line);
    const auto back = lantern::ParseReviewLine(std::string_view(again).substr(0, again.size() - 1));
    if (!back || !(*back == line)) std::abort();
  }
  return 0;
}
