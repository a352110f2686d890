// FileObjectStore: the pictures, sounds, videos and attached files of a
// chapter, kept in one companion file beside it (".tkf") with a scrambled
// index.
//
// A card element names an object by four values: the chapter whose store
// holds it (`PCH`, "PrimaryChapter"), its object number (`FON`), the checksum
// of its stored bytes (`cksm`) and its extension with the dot (`EX`, "Ext").
// The store file is N (4 bytes), the index encrypted under the store-index key,
// filler, then the data area at D = (N div 1000) x 1000 + 1004 holding every
// object's bytes encoded under the file-object chapter key; docs/formats.md
// gives it byte by byte.
//
// Saving is careful: a store is never rewritten in place. A change that moves
// or cuts the data area (an add that grows the index into the next block, a
// delete, a purge) builds the whole new store and replaces the old file
// atomically; an add that fits appends its bytes first and writes the index
// last. Any failure leaves the old store whole. Every change holds the
// store's FileLock from reading the index to its last write, so the program
// and lantern-tool never interleave their changes; a store whose index does
// not read completely, or whose file gives the person no write permission, is
// never changed.
//
// Values that come from card records (a chapter name, an extension) are
// checked before they take part in a path: see IsSafeStoreExtension and
// StoreChapterPath. Plain copies for showing or playing an object live in a
// private 0700 folder under the home (SetTemporaryCopiesRoot) and are removed
// when the object goes and at exit.
//
// Messages go through the Ui with the system's texts. One FileObjectStore (it
// owns a Scrambler of 2 x 2.2 MB) serves the program; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

class Chapter;
class Card;
class CardElement;
class Scrambler;

// The additive checksum of stored bytes: the signed 32-bit little-endian
// words of the first (length div 4) x 4 bytes, each remaining byte as a signed
// 8-bit value, plus 1, in wrapping 32-bit arithmetic.
std::uint32_t StoreChecksum(std::string_view bytes);

// An extension that may be part of a file name: a dot and 1 to 10 ASCII
// letters or digits (".jpg", ".mp3").
bool IsSafeStoreExtension(std::string_view extension);

// The chapter path that a record's chapter name (`PCH`) stands for: the bare
// name resolved in the card's own folder, "<cardFolder>/<name>.tkb". Empty
// when the name is empty, holds a "/" or "\", a control character, or is "."
// or "..": such a name is never followed.
std::string StoreChapterPath(std::string_view cardFolder, std::string_view primaryChapter);

// The chapter name a store's index carries for a chapter path: the file name
// without folder and extension.
std::string StoreChapterName(const std::string& chapterPath);

// One object's record in the index.
struct StoreRecord {
  std::string number;        // the record's leading text
  std::int64_t start = 0;    // `s`: first byte, from the start of the data area
  std::int64_t last = 0;     // `f`: last byte
  std::string checksumText;  // `cksm` as written
  std::string extension;     // `Ext`
  std::size_t recordStart = 0;  // "<FON>" in the index text
  std::size_t recordEnd = 0;    // just past "</FON>"

  std::int64_t Length() const { return last - start + 1; }
  // `cksm` read as an unsigned decimal number.
  std::uint32_t Checksum() const;
};

// The plain index of a store and where the store's parts lie.
struct StoreIndex {
  std::string text;             // empty: no store, or it could not be read
  std::int64_t indexLength = 0; // N, as stored
  std::int64_t fileLength = 0;  // L
  std::int64_t DataStart() const { return DataStartFor(indexLength); }
  static std::int64_t DataStartFor(std::int64_t indexLength) { return (indexLength / 1000) * 1000 + 1004; }
};

// The object that a search of the index found, or why none was found.
struct StoreLookup {
  enum class Status { Found, NotFound, OtherChapter };
  Status status = Status::NotFound;
  StoreRecord record;
  bool Found() const { return status == Status::Found; }
};

// Every record of an index in order; `otherChapter` is set (and the walk
// stopped) at a `CHP` field that names another chapter than `chapterName`.
// `complete` is false when some of the index could not be read: the walk
// stopped before its end (a field that does not close, another chapter's
// `CHP`) or a record lacks its `s`, `f`, `cksm` or `Ext`; `unreadFrom` is then
// where the unread text begins (or the record that lacks a field).
struct StoreWalk {
  std::vector<StoreRecord> records;
  bool otherChapter = false;
  bool complete = true;
  std::size_t unreadFrom = 0;
};
StoreWalk WalkStoreIndex(std::string_view indexText, std::string_view chapterName);

// Whether an element keeps a record of the store of chapter `chapterName` in
// use: an ImageBF or attached-file element that names the record's number,
// extension and checksum. An element of another chapter (ownChapter false)
// must also name this chapter as its primary chapter. The purge keeps, and
// the picture browser refuses to delete, exactly these objects.
bool ElementUsesRecord(const CardElement& element, const StoreRecord& record, std::string_view chapterName,
                       bool ownChapter);

class FileObjectStore {
 public:
  FileObjectStore();
  ~FileObjectStore();
  FileObjectStore(const FileObjectStore&) = delete;
  FileObjectStore& operator=(const FileObjectStore&) = delete;

  // The store of a chapter path: ".tkb" (or a ".tkd" companion) becomes ".tkf";
  // an existing store whose ending differs only in case is found as it is.
  static std::string StorePath(const std::string& chapterPath);

