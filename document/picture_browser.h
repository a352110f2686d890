// Putting stored objects on cards: the add-picture flow (a file chosen through
// the Ui becomes an ImageBF element and an object of the chapter's store) and
// the picture browser, the model behind the dialog that pages through a
// chapter's stored objects to reuse, add or delete one.
//
// The browser holds no window: its operations are the dialog's buttons and
// its texts are what the dialog shows, so tests drive it directly. Messages
// go through the Ui with the system's texts. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/card_element.h"
#include "document/file_object_store.h"

namespace lantern {

class Card;
class Chapter;
class FileObjectStore;
class ImageElement;

// Where a new element goes on the card: its owning textbox and its offset
// from it (the click position, as the card command set works it out).
struct CardPlace {
  std::int32_t owner = 0;
  PagePoint offset;
};

// Adds the file at filePath to the card: its extension (lower case) must be a
// picture or media kind unless allowAllFileTypes, and always one that can
// name a file; the new ImageBF element gets the next object number of the
// chapter and the stored object's checksum. Null, with the card unchanged,
// when the file is refused or cannot be stored.
ImageElement* AddFileToCard(FileObjectStore& store, Chapter& chapter, Card& card, const std::string& filePath,
                            const CardPlace& place, bool allowAllFileTypes);
// The same, with the file chosen through the Ui first; null on cancel.
ImageElement* ChooseFileForCard(FileObjectStore& store, Chapter& chapter, Card& card, const CardPlace& place,
                                bool allowAllFileTypes);

// One object of a store, as an element names it.
struct StoredObjectChoice {
  std::string chapterName;
  std::string chapterPath;
  std::int32_t number = 0;
  std::uint32_t checksum = 0;
  std::string extension;
};

class PictureBrowser {
 public:
  // chapters: the open chapters the list offers (not owned; they outlive the browser).
  PictureBrowser(FileObjectStore& store, std::vector<Chapter*> chapters);

  // The list "Chapter working with....".
  std::vector<std::string> ChapterNames() const;
  // Shows the store of chapter `index` of the list from its lowest number.
  // "Error in Images" when the store names another chapter.
  bool ChooseChapter(std::size_t index);
  // "<<<<" and ">>>>": the next lower or higher number, wrapping around.
  void Previous();
  void Next();
  // "id: %d" (number + 1) and "%d total"; empty while nothing is shown.
  std::string IdText() const;
  std::string TotalText() const;
  // The object shown, if any.
  std::optional<StoredObjectChoice> Shown() const;
  // Writes the small page "EI.htm" that shows the object, beside the
  // temporary copies; its path, or empty when there is nothing to show.
  std::string WriteShownPage();

  // The select button: the shown object when it is a picture; otherwise the
  // message that says what is missing.
  std::optional<StoredObjectChoice> Select();
  // The browse button: adds a new file to the card of `chapter`, then shows
  // that chapter's store again.
  ImageElement* BrowseAndAdd(Chapter& chapter, Card& card, const CardPlace& place, bool allowAllFileTypes);
  // The delete button: asks, refuses while an element keeps the object in use
  // by the purge's rule (ElementUsesRecord) in any of the open chapters, else
  // deletes it. True when it was deleted.
  bool DeleteShown();

 private:
  struct Entry {
    std::int32_t number;  // the record's number, read once for sorting
    StoreRecord record;
  };
  void Reload();

  FileObjectStore& store_;
  std::vector<Chapter*> chapters_;
  Chapter* chapter_ = nullptr;
  std::vector<Entry> entries_;  // by number
  std::size_t shown_ = 0;
};

}  // namespace lantern
