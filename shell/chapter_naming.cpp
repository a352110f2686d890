/*
 * Finds a free, writable path for a chapter, then gives it to a new chapter, writes a copy there
 * or moves the chapter to it. The asking loop checks the name, then that nothing has that path,
 * then that a file can be made there. Copy and rename point the chapter's references to itself at
 * the new name before writing; a copy puts them back afterwards, a rename only when writing fails.
 * A rename changes the other open chapters and removes the former files only once the new store
 * and chapter are written.
 */
#include "shell/chapter_naming.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "study/progress_store.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTitle = "       ***** Choose Name + Location for NEW Chapter *****";
constexpr std::string_view kProposedName = "Type your NEW Chapter Name";
constexpr std::string_view kEnding = ".tkb";
constexpr std::string_view kForbidden =
    "Cannot have the following list of characters in the name of the chapter.\n\n' /\\:*?\"<>|.  ' \n\n   AND "
    "\n\n There are certain reserved chapternames that you cannot use.";
constexpr std::string_view kExists = "Unable to create chapter with name '%s', as already exists";
constexpr std::string_view kCannotWrite = "Unable to start new chapter with this name, \n(%s)\nplease try again";
// Role words and the names of the chapters the program brings with it.
constexpr std::string_view kReservedWords[] = {"x_Share_", "ChapterofStructs", "Example_First_Time_User",
                                               "Example_Templates"};

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

void Remove(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
}

// A file can be made at the path (it is removed again).
bool TestWrite(const std::string& path) {
  // Call this only for a path known to be free: the empty write would replace an existing file and
  // the removal would then delete it.
  if (!TheFiles().WriteAtomic(path, "")) return false;
  Remove(path);
  return true;
}

}  // namespace

bool ForbiddenChapterName(const std::string& name) {
  if (!IsSafeName(name)) return true;
  for (std::string_view word : kReservedWords) {
    // The match is case-sensitive and may sit anywhere in the name, so "My_Example_Templates2" is
    // refused too.
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> AskNewChapterPath(const std::string& workingDirectory) {
  std::string folder = workingDirectory;
  // An empty folder stays empty; adding the slash would turn it into the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (;;) {
    const std::optional<std::string> chosen = TheUi().ChooseSaveFile(
        kTitle, folder + std::string(kProposedName), {FileFilter{"Quillstone Chapter Files", {std::string(kEnding)}}});
    if (!chosen) return std::nullopt;
    const fs::path path(*chosen);
    std::string name = path.filename().string();
    // The ending is cut in any letter case and added back in lower case below: "notes.TKB" becomes
    // "notes", then "notes.tkb".
    if (EndsWithNoCase(name, kEnding)) name.resize(name.size() - kEnding.size());
    // An empty or untouched proposed name counts as no answer, so the dialog simply opens again.
    if (name.empty() || name == kProposedName) continue;
    if (ForbiddenChapterName(name)) {
      ShowMessage(kForbidden);
      return std::nullopt;
    }
    std::string place = path.parent_path().string();
    // The parent of a file in the root folder is "/" itself, which must not get a second slash.
    if (!place.empty() && place.back() != '/') place += '/';
    const std::string chapterPath = place + name + std::string(kEnding);
    if (Exists(chapterPath)) {
      ShowMessage(Filled(kExists, {name}));
      continue;
    }
    if (!TestWrite(chapterPath)) {
      ShowMessage(Filled(kCannotWrite, {chapterPath}));
      continue;
    }
    return chapterPath;
  }
}

namespace {

// The names of chapter `name` in the chapter's links, pictures and attached files.
std::vector<std::string*> ReferencesTo(Chapter& chapter, const std::string& name) {
  // The pointers lead into the chapter's own elements, so they hold only while no card or element
  // is added, removed or replaced.
  std::vector<std::string*> found;
  for (Card& card : chapter.cards) {
    for (CardElement& element : card.elements) {
      std::string* named = nullptr;
      switch (element.Kind()) {
        case ElementKind::Link: named = &static_cast<LinkElement&>(element).targetChapter; break;
        case ElementKind::Image: named = &static_cast<ImageElement&>(element).primaryChapter; break;
        case ElementKind::Pext: named = &static_cast<PextElement&>(element).primaryChapter; break;
        default: break;
      }
      if (named != nullptr && *named == name) found.push_back(named);
    }
  }
  return found;
}

void SetAll(const std::vector<std::string*>& names, const std::string& to) {
  for (std::string* name : names) *name = to;
}

}  // namespace

bool SaveChapterAs(Chapter& chapter, NamingMode mode, const std::string& workingDirectory,
                   const std::vector<Chapter*>& openChapters, ProgressStore* store) {
  const std::optional<std::string> chosen = AskNewChapterPath(workingDirectory);
  if (!chosen) return false;
  const std::string newPath = *chosen;
  if (mode == NamingMode::New) {
    chapter.SetPath(newPath);
    chapter.lastSaved = TheClock().Now();
    return true;
  }
  const std::string oldPath = chapter.Path();
  const std::string oldName = chapter.Name();
  const std::string newName = Chapter(newPath).Name();
  FileObjectStore& objects = TheFileObjectStore();
  const std::string newStore = CompanionPath(newPath, ".tkf");

  // The chapter's own references go with it: its pictures and attached files
  // are looked up in the store of the chapter they name.
  const std::vector<std::string*> ownReferences = ReferencesTo(chapter, oldName);
  SetAll(ownReferences, newName);
  if (mode == NamingMode::Copy) {
    const bool copied = objects.ConvertStore(oldPath, newPath) && chapter.WriteCopy(newPath);
    // The open chapter goes on under its old name, so its references return to it whether or not
    // the copy worked. Only strings that held the old name were collected, so others that already
    // held the new name stay as they are.
    SetAll(ownReferences, oldName);
    if (!copied) Remove(newStore);
    return copied;
  }

  if (!objects.ConvertStore(oldPath, newPath) || !chapter.WriteAs(newPath)) {
    SetAll(ownReferences, oldName);
    Remove(newStore);
    return false;
  }
  for (Chapter* other : openChapters) {
    if (other == &chapter) continue;
    const std::vector<std::string*> names = ReferencesTo(*other, oldName);
    SetAll(names, newName);
    // The new links exist only in memory here; the mark shows that the other chapter still has to
    // be saved.
    if (!names.empty()) other->modified = true;
  }
  // These come last because until the new files are written the former ones are the only complete
  // set on disk.
  Remove(oldPath);
  Remove(CompanionPath(oldPath, ".tkf"));
  Remove(CompanionPath(oldPath, ".tko"));
  if (store != nullptr) store->RenameProgress(oldPath, newPath);
  return true;
}

}  // namespace lantern