  // The plain index, N and L. Empty text when the store is missing (silently)
  // or damaged: its N out of range, shorter than its index, or an index that
  // does not decrypt ("Unable to access the Images/Sounds file").
  StoreIndex ReadIndex(const std::string& chapterPath);

  // The largest stored (encoded) object: what the scrambler reads back.
  static constexpr std::int64_t kMaxStoredObject = 1980000;

  // What an add stored: the object's number and the checksum of its stored bytes.
  struct Added {
    std::int32_t number = 0;
    std::uint32_t checksum = 0;
  };

  // Adds an object's bytes (encoded first unless asStored) under `number`;
  // the checksum of the stored bytes, or no value on failure. Bytes whose
  // stored form would be larger than kMaxStoredObject are refused with a
  // message that gives the sizes.
  std::optional<std::uint32_t> AddObject(const std::string& chapterPath, std::int32_t number,
                                         std::string_view extension, std::string_view bytes, bool asStored);
  // Loads a file whole, encodes it and adds it under the number `lowest`, or
  // the number after the store's highest when that is larger (chosen while
  // the store is locked, so two writers never take one number). "Unable to
  // load file requested to add" when it cannot be read; a message when no
  // number is left (past 2147483647) or the file is too large.
  std::optional<Added> AddFile(const std::string& chapterPath, std::int64_t lowest, std::string_view extension,
                               const std::string& sourcePath);

  // True when the index holds a record of that number, checksum and extension.
  bool HasObject(const std::string& chapterPath, std::int32_t number, std::uint32_t checksum,
                 std::string_view extension);
  // The highest object number in the index; -1 when there is none.
  std::int32_t HighestNumber(const std::string& chapterPath);

  // Puts the object's plain bytes (its stored bytes with asStored) into `out`.
  // False when the store, the record or the bytes cannot be had: the record's
  // range must lie inside the data area and the buffer.
  bool ReadObject(Scrambler& out, const std::string& chapterPath, std::string_view extension,
                  std::uint32_t checksum, std::int32_t number, bool asStored);

  // The path of a plain copy of the object in the private folder of temporary
  // copies, made now unless this store's copy already exists; empty on any
  // failure or for an extension that IsSafeStoreExtension refuses.
  std::string ObjectTempFile(const std::string& chapterPath, std::int32_t number, std::uint32_t checksum,
                             std::string_view extension);
  // Removes every temporary copy made from the store of this chapter path.
  void ReleaseTempFiles(const std::string& chapterPath);

  // Removes the object and compacts the data area. Removing the last object
  // removes the store ("Last AudioVisual File Deleted"). A store whose index
  // does not read completely is left as it is.
  bool DeleteObject(const std::string& chapterPath, std::int32_t number, std::uint32_t checksum,
                    std::string_view extension);

  // Removes from the chapter's store every object that no ImageBF or
  // attached-file element of its cards names, in one rewrite. Elements of
  // `otherChapters` whose primary chapter is this chapter keep their objects
  // too. True when there was nothing to do or the store was rewritten; false
  // after "Error in Binary file" when the index names another chapter.
  bool PurgeUnreferenced(const Chapter& chapter, const std::vector<const Chapter*>& otherChapters = {});

  // Writes the store of `fromChapterPath` for the chapter at `toChapterPath`
  // with the index naming the new chapter (objects unchanged). True when there
  // is no store to convert or it was written.
  bool ConvertStore(const std::string& fromChapterPath, const std::string& toChapterPath);

  // The buffer the store works in (for callers that read objects one by one).
  Scrambler& Buffer() { return *buffer_; }

 private:
  // Encodes the plain bytes in the buffer for the store; false after a
  // message with the sizes when the stored form would be too large.
  bool EncodeObject(std::int64_t plainLength);
  // Adds bytes already in stored form under `number`, or with `nextFree`
  // under the larger of `number` and the number after the store's highest.
  std::optional<Added> AddStored(const std::string& chapterPath, std::int64_t number, bool nextFree,
                                 std::string_view extension, const std::string& stored);
  // Removes the records `victims` (positions in walk.records) in one rewrite,
  // or removes the store when none is left. The caller holds the lock.
  bool RemoveAndWrite(const std::string& chapterPath, const StoreIndex& index, const StoreWalk& walk,
                      const std::vector<std::size_t>& victims);

  std::unique_ptr<Scrambler> buffer_;
};

// The program's store.
FileObjectStore& TheFileObjectStore();

// Lets chapters re-encode their store when a shareable copy becomes active.
void InstallStoreConversion();

// The folder under which the private folder of temporary copies is made (the
// home). Until it is set, the system's temporary folder. Copies made under an
// earlier root are removed.
void SetTemporaryCopiesRoot(const std::string& root);
// The private 0700 folder of this process's temporary copies (made on first use).
std::string TemporaryCopiesFolder();
// Removes every temporary copy and the private folder (also done at exit).
void RemoveTemporaryCopies();

// The number a new object of the chapter gets: 1 + the larger of the store's
// highest number and the highest `FON` of the chapter's ImageBF elements whose
// primary chapter is this chapter (0 for the first object). 2147483648 when
// the highest is 2147483647: AddFile refuses it.
std::int64_t NewObjectNumber(FileObjectStore& store, const Chapter& chapter);

}  // namespace lantern
