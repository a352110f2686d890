/*
 * Puts files into a chapter's store with an element on a card that names them, and pages through a
 * chapter's stored objects to show, reuse or delete one. ChooseChapter sets the chapter and Reload
 * fills the sorted entries from the store's index; the shown index is a position in that list, not
 * an object number. Shown turns the position into a choice, from which page writing, selection and
 * deletion all start. The entries are a snapshot, so a change to the displayed store must be
 * followed by Reload.
 */
#include "document/picture_browser.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "document/string_helpers.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

constexpr std::string_view kNotSecure = "Unable to verify if this filetype is secure  \n  OR  \n  File type not supported";
constexpr std::string_view kImagesError = "Error in Images";
constexpr std::string_view kChooseChapterFirst = "Have to Choose a Chapter, then Select a picture First";
constexpr std::string_view kChoosePictureFirst = "Have to Choose a Picture First";
constexpr std::string_view kOnlyImages = "Can only add simple image files this way, please select an image file";
constexpr std::string_view kSureToDelete = "Are you sure you wish to Delete this Image/Object ?";
// Both in-use texts end inside an open quote that DeleteShown closes, giving for example "in
// chapter 'Bio', card no.3".
constexpr std::string_view kImageInUse = "Unable to delete this image, since is still in use in chapter '";
constexpr std::string_view kObjectInUse = "Unable to delete this object, since is still in use in chapter '";
constexpr std::string_view kFailedDelete = "Failed to Delete";

}  // namespace

ImageElement* AddFileToCard(FileObjectStore& store, Chapter& chapter, Card& card, const std::string& filePath,
                            const CardPlace& place, bool allowAllFileTypes) {
  // The extension keeps its dot: "/a/Photo.JPG" gives ".jpg", and a name without a dot gives an
  // empty text.
  const std::string extension = ToLower(std::filesystem::path(filePath).extension().string());
  const bool safeKind = IsPictureFile(extension) || !MediaKind(extension).empty();
  // allowAllFileTypes waives only the picture-or-media test. The extension becomes part of a
  // copy's file name, so IsSafeStoreExtension must hold in either case.
  if (!IsSafeStoreExtension(extension) || (!allowAllFileTypes && !safeKind)) {
    ShowMessage(kNotSecure);
    return nullptr;
  }
  // Storing comes before the element is made, so a failure here cannot leave an element that names
  // a missing object.
  const std::optional<FileObjectStore::Added> added =
      store.AddFile(chapter.Path(), NewObjectNumber(store, chapter), extension, filePath);
  if (!added) return nullptr;
  return card.elements.Append(std::make_unique<ImageElement>(card.NextElementNumber(), place.owner, place.offset.x,
                                                             place.offset.y, 0, 0, extension, chapter.Name(),
                                                             std::to_string(added->number), added->checksum));
}

ImageElement* ChooseFileForCard(FileObjectStore& store, Chapter& chapter, Card& card, const CardPlace& place,
                                bool allowAllFileTypes) {
  std::vector<FileFilter> filters = {{"Pictures, sounds and videos",
                                      {".jpg", ".jpe", ".png", ".gif", ".bmp", ".mpg", ".mpeg", ".mp2", ".mpa",
                                       ".avi", ".mov", ".qt", ".wmv", ".wav", ".au", ".snd", ".aif", ".aiff"}}};
  // The filters only shape what the dialog offers; AddFileToCard still tests the extension of the
  // path that comes back.
  if (allowAllFileTypes) filters.push_back({"All files", {}});
  const std::optional<std::string> path =
      TheUi().ChooseOpenFile("Add a picture or other file to the card", chapter.Folder(), filters);
  if (!path) return nullptr;
  return AddFileToCard(store, chapter, card, *path, place, allowAllFileTypes);
}

PictureBrowser::PictureBrowser(FileObjectStore& store, std::vector<Chapter*> chapters)
    : store_(store), chapters_(std::move(chapters)) {}

std::vector<std::string> PictureBrowser::ChapterNames() const {
  std::vector<std::string> names;
  for (const Chapter* chapter : chapters_) names.push_back(chapter->Name());
  return names;
}

bool PictureBrowser::ChooseChapter(std::size_t index) {
  // An index past the end deselects the chapter, and Reload then leaves the browser empty.
  chapter_ = index < chapters_.size() ? chapters_[index] : nullptr;
  Reload();
  return chapter_ != nullptr;
}

void PictureBrowser::Reload() {
  // Clearing precedes the early returns, so a missing chapter or empty index never leaves the
  // previous chapter's objects on show.
  entries_.clear();
  shown_ = 0;
  if (chapter_ == nullptr) return;
  const StoreIndex index = store_.ReadIndex(chapter_->Path());
  if (index.text.empty()) return;
  const StoreWalk walk = WalkStoreIndex(index.text, chapter_->Name());
  // The message does not stop the load: whatever records the walk returned are still listed.
  if (walk.otherChapter) ShowMessage(kImagesError);
  for (const StoreRecord& record : walk.records) {
    entries_.push_back({ParseInt(record.number), record});
  }
  // Sorting by the parsed number puts 2 before 10, which sorting the text would not. Records with
  // equal numbers keep their index order.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.number < b.number; });
}

