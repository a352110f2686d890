// Chapter: the document of the study program, a named list of numbered cards
// kept in one chapter file (".tkb").
//
// The chapter text (Header() and every card's "<CN>" record) is encoded by
// the chapter scrambler under one of the chapter keys and followed by the
// key's 15-character marker; docs/formats.md gives it byte by byte. Beside the
// chapter file live its companions with the same base name: the ".tko" copy
// made when the chapter is first opened and the file-object store ".tkf".
// File endings are matched without regard to case.
//
// A chapter owns its cards. Open and Save show the system's messages through
// the Ui and report the result; a failed open leaves the chapter without
// cards, a failed save leaves the file on disk as it was and the chapter
// modified. Every write of the chapter file holds the file's lock
// (platform/file_lock.h), and a save first checks, under that lock, that the
// file is still the one the chapter last read or wrote: a change that another
// program (another copy, lantern-tool) made meanwhile is replaced only when
// the person says so. One scrambler (ChapterScrambler) serves every chapter. Not
// thread-safe: chapters live on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/card.h"
#include "document/doc_node.h"

namespace lantern {

class Scrambler;

// The scrambler through which all chapter input and output passes.
Scrambler& ChapterScrambler();

// The file-object store's part in turning a shareable copy into an active
// chapter: re-encodes the store of the chapter at `fromChapterPath` for the
// chapter at `toChapterPath` (replacing a store already there). The store
// code installs it. Without one, a chapter whose store exists cannot be
// converted (the shareable copy then stays as it is).
using StoreConversion = std::function<bool(const std::string& fromChapterPath, const std::string& toChapterPath)>;
// Installs the conversion (an empty function removes it) and returns the previous one.
StoreConversion SetStoreConversion(StoreConversion conversion);

// The path of a companion file of a chapter: the chapter's folder and base
// name with `extension` (".tko", ".tkf"). An existing file whose ending
// differs only in case is found and named as it is.
std::string CompanionPath(const std::string& chapterPath, std::string_view extension);

// What reading a chapter file gave, before any question is asked.
struct ChapterFileText {
  enum class Status {
    Read,          // text holds the decoded chapter text
    Unreadable,    // the file could not be read
    Plain,         // the file holds an unencoded chapter text (in text)
    DecodeFailed,  // the marker's key (or the installation key) did not decode it
  };
  Status status = Status::Unreadable;
  std::int32_t keyKind = 6;  // from the marker; 6 when it names no key
  std::string text;
};

// Reads a chapter file through the scrambler: the marker, then the decoding.
// Shows only the scrambler's own messages. fileBytes, when given, receives
// the file as it was read.
ChapterFileText ReadChapterFile(Scrambler& scrambler, const std::string& path, std::string* fileBytes = nullptr);

// Where an encoded chapter stands against the limits of a chapter file: its
// encoded length plus the marker must not pass what the scrambler loads
// (1,980,000 bytes), and above 1,782,000 encoded bytes the user is warned.
enum class ChapterSize { Fine, Borderline, TooBig };
ChapterSize ChapterSizeOf(std::int64_t encodedLength, std::size_t markerLength);

// Encodes a chapter text under the key of `keyKind` and appends the key's
// marker, leaving the file's bytes in the scrambler. False when the result
// would be larger than a chapter file may be (the scrambler reads at most
// 1,980,000 bytes); encodedLength then tells the size that was reached.
bool EncodeChapterText(Scrambler& scrambler, std::string_view text, std::int32_t keyKind,
                       std::int64_t& encodedLength);

class Chapter : public DocNode {
 public:
  Chapter() = default;
  // A new, empty chapter that will be saved at `chapterPath`.
  explicit Chapter(const std::string& chapterPath) { SetPath(chapterPath); }

  // Replaces the chapter by the file's contents; true when it was read.
  bool Open(const std::string& chapterPath, bool makeBackup);
  // Reads a chapter text into the chapter (its name must be set: the text's
  // CHN is checked against it). False after the message of the problem.
  bool Parse(std::string_view text);
  // Writes the chapter to its path, or deletes its files when it has no
  // cards. `text` receives the plain chapter text when given.
  bool Save(std::string* text = nullptr);
  // Asks for a new path and saves there; the chapter keeps the old path when
  // that fails.
  bool SaveAs();
  // Saves the chapter at `newPath`, which becomes its path; the chapter keeps
  // the old path when the write fails.
  bool WriteAs(const std::string& newPath);
  // Writes the chapter as it stands to `copyPath` and stays what it was: its
  // path, its modified mark and the file it knows as its own are unchanged.
  bool WriteCopy(const std::string& copyPath);
  // The length of the chapter text as it would be written now.
  std::size_t TextLength() const;

  // "1" for a chapter without cards; with asNext the highest card number + 1,
  // otherwise the smallest positive number that no card carries.
  std::string NewCardNumber(bool asNext) const;
  // The header text: TMFM, CHN, ERF and VersionStyle.
  std::string Header() const;
  // The file name without folder and extension.
  std::string Name() const;
  // The chapter key of a key kind (0..6), from the key material.
  static std::string_view KeyFor(std::int32_t kind);
  // The key kind a 15-character marker names; 6 when it names none.
  static std::int32_t KindFromMarker(std::string_view marker);
  // Asks for one significance weighting (20, 40, 60 or 80) for every connect.
  void SetWeightingForAll();

  // Sets the path and the folder (the cards' folder too).
  void SetPath(const std::string& chapterPath);
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }
  // Appends a card, giving it the chapter's folder and the next card id.
  Card* AddCard(std::unique_ptr<Card> card);
  // Deletes every card.
  void ReleaseCards() { cards.Clear(); }

  CardList cards;
  std::int32_t keyKind = 1;  // new chapters get the key of kNewChapterKeyKind
  std::int32_t versionStyle = 2;
  std::int32_t tmfmNumber = 0;
  bool erf = false;
  bool modified = false;
  // Opened while another copy of the program holds it: never written.
  bool readOnly = false;
  std::int64_t lastSaved = 0;  // seconds since 1970
  std::int32_t nextCardId = 1;

  // Card numbers that the last Parse gave anew: empty or invalid ones, and
  // repeats of a number an earlier card carries.
  struct Renumbering {
    std::string oldNumber;
    std::string newNumber;
  };
  std::vector<Renumbering> renumbered;

 private:
  // Kept: the file was changed by another program and the person kept that change.
  enum class WriteResult { Written, TooBig, Failed, Kept };
  // Header() and every card's record; cards without a valid number get one first.
  std::string ChapterText();
  // Encodes and writes the chapter text to the path, with the borderline
  // warning, and the message of a chapter too big to be read again (nothing
  // is written then).
  WriteResult WriteText(std::string_view text);
  // Writes the chapter scrambler's bytes to the path under the file's lock,
  // unless the file changed meanwhile and the person keeps that change.
  WriteResult WriteEncoded();
  // With the file's lock held: whether the file is the one last read or
  // written, or the person agrees to replace the change another program made.
  bool MayReplace();
  // Notes the bytes the file holds now (no value: there is no file).
  void Remember(const std::optional<std::string_view>& bytes);
  // Deletes the chapter file, its store and (when asked) its ".tko" copy.
  bool RemoveFiles(bool withCopy);
  // The x_Share_ conversion of an opened shareable copy.
  bool ConvertShareable();
  void Saved();

  std::string path_;
  std::string folder_;
  // The file the chapter last read or wrote, and a digest of its bytes then
  // (no value: it had no file).
  std::string diskPath_;
  std::optional<std::size_t> diskDigest_;
};

}  // namespace lantern
