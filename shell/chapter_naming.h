// The new name and place of a chapter: the save dialog that asks for them
// (for a new chapter, "Save Copy To..." and renaming) and what each of the
// three uses does with the answer.
//
// The name is the chosen file's name without folder and ending; names that
// hold a character a chapter name may not carry, or a role word or reserved
// name, are refused; a name already taken, or a place that cannot be
// written, asks again. New: the chapter takes the path. Copy: the copy is
// written beside the open chapter, which keeps its path, its file and its
// progress. Rename: the chapter, its file-object store, its progress file
// and the links of the open chapters move to the new name and the former
// files are removed. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lantern {

class Chapter;
class ProgressStore;

enum class NamingMode { New, Copy, Rename };

// Asks for the path of a chapter, starting in `workingDirectory`; no value
// when the person cancelled or the name was refused.
std::optional<std::string> AskNewChapterPath(const std::string& workingDirectory);

// A chapter name that `AskNewChapterPath` refuses.
bool ForbiddenChapterName(const std::string& name);

// Changes every reference to chapter `from` (links, pictures and attached
// files that live in its store) in `chapter` to `to`. Returns how many changed.
int RenameChapterReferences(Chapter& chapter, const std::string& from, const std::string& to);

// Asks for the new name and place of `chapter` and carries out the mode.
// `openChapters` are the window's open chapters, whose links follow a
// rename; `store` moves the progress file (may be null). True on success.
bool SaveChapterAs(Chapter& chapter, NamingMode mode, const std::string& workingDirectory,
                   const std::vector<Chapter*>& openChapters, ProgressStore* store);

}  // namespace lantern