void PictureBrowser::Previous() {
  // The position is unsigned, so stepping back from 0 is handled apart: with three entries, 0 goes
  // to 2.
  if (!entries_.empty()) shown_ = shown_ == 0 ? entries_.size() - 1 : shown_ - 1;
}

void PictureBrowser::Next() {
  if (!entries_.empty()) shown_ = (shown_ + 1) % entries_.size();
}

std::string PictureBrowser::IdText() const {
  if (entries_.empty()) return "";
  // Widening before the addition keeps the largest 32-bit number from overflowing. This is the
  // object's number, not its position, so ids can skip values.
  return "id: " + std::to_string(static_cast<std::int64_t>(entries_[shown_].number) + 1);
}

std::string PictureBrowser::TotalText() const {
  if (chapter_ == nullptr) return "";
  // A chosen chapter with an empty store gives "0 total", while IdText stays empty.
  return std::to_string(entries_.size()) + " total";
}

std::optional<StoredObjectChoice> PictureBrowser::Shown() const {
  if (chapter_ == nullptr || entries_.empty()) return std::nullopt;
  const Entry& entry = entries_[shown_];
  return StoredObjectChoice{chapter_->Name(), chapter_->Path(), entry.number, entry.record.Checksum(),
                            entry.record.extension};
}

std::string PictureBrowser::WriteShownPage() {
  const std::optional<StoredObjectChoice> shown = Shown();
  if (!shown) return "";
  const std::string copy = store_.ObjectTempFile(shown->chapterPath, shown->number, shown->checksum,
                                                 shown->extension);
  const std::string folder = TemporaryCopiesFolder();
  if (copy.empty() || folder.empty()) return "";
  // The copy lies in a folder of the store below the page's folder; its name
  // holds only digits, letters and the dot.
  const std::string source = copy.substr(folder.size() + 1);
  std::string page = "<html><body style=\"margin:0\">";
  if (IsPictureFile(shown->extension)) {
    page += "<img src=\"" + source + "\" style=\"max-width:100%;max-height:100%\">";
  } else {
    page += "<a href=\"" + source + "\">" + shown->extension + "</a>";
  }
  page += "</body></html>";
  // The name is fixed, so each call replaces the page written for the object shown before.
  const std::string path = folder + "/EI.htm";
  return TheFiles().WriteAtomic(path, page) ? path : "";
}

std::optional<StoredObjectChoice> PictureBrowser::Select() {
  if (chapter_ == nullptr) {
    ShowMessage(kChooseChapterFirst, "", Buttons::Ok, Icon::Information);
    return std::nullopt;
  }
  const std::optional<StoredObjectChoice> shown = Shown();
  // With a chapter set, this happens only when its store lists no entries.
  if (!shown) {
    ShowMessage(kChoosePictureFirst, "", Buttons::Ok, Icon::Information);
    return std::nullopt;
  }
  if (!IsPictureFile(shown->extension)) {
    ShowMessage(kOnlyImages, "Not an image", Buttons::Ok, Icon::Information);
    return std::nullopt;
  }
  return shown;
}

ImageElement* PictureBrowser::BrowseAndAdd(Chapter& chapter, Card& card, const CardPlace& place,
                                           bool allowAllFileTypes) {
  ImageElement* added = ChooseFileForCard(store_, chapter, card, place, allowAllFileTypes);
  // Adding to a chapter other than the one on show leaves the list and position untouched.
  if (added != nullptr && chapter_ == &chapter) {
    Reload();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      // The element holds its number as text, so the entry's number is converted to match. The
      // search must follow Reload, which resets the position to 0; without a match the first entry
      // stays shown.
      if (std::to_string(entries_[i].number) == added->fileObjectNumber) shown_ = i;
    }
  }
  return added;
}

bool PictureBrowser::DeleteShown() {
  const std::optional<StoredObjectChoice> shown = Shown();
  if (!shown) return false;
  if (ShowMessage(kSureToDelete, "Caution", Buttons::YesNo) != Answer::Yes) return false;
  // The objects the purge keeps stay: those that an element of this chapter
  // names, and those that an element of another open chapter names with this
  // chapter as its primary chapter.
  const StoreRecord& record = entries_[shown_].record;
  for (const Chapter* holder : chapters_) {
    if (holder == nullptr) continue;
    for (const Card& card : holder->cards) {
      for (const CardElement& element : card.elements) {
        if (!ElementUsesRecord(element, record, shown->chapterName, holder == chapter_)) continue;
        // The search ends at the first element in use, so after that one is removed another may
        // still block the deletion.
        ShowMessage(std::string(element.Kind() == ElementKind::Image ? kImageInUse : kObjectInUse) +
                        holder->Name() + "', card no." + card.number,
                    "Cannot delete", Buttons::Ok, Icon::Information);
        return false;
      }
    }
  }
  // On failure the list and position stay as they were.
  if (!store_.DeleteObject(shown->chapterPath, shown->number, shown->checksum, shown->extension)) {
    ShowMessage(kFailedDelete, "Problem with deletion");
    return false;
  }
  // Reload drops the deleted entry and returns to the lowest number, not to a neighbour of the
  // deleted object.
  Reload();
  return true;
}

}  // namespace lantern
