/*
 * Keeps a chapter's pictures, media and attached files in one companion file: a four-byte length,
 * an index, filler, and a data area whose objects are located by offsets in the index. Lookups run
 * from ReadIndex through WalkStoreIndex to FindRecord and take no lock. Changes take a FileLock
 * first, read and walk the index under it, and refuse an index that cannot be walked to its end;
 * they then either extend the file in place or replace it whole. ReadIndex, the encoding of
 * objects and the encryption of the index share the one scrambler in buffer_, so anything needed
 * from it must be copied out before the next of these steps.
 */
#include "document/file_object_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "document/store_temp_copies.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/file_access.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStoreEnding = ".tkf";
// The first read of a store takes this much, so that the index of a store of
// some 800 objects comes in one read.
constexpr std::uint64_t kFirstRead = 65536;
// An index of this length or more is not believed (the scrambler's buffer
// could never have held it).
constexpr std::int64_t kMaxIndexLength = 2200000;
// Rewriting a store holds it whole in memory; a store past this size is
// treated as damaged rather than read.
constexpr std::uint64_t kMaxStoreFile = 512ull * 1024 * 1024;

constexpr std::string_view kUnreadableStore = "Unable to access the Images/Sounds file";
// "Unable to create objectfiledata (%s)" with the store path.
constexpr std::string_view kUnableToCreate = "Unable to create objectfiledata (";
constexpr std::string_view kUnableToOpen = "Unable to open objectfiledata";
constexpr std::string_view kUnableToLoad = "Unable to load file requested to add";
constexpr std::string_view kLastDeleted = "Last AudioVisual File Deleted";
constexpr std::string_view kBinaryFileError = "Error in Binary file";
constexpr std::string_view kIndexNotWhole =
    "The index of the Images/Sounds file cannot be read completely: the file is left as it is";
// The number in the text is the largest std::int32_t, the upper limit that AddStored tests; the
// two must change together.
constexpr std::string_view kNoNumberLeft =
    "Object number 2147483647, the highest there can be, is already taken: no object can be added";

// The index and the objects are enciphered under separately fetched keys, so bytes encoded with
// one cannot be read with the other.
std::string_view IndexKey() { return Keys().Value("store-index"); }
std::string_view ObjectKey() { return Chapter::KeyFor(kFileObjectKeyKind); }

// Lowest byte first, whatever the machine's own order: 300 is written as 2C 01 00 00.
void PutNumber(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Reads back what PutNumber writes, and needs at least four bytes, which callers must ensure. 2C
// 01 00 00 gives 1 * 256 + 44 = 300. A set top bit gives a negative number, which ReadIndex
// rejects as too small a length.
std::int32_t GetNumber(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(value);
}

// A decimal number as the index writes it ("%u" or "%d"); digits beyond 64
// bits are clamped, anything that is not a number gives 0.
std::int64_t ParseOffset(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative || (i < text.size() && text[i] == '+')) ++i;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Past this bound the remaining digits are skipped instead of added, so the value stays large
    // and positive and cannot wrap. A value at the bound still has room for one more
    // multiplication by ten.
    if (value > std::numeric_limits<std::int64_t>::max() / 20) continue;
    value = value * 10 + (text[i] - '0');
  }
  // The loop keeps `value` below the 64-bit limit, so the negation cannot overflow. Text after the
  // digits is ignored: "12abc" gives 12.
  return negative ? -value : value;
}

// Both ends must match. An index that begins with "<CHP>" is not recognised here, so ReadIndex
// tries to decrypt it.
bool IsPlainIndex(std::string_view index) {
  constexpr std::string_view kEnd = "</FON>\r\n";
  return index.substr(0, 5) == "<FON>" && index.size() >= kEnd.size() &&
         index.substr(index.size() - kEnd.size()) == kEnd;
}

// The closing tag matters when AddStored compares the start of an index with this text: without
// it, the chapter "Ann" would also accept a store that belongs to "Anna".
std::string ChapterHead(std::string_view name) {
  std::string head = "<CHP>";
  head += name;
  head += "</CHP>";
  return head;
}

// `last` is the offset of the object's final byte, not one past it: 100 bytes at the very start
// get s 0 and f 99, and the next object starts at 100. The line end after "</FON>" is also what
// IsPlainIndex looks for at the end of an index.
std::string RecordText(std::int32_t number, std::int64_t start, std::int64_t last, std::uint32_t checksum,
                       std::string_view extension) {
  char numbers[160];
  // Three numbers of at most ten digits each and the tags around them take about 70 characters,
  // well within the buffer.
  std::snprintf(numbers, sizeof numbers, "\r\n\t\t<s>%u</s>\r\n\t\t<f>%u</f>\r\n\t\t<cksm>%u</cksm>\r\n",
                static_cast<unsigned>(start), static_cast<unsigned>(last), checksum);
  std::string record = "<FON>" + std::to_string(number) + numbers;
  record += "\t\t<Ext>";
  record += extension;
  record += "</Ext>\r\n\t</FON>\r\n";
  return record;
}

// The comparison by value lets a checksum written with leading zeros match too: "007" is found for
// 7.
bool ChecksumMatches(const StoreRecord& record, std::uint32_t checksum) {
  return record.checksumText == std::to_string(checksum) || record.Checksum() == checksum;
}

// The first record of the walk with this number, checksum and extension.
StoreLookup FindRecord(const StoreWalk& walk, std::int32_t number, std::uint32_t checksum,
                       std::string_view extension) {
  StoreLookup lookup;
  // The number is compared as text, so a record numbered "07" is not found when 7 is asked for.
  const std::string numberText = std::to_string(number);
  for (const StoreRecord& record : walk.records) {
    if (record.number == numberText && record.extension == extension && ChecksumMatches(record, checksum)) {
      lookup.status = StoreLookup::Status::Found;
      lookup.record = record;
      return lookup;
    }
  }
  // Set only when nothing matched: a record that stands before the other chapter's head is still
  // found.
  if (walk.otherChapter) lookup.status = StoreLookup::Status::OtherChapter;
  return lookup;
}

// A record's value with its `s` and `f` fields lowered by `size`.
std::string ShiftedValue(std::string_view value, std::int64_t size) {
  // Each tag is looked up afresh in the changed text, because a new number may have fewer digits
  // and move what follows. Lowered by 100, s 1000 and f 1099 become 900 and 999. A field that is
  // absent is passed over.
  std::string shifted(value);
  for (std::string_view tag : {std::string_view("f"), std::string_view("s")}) {
    const FieldSpan field = FindField(shifted, tag);
    if (!field.found) continue;
    const std::string number = std::to_string(ParseOffset(field.value) - size);
    shifted.replace(field.valueStart, field.closingTag - field.valueStart, number);
  }
  return shifted;
}

// A store held in memory for a rewrite: the plain index and the data area.
struct StoreImage {
  std::string index;
  // Byte 0 here is the first byte of the data area, the same origin that the records' offsets
  // count from.
  std::string data;
};

}  // namespace

// ---- Helpers of the interface ----

std::uint32_t StoreChecksum(std::string_view bytes) {
  // Sums little-endian 32-bit words, starting from 1 and wrapping at 32 bits, then adds the one to
  // three leftover bytes singly. The bytes 01 00 00 00 FF give 1 + 1 - 1 = 1, and an empty input
  // gives 1. Records and elements both keep this sum, so any change to the arithmetic would stop
  // stored objects from being found.
  std::uint32_t sum = 1;
  const std::size_t words = bytes.size() / 4;
  for (std::size_t i = 0; i < words; ++i) sum += static_cast<std::uint32_t>(GetNumber(bytes.substr(i * 4, 4)));
  for (std::size_t i = words * 4; i < bytes.size(); ++i) {
    // The cast to signed char fixes FF as -1 on every platform; plain char is unsigned on some,
    // and the sums would then differ between them.
    sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(bytes[i])));
  }
  return sum;
}

bool IsSafeStoreExtension(std::string_view extension) {
  // A dot and one to ten ASCII letters or digits: ".png" passes, while "png", "." and ".tar.gz" do
  // not. ObjectTempFile relies on this because the extension becomes part of a file path.
  if (extension.size() < 2 || extension.size() > 11 || extension[0] != '.') return false;
  return std::all_of(extension.begin() + 1, extension.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string StoreChapterPath(std::string_view cardFolder, std::string_view primaryChapter) {
  // An empty result means the name was refused. The name must be a single path component, so that
  // the joined path stays directly inside the card folder: "/cards" and "Bio" give
  // "/cards/Bio.tkb".
  if (primaryChapter.empty() || primaryChapter == "." || primaryChapter == ".." || cardFolder.empty()) return "";
  for (char c : primaryChapter) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and every
    // name with non-ASCII letters would be refused as holding control characters.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "";
  }
  std::string path(cardFolder);
  if (path.back() != '/') path += '/';
  path += primaryChapter;
  path += ".tkb";
  return path;
}

// Takes off the folder and the last ending only: "/cards/Bio.1.tkb" gives "Bio.1".
std::string StoreChapterName(const std::string& chapterPath) { return fs::path(chapterPath).stem().string(); }

// Reads the leading digits and stops at the first other character. Text without leading digits
// gives 0, and so does a number above 4294967295, instead of a wrapped value.
std::uint32_t StoreRecord::Checksum() const {
  std::uint64_t value = 0;
  for (char c : checksumText) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// Even when the walk stops early, the records read so far are returned. Lookups may use them, but
// code that rewrites the index must first check `complete`, since it would otherwise drop or
// misplace text it never understood.
StoreWalk WalkStoreIndex(std::string_view indexText, std::string_view chapterName) {
  StoreWalk walk;
  std::size_t position = 0;
  auto stopAt = [&walk](std::size_t at) {
    // Only the first trouble is kept, so unreadFrom marks the earliest place that could not be
    // read.
    if (!walk.complete) return;
    walk.complete = false;
    walk.unreadFrom = at;
  };
  while (true) {
    const NextFieldResult field = NextField(indexText, position);
    if (field.after == kNoPosition) break;
    // A head with another name ends the walk: the records behind it belong to that chapter. A head
    // with the right name, or none at all, lets the walk go on.
    if (field.tag == "CHP" && field.value != chapterName) {
      walk.otherChapter = true;
      stopAt(position);
      break;
    }
    if (field.tag == "FON") {
      StoreRecord record;
      record.number = std::string(LeadingText(field.value));
      const FieldSpan start = FindField(field.value, "s");
      const FieldSpan last = FindField(field.value, "f");
      const FieldSpan checksum = FindField(field.value, "cksm");
      const FieldSpan extension = FindField(field.value, "Ext");
      record.start = ParseOffset(start.value);
      record.last = ParseOffset(last.value);
      record.checksumText = std::string(checksum.value);
      record.extension = std::string(extension.value);
      // The value is a view into indexText, so the difference of the two pointers is its position;
      // 5 is the length of "<FON>". RemoveRecords cuts the index at these positions, so they hold
      // only for this exact text.
      record.recordStart = static_cast<std::size_t>(field.value.data() - indexText.data()) - 5;
      record.recordEnd = field.after;
      // A record that lacks a field is still added to the list, but it makes the walk incomplete,
      // which keeps the changing methods from rewriting the store.
      if (!start.found || !last.found || !checksum.found || !extension.found) stopAt(record.recordStart);
      walk.records.push_back(std::move(record));
    }
    position = field.after;
  }
  // What follows the last field must be line ends and blanks only: any other
  // text is a part of the index that the walk could not read.
  const std::size_t rest = indexText.find_first_not_of(" \t\r\n", position);
  if (rest != std::string_view::npos) stopAt(rest);
  return walk;
}

// `ownChapter` waives the comparison of chapter names for elements on the store's own cards; an
// element of another chapter must name this one as its primary chapter. A picture must match the
// checksum text exactly, while an attached file matches by value, so "007" fits a file with
// checksum 7 but not a picture.
bool ElementUsesRecord(const CardElement& element, const StoreRecord& record, std::string_view chapterName,
                       bool ownChapter) {
  if (element.Kind() == ElementKind::Image) {
    const auto& image = static_cast<const ImageElement&>(element);
    return (ownChapter || image.primaryChapter == chapterName) && record.number == image.fileObjectNumber &&
           record.extension == image.extension && record.checksumText == std::to_string(image.checksum);
  }
  if (element.Kind() == ElementKind::Pext) {
    const auto& file = static_cast<const PextElement&>(element);
    return (ownChapter || file.primaryChapter == chapterName) && record.number == file.fileObjectNumber &&
           record.extension == file.extension && record.Checksum() == file.checksum;
  }
  return false;
}

// ---- The store ----

namespace {

// Removes the records at `victims` (positions in walk.records, ascending)
// from the image: their bytes leave the data area, every record behind a cut
// moves forward by the bytes cut, and the records after the first removed one
// are written "<FON>" value "</FON>". False, with the image unchanged, when a
// removed range overlaps a record that stays.
bool RemoveRecords(StoreImage& image, const StoreWalk& walk, const std::vector<std::size_t>& victims) {
  const auto dataLength = static_cast<std::int64_t>(image.data.size());
  struct Cut {
    std::int64_t start;
    std::int64_t end;  // one past the last byte cut
  };
  std::vector<Cut> cuts;
  std::vector<bool> removed(walk.records.size(), false);
  for (std::size_t victim : victims) {
    removed[victim] = true;
    const StoreRecord& record = walk.records[victim];
    // Offsets are held within the data area, and a range that ends before it starts becomes empty.
    // With 500 bytes of data, a record from 450 to 600 cuts 450 up to 500, and one from 300 to 200
    // cuts nothing.
    const std::int64_t start = std::clamp<std::int64_t>(record.start, 0, dataLength);
    const std::int64_t end = std::clamp<std::int64_t>(record.last + 1, start, dataLength);
    if (end > start) cuts.push_back({start, end});
  }
  // Objects need not lie in the order of their records, but the copying of the data below goes
  // forward only and needs the cuts in ascending order.
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start < b.start; });
  for (std::size_t i = 0; i < walk.records.size(); ++i) {
    if (removed[i]) continue;
    const StoreRecord& kept = walk.records[i];
    for (const Cut& cut : cuts) {
      // `last` is inclusive and cut.end is not, hence the different comparisons. A kept object at
      // 100 to 199 does not collide with a cut that starts at 200, but one that reaches 200 does,
      // and the removal is refused because it would take bytes still in use.
      if (kept.start < cut.end && kept.last >= cut.start) return false;
    }
  }
  // Bytes cut before a position of the data area.
  auto cutBefore = [&cuts](std::int64_t position) {
    std::int64_t total = 0;
    for (const Cut& cut : cuts) {
      // Cuts that overlap a kept record were refused above, so a cut with any bytes in it lies
      // wholly before or wholly behind the record. For a record at 300, cuts of 0 to 100 and 250
      // to 300 give 150.
      if (cut.end <= position) total += cut.end - cut.start;
    }
    return total;
  };

  std::string index;
  std::size_t position = 0;
  bool afterRemoved = false;
  for (std::size_t i = 0; i < walk.records.size(); ++i) {
    const StoreRecord& record = walk.records[i];
    const std::string_view whole = std::string_view(image.index).substr(record.recordStart,
                                                                        record.recordEnd - record.recordStart);
    // Leaves out "<FON>" (5 characters) and "</FON>" (6), 11 in all.
    const std::string_view value = whole.substr(5, whole.size() - 11);
    // The chapter head and the text between records are copied only up to the first removed
    // record; behind it, the kept records follow one another directly.
    if (!afterRemoved) index.append(image.index, position, record.recordStart - position);
    position = record.recordEnd;
    if (removed[i]) {
      afterRemoved = true;
      continue;
    }
    const std::int64_t shift = cutBefore(record.start);
    // A record ahead of the first removed one whose object does not move is copied byte for byte.
    if (!afterRemoved && shift == 0) {
      index += whole;
    } else {
      index += "<FON>";
      index += shift == 0 ? std::string(value) : ShiftedValue(value, shift);
      index += "</FON>";
    }
  }
  if (!afterRemoved) index.append(image.index, position);

  std::string data;
  data.reserve(image.data.size());
  std::int64_t from = 0;
  for (const Cut& cut : cuts) {
    // Copies the stretch between the previous cut and this one; what follows the last cut is added
    // after the loop.
    if (cut.start > from) data.append(image.data, static_cast<std::size_t>(from), static_cast<std::size_t>(cut.start - from));
    from = std::max(from, cut.end);
  }
  if (from < dataLength) data.append(image.data, static_cast<std::size_t>(from));
  // The image is replaced only here, after the last step that can refuse, which is what leaves it
  // untouched on a false result.
  image.index = std::move(index);
  image.data = std::move(data);
  return true;
}

}  // namespace

FileObjectStore::FileObjectStore() : buffer_(std::make_unique<Scrambler>()) {}
FileObjectStore::~FileObjectStore() = default;

std::string FileObjectStore::StorePath(const std::string& chapterPath) {
  return CompanionPath(chapterPath, kStoreEnding);
}

// A result with empty text means that there is no usable index: silently when the store does not
// exist, and after a message when it is damaged. Callers test only the text. Decryption overwrites
// buffer_, so nothing still needed may be in it when this is called.
StoreIndex FileObjectStore::ReadIndex(const std::string& chapterPath) {
  StoreIndex index;
  const std::string storePath = StorePath(chapterPath);
  const std::optional<std::uint64_t> size = TheFiles().Size(storePath);
  if (!size) return index;
  auto damaged = []() {
    ShowMessage(kUnreadableStore, "Problem");
    return StoreIndex{};
  };
  if (*size > kMaxStoreFile) return damaged();
  index.fileLength = static_cast<std::int64_t>(*size);
  // The first read holds N and, for most stores, the whole index.
  const std::optional<std::string> head = TheFiles().ReadAt(storePath, 0, kFirstRead);
  if (!head || head->size() < 4) return damaged();
  index.indexLength = GetNumber(*head);
  // Catches a negative length as well as one that is too small or too large, and then a data area
  // that would start behind the end of the file. Later code subtracts DataStart from fileLength
  // and counts on a result that is not negative.
  if (index.indexLength < 8 || index.indexLength >= kMaxIndexLength ||
      index.DataStart() > index.fileLength) {
    return damaged();
  }
  std::string raw;
  const auto length = static_cast<std::size_t>(index.indexLength);
  // With the four length bytes, an index of up to 65532 bytes fits in the first read; a longer one
  // is read again from its beginning in one piece.
  if (4 + length <= head->size()) {
    raw = head->substr(4, length);
  } else {
    std::optional<std::string> rest = TheFiles().ReadAt(storePath, 4, length);
    if (!rest || rest->size() != length) return damaged();
    raw = std::move(*rest);
  }
  // An index stored as plain text is taken as it is; the next change writes it back encrypted.
  if (IsPlainIndex(raw)) {
    index.text = std::move(raw);
    return index;
  }
  Scrambler& buffer = *buffer_;
  buffer.Clear();
  if (!buffer.AppendText(raw) || buffer.Decrypt(IndexKey()) != 1) return damaged();
  // Copied out of the shared buffer, because the next use of the scrambler would overwrite it.
  index.text = std::string(buffer.Text());
  if (index.text.empty()) return damaged();
  return index;
}

namespace {

// The stored form of a store: N, the encrypted index, filler up to the data
// area, the data. Empty when the index cannot be encrypted.
std::string EncryptIndex(Scrambler& buffer, std::string_view index) {
  buffer.Clear();
  if (!buffer.AppendText(index) || buffer.Encrypt(IndexKey()) != 1) return "";
  return std::string(buffer.Text());
}

std::string StoreHead(std::string_view encryptedIndex) {
  // The length written is that of the encrypted index alone, without the zero filler, so a reader
  // knows where decryption must stop. The filler gives the index room to grow before the data area
  // has to move.
  std::string head;
  head.reserve(static_cast<std::size_t>(StoreIndex::DataStartFor(static_cast<std::int64_t>(encryptedIndex.size()))));
  PutNumber(head, static_cast<std::uint32_t>(encryptedIndex.size()));
  head += encryptedIndex;
  head.resize(static_cast<std::size_t>(StoreIndex::DataStartFor(static_cast<std::int64_t>(encryptedIndex.size()))),
              '\0');
  return head;
}

// Writes a whole store through a temporary file and a rename.
bool WriteWholeStore(Scrambler& buffer, const std::string& storePath, const StoreImage& image) {
  // Encryption comes before any writing, so when it fails the store on disk is not touched.
  const std::string encrypted = EncryptIndex(buffer, image.index);
  if (encrypted.empty()) return false;
  std::string file = StoreHead(encrypted);
  file += image.data;
  return TheFiles().WriteAtomic(storePath, file);
}

// The data area of a store whose index has been read.
std::optional<std::string> ReadDataArea(const std::string& storePath, const StoreIndex& index) {
  // `index` must describe the file as it is now, since its DataStart decides where to cut. The
  // methods that call this for a change hold the store's lock from before the index was read.
  std::optional<std::string> file = TheFiles().ReadAll(storePath, kMaxStoreFile);
  if (!file || static_cast<std::int64_t>(file->size()) < index.DataStart()) return std::nullopt;
  file->erase(0, static_cast<std::size_t>(index.DataStart()));
  return file;
}

// Removes a store file; true when it is gone.
bool RemoveStoreFile(const std::string& storePath) {
  // The overloads with an error code do not throw. A file that was already absent counts as
  // success, since fs::remove reports no error for it.
  std::error_code error;
  fs::remove(storePath, error);
  return !error && !fs::exists(storePath, error);
}

}  // namespace

namespace {

// The lock of a store for a change; false after a message when another
// writer keeps it.
bool LockForChange(FileLock& lock) {
  // The lock object belongs to the caller and must live until the last write, which is why it is
  // passed in and not created here.
  if (lock.Held()) return true;
  ShowMessage("The Images/Sounds file is being changed by another program: " + lock.error(), "Problem");
  return false;
}

// False after a message when the store exists and gives the person no write
// permission: such a file is never replaced.
bool MayChange(const std::string& storePath) {
  if (MayReplaceFile(storePath)) return true;
  ShowMessage("The Images/Sounds file (" + storePath + ") is read-only: it is left as it is", "Problem");
  return false;
}

}  // namespace

// With `asStored` the bytes are already in encoded form and go in unchanged; otherwise they are
// encoded first. The checksum returned is that of the stored bytes, not of the plain ones, and an
// element needs it together with the number and extension to find the object again.
std::optional<std::uint32_t> FileObjectStore::AddObject(const std::string& chapterPath, std::int32_t number,
                                                        std::string_view extension, std::string_view bytes,
                                                        bool asStored) {
  std::string stored;
  if (asStored) {
    stored = std::string(bytes);
  } else {
    Scrambler& buffer = *buffer_;
    buffer.Clear();
    const auto plainLength = static_cast<std::int64_t>(bytes.size());
    // Tested before the bytes go into the scrambler, so that the message can name the exact size
    // and limit.
    if (plainLength > Scrambler::kMaxFileSize) {
      ShowMessage("The file is too large to store: it has " + std::to_string(plainLength) +
                      " bytes, and a file to store may have at most " + std::to_string(Scrambler::kMaxFileSize),
                  "Problem");
      return std::nullopt;
    }
    if (!buffer.AppendText(bytes) || !EncodeObject(plainLength)) return std::nullopt;
    // The copy is necessary: AddStored reads and encrypts the index through the same buffer, which
    // would destroy the encoded object.
    stored = std::string(buffer.Text());
  }
  const std::optional<Added> added = AddStored(chapterPath, number, false, extension, stored);
  if (!added) return std::nullopt;
  return added->checksum;
}

// `lowest` is only a lower bound. AddStored picks the final number under the lock, so a number
// worked out earlier cannot clash with an object added in the meantime; callers must use the
// number returned.
std::optional<FileObjectStore::Added> FileObjectStore::AddFile(const std::string& chapterPath, std::int64_t lowest,
                                                               std::string_view extension,
                                                               const std::string& sourcePath) {
  Scrambler& buffer = *buffer_;
  if (!buffer.LoadFile(sourcePath)) {
    ShowMessage(kUnableToLoad);
    return std::nullopt;
  }
  if (!EncodeObject(buffer.Length())) return std::nullopt;
  const std::string stored(buffer.Text());
  return AddStored(chapterPath, lowest, true, extension, stored);
}

// Expects the plain bytes in buffer_ already and replaces them with their encoded form.
// `plainLength` serves only the message, since by the time of a failure the buffer may hold
// something else.
bool FileObjectStore::EncodeObject(std::int64_t plainLength) {
  Scrambler& buffer = *buffer_;
  if (buffer.Encode(ObjectKey())) return true;
  // With the store's key every stage that fails does so for want of room: the
  // stored form would be larger than the scrambler reads back.
  const std::string encoded = buffer.Length() > kMaxStoredObject
                                  ? std::to_string(buffer.Length()) + " bytes"
                                  : "more than " + std::to_string(kMaxStoredObject) + " bytes";
  ShowMessage("The file is too large to store: its " + std::to_string(plainLength) + " bytes take " + encoded +
                  " when encoded, and a stored object may take at most " + std::to_string(kMaxStoredObject) +
                  " bytes",
              "Problem");
  return false;
}

std::optional<FileObjectStore::Added> FileObjectStore::AddStored(const std::string& chapterPath, std::int64_t number,
                                                                 bool nextFree, std::string_view extension,
                                                                 const std::string& stored) {
  // Nothing to store gives a failure without a message.
  if (stored.empty()) return std::nullopt;
  if (static_cast<std::int64_t>(stored.size()) > kMaxStoredObject) {
    ShowMessage("The object is too large to store: it takes " + std::to_string(stored.size()) +
                    " bytes, and a stored object may take at most " + std::to_string(kMaxStoredObject) + " bytes",
                "Problem");
    return std::nullopt;
  }
  const std::string storePath = StorePath(chapterPath);
  // Taken before the index is read, so that the highest number, the end of the data and the block
  // layout still hold when the new index is written.
  FileLock lock(storePath);
  if (!LockForChange(lock) || !MayChange(storePath)) return std::nullopt;
  const std::string name = StoreChapterName(chapterPath);
  const std::string head = ChapterHead(name);
  const bool exists = TheFiles().Size(storePath).has_value();
  StoreIndex index;
  // -1 makes the first free number 0 in a store without records.
  std::int64_t highest = -1;
  if (exists) {
    index = ReadIndex(chapterPath);
    if (index.text.empty()) return std::nullopt;
    // An index with a head must carry exactly this chapter's; one without a head is given it here,
    // and keeps it from this write on.
    if (index.text.compare(0, 5, "<CHP>") == 0) {
      if (index.text.compare(0, head.size(), head) != 0) return std::nullopt;  // another chapter's store
    } else {
      index.text.insert(0, head);
    }
    const StoreWalk walk = WalkStoreIndex(index.text, name);
    if (!walk.complete) {
      // A record added behind text the walk cannot read would never be found.
      ShowMessage(kIndexNotWhole, "Problem");
      return std::nullopt;
    }
    for (const StoreRecord& record : walk.records) highest = std::max<std::int64_t>(highest, ParseInt(record.number));
  } else {
    index.text = head;
  }
  // With a highest number of 7, a lower bound of 5 gives 8 and one of 12 stays 12. The sum is made
  // in 64 bits, so a highest number of 2147483647 gives a value that the next test refuses, not an
  // overflow.
  if (nextFree) number = std::max(number, highest + 1);
  if (number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
    ShowMessage(kNoNumberLeft, "Problem");
    return std::nullopt;
  }
  const Added added{static_cast<std::int32_t>(number), StoreChecksum(stored)};
  // The new object starts where the data area now ends. If the data starts at 4096 in a file of
  // 5096 bytes, the start is 1000, and an object of 200 bytes ends at 1199.
  const std::int64_t start = exists ? index.fileLength - index.DataStart() : 0;
  const auto length = static_cast<std::int64_t>(stored.size());
  index.text += RecordText(added.number, start, start + length - 1, added.checksum, extension);

  const std::string encrypted = EncryptIndex(*buffer_, index.text);
  if (encrypted.empty()) return std::nullopt;
  const std::int64_t newDataStart = StoreIndex::DataStartFor(static_cast<std::int64_t>(encrypted.size()));

  if (!exists) {
    std::string file = StoreHead(encrypted);
    file += stored;
    // A new store is also written atomically, so no half-written store is left behind to be read
    // as damaged.
    if (!TheFiles().WriteAtomic(storePath, file)) {
      ShowMessage(std::string(kUnableToCreate) + storePath + ")", "Problem", Buttons::Ok, Icon::Information);
      return std::nullopt;
    }
    return added;
  }

  if (newDataStart == index.DataStart()) {
    // The index still fits before the data area: the bytes go to the end
    // first and the index that names them is written last, so a failure at
    // either step leaves every earlier object readable.
    std::string indexHead;
    // The length and the index go out in a single write, since the length must match the bytes
    // behind it.
    PutNumber(indexHead, static_cast<std::uint32_t>(encrypted.size()));
    indexHead += encrypted;
    if (!TheFiles().Append(storePath, stored) || !TheFiles().WriteAt(storePath, 0, indexHead)) {
      ShowMessage(kUnableToOpen);
      return std::nullopt;
    }
    return added;
  }

  // The index grows into the next block: the data area moves, and the whole
  // store is written anew beside the old one.
  std::optional<std::string> data = ReadDataArea(storePath, index);
  if (!data) {
    ShowMessage(kUnableToOpen);
    return std::nullopt;
  }
  // The old data is copied unchanged, and no earlier record needs adjusting: offsets count from
  // the start of the data area, not of the file.
  std::string file = StoreHead(encrypted);
  file += *data;
  file += stored;
  if (!TheFiles().WriteAtomic(storePath, file)) {
    ShowMessage(kUnableToOpen);
    return std::nullopt;
  }
  return added;
}

// False covers a missing store and an unreadable one as well as an absent object; in the
// unreadable case ReadIndex has already shown a message.
bool FileObjectStore::HasObject(const std::string& chapterPath, std::int32_t number, std::uint32_t checksum,
                                std::string_view extension) {
  const StoreIndex index = ReadIndex(chapterPath);
  if (index.text.empty()) return false;
  return FindRecord(WalkStoreIndex(index.text, StoreChapterName(chapterPath)), number, checksum, extension).Found();
}

// Gives -1 when there is no store, no readable index or no record above it, so that adding 1 gives
// 0. If the walk stops early, only the records before that point count.
std::int32_t FileObjectStore::HighestNumber(const std::string& chapterPath) {
  const StoreIndex index = ReadIndex(chapterPath);
  std::int32_t highest = -1;
  if (index.text.empty()) return highest;
  for (const StoreRecord& record : WalkStoreIndex(index.text, StoreChapterName(chapterPath)).records) {
    highest = std::max(highest, ParseInt(record.number));
  }
  return highest;
}

// `out` may be this store's own buffer_, as it is in ObjectTempFile. That works because the index
// has been copied out before `out` is cleared. After a false result the contents of `out` are not
// to be used.
bool FileObjectStore::ReadObject(Scrambler& out, const std::string& chapterPath, std::string_view extension,
                                 std::uint32_t checksum, std::int32_t number, bool asStored) {
  const StoreIndex index = ReadIndex(chapterPath);
  if (index.text.empty()) return false;
  const StoreLookup lookup =
      FindRecord(WalkStoreIndex(index.text, StoreChapterName(chapterPath)), number, checksum, extension);
  if (!lookup.Found()) return false;
  const StoreRecord& record = lookup.record;
  const std::int64_t dataLength = index.fileLength - index.DataStart();
  // `last` is inclusive, so it must be less than the data length. These tests also ensure a
  // positive length before the casts to unsigned below.
  if (record.start < 0 || record.last < record.start || record.last >= dataLength ||
      record.Length() > Scrambler::kBufferSize) {
    return false;
  }
  const auto length = static_cast<std::uint64_t>(record.Length());
  const std::optional<std::string> bytes =
      TheFiles().ReadAt(StorePath(chapterPath), static_cast<std::uint64_t>(index.DataStart() + record.start), length);
  if (!bytes || bytes->size() != length) return false;
  out.Clear();
  if (!out.AppendText(*bytes)) return false;
  // With `asStored` the encoded bytes stay as they are, in the form AddObject takes back with the
  // same flag.
  return asStored || out.Decode(ObjectKey());
}

std::string FileObjectStore::ObjectTempFile(const std::string& chapterPath, std::int32_t number,
                                            std::uint32_t checksum, std::string_view extension) {
  if (!IsSafeStoreExtension(extension)) return "";
  const std::string storePath = StorePath(chapterPath);
  const std::string copyPath = TemporaryCopyPath(storePath, number, checksum, extension, true);
  if (copyPath.empty()) return "";
  std::error_code error;
  // A copy that already exists is returned without opening the store. This relies on two things:
  // the path is made from the number, checksum and extension, so a changed object asks for a
  // different one, and the write below is atomic, so a copy that is present is whole.
  if (fs::is_regular_file(copyPath, error)) return copyPath;
  if (!ReadObject(*buffer_, chapterPath, extension, checksum, number, false)) return "";
  if (!TheFiles().WriteAtomic(copyPath, buffer_->Text())) return "";
  return copyPath;
}

void FileObjectStore::ReleaseTempFiles(const std::string& chapterPath) { RemoveStoreCopies(StorePath(chapterPath)); }

// The caller must hold the lock, have checked that the walk is complete, and pass the very index
// that the walk was made from, because the records' positions point into its text. `victims` must
// be in ascending order.
bool FileObjectStore::RemoveAndWrite(const std::string& chapterPath, const StoreIndex& index, const StoreWalk& walk,
                                     const std::vector<std::size_t>& victims) {
  const std::string storePath = StorePath(chapterPath);
  std::optional<std::string> data = ReadDataArea(storePath, index);
  if (!data) return false;
  StoreImage image{index.text, std::move(*data)};
  if (!RemoveRecords(image, walk, victims)) return false;
  const std::string name = StoreChapterName(chapterPath);
  bool done;
  // The head adds 11 characters to the name, so an index with nothing but a head stays below this
  // bound, while a single record takes it well past. For "Bio" the head is 14 long and the bound
  // is 23.
  if (image.index.size() < name.size() + 20) {
    // No object is left: the store goes.
    done = RemoveStoreFile(storePath);
    if (done) ShowMessage(kLastDeleted, "", Buttons::Ok, Icon::Information);
  } else {
    done = WriteWholeStore(*buffer_, storePath, image);
  }
  // Temporary copies go only after the store has been changed, so a failed write leaves both the
  // object and its copy in place.
  if (done) {
    for (std::size_t victim : victims) {
      const StoreRecord& record = walk.records[victim];
      RemoveTemporaryCopy(storePath, record.number, record.checksumText, record.extension);
    }
  }
  return done;
}

// Removes the first matching record only, and gives false when there is none. The index is read
// after the lock is taken, so the positions in the walk still fit the file when it is rewritten.
bool FileObjectStore::DeleteObject(const std::string& chapterPath, std::int32_t number, std::uint32_t checksum,
                                   std::string_view extension) {
  const std::string storePath = StorePath(chapterPath);
  if (!TheFiles().Size(storePath)) return false;
  FileLock lock(storePath);
  if (!LockForChange(lock)) return false;
  const StoreIndex index = ReadIndex(chapterPath);
  if (index.text.empty()) return false;
  const StoreWalk walk = WalkStoreIndex(index.text, StoreChapterName(chapterPath));
  // A store that carries another chapter's name also ends up here, because such a head makes the
  // walk incomplete.
  if (!walk.complete) {
    ShowMessage(kIndexNotWhole, "Problem");
    return false;
  }
  if (!MayChange(storePath)) return false;
  const std::string numberText = std::to_string(number);
  for (std::size_t i = 0; i < walk.records.size(); ++i) {
    const StoreRecord& record = walk.records[i];
    if (record.number == numberText && record.extension == extension && ChecksumMatches(record, checksum)) {
      return RemoveAndWrite(chapterPath, index, walk, {i});
    }
  }
  return false;
}

// Keeps each record that some element uses and removes the rest. Elements count only if their
// chapter is passed in: an object shown solely by a chapter left out of `otherChapters` is
// deleted. True also covers having nothing to do, such as a missing store.
bool FileObjectStore::PurgeUnreferenced(const Chapter& chapter, const std::vector<const Chapter*>& otherChapters) {
  const std::string storePath = StorePath(chapter.Path());
  if (!TheFiles().Size(storePath)) return true;
  FileLock lock(storePath);
  if (!LockForChange(lock)) return false;
  const StoreIndex index = ReadIndex(chapter.Path());
  if (index.text.empty()) return true;
  const std::string name = chapter.Name();
  const StoreWalk walk = WalkStoreIndex(index.text, name);
  // Tested before `complete`, which is false in this case too, so that a foreign store gets its
  // own message.
  if (walk.otherChapter) {
    ShowMessage(kBinaryFileError);
    return false;
  }
  if (!walk.complete) {
    ShowMessage(kIndexNotWhole, "Problem");
    return false;
  }
  std::vector<bool> marked(walk.records.size(), false);
  auto mark = [&](const Chapter& holder, bool ownChapter) {
    for (const Card& card : holder.cards) {
      for (const CardElement& element : card.elements) {
        for (std::size_t i = 0; i < walk.records.size(); ++i) {
          // The loop does not stop at the first match, so duplicate records that fit the same
          // element are all kept.
          if (ElementUsesRecord(element, walk.records[i], name, ownChapter)) marked[i] = true;
        }
      }
    }
  };
  mark(chapter, true);
  for (const Chapter* other : otherChapters) {
    // The chapter itself may be in the list; it has been marked already under the wider rule for
    // its own cards.
    if (other != nullptr && other != &chapter) mark(*other, false);
  }
  std::vector<std::size_t> victims;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (!marked[i]) victims.push_back(i);
  }
  if (victims.empty()) return true;
  // Asked only when there is something to remove, so a read-only store with nothing to purge still
  // gives true.
  if (!MayChange(storePath)) return false;
  return RemoveAndWrite(chapter.Path(), index, walk, victims);
}

// Writes the store again under the target chapter's name and leaves the source file as it is; a
// store already at the target is replaced. A chapter without a store counts as converted.
bool FileObjectStore::ConvertStore(const std::string& fromChapterPath, const std::string& toChapterPath) {
  const std::string fromStore = StorePath(fromChapterPath);
  if (!TheFiles().Size(fromStore)) return true;
  const std::string toStore = StorePath(toChapterPath);
  // Only the target is locked, because only the target is written.
  FileLock lock(toStore);
  if (!LockForChange(lock) || !MayChange(toStore)) return false;
  const StoreIndex index = ReadIndex(fromChapterPath);
  if (index.text.empty()) return false;
  std::optional<std::string> data = ReadDataArea(fromStore, index);
  if (!data) return false;
  // The new head goes first and the records follow unchanged: "<CHP>Old</CHP>" and its records
  // become "<CHP>New</CHP>" and the same records. Their offsets hold because the data area is
  // copied whole.
  StoreImage image{ChapterHead(StoreChapterName(toChapterPath)), std::move(*data)};
  std::string_view rest = index.text;
  if (rest.substr(0, 5) == "<CHP>") {
    const std::size_t close = rest.find("</CHP>");
    // 6 is the length of "</CHP>". An index without a head is taken over from its first character.
    if (close != std::string_view::npos) rest.remove_prefix(close + 6);
  }
  image.index += rest;
  return WriteWholeStore(*buffer_, toStore, image);
}

FileObjectStore& TheFileObjectStore() {
  // Created at the first call and shared by all callers, together with its single scrambler
  // buffer.
  static FileObjectStore store;
  return store;
}

void InstallStoreConversion() {
  // The callback asks for the store only when it runs, so installing it does not create one.
  SetStoreConversion([](const std::string& from, const std::string& to) {
    return TheFileObjectStore().ConvertStore(from, to);
  });
}

// Pictures on the cards count as well as the records in the store, so a number that a picture
// still names is not given out again even if its object is gone. The result is 64 bits wide so
// that 2147483647 + 1 can be passed on to AddFile, where the limit is reported.
std::int64_t NewObjectNumber(FileObjectStore& store, const Chapter& chapter) {
  std::int64_t highest = store.HighestNumber(chapter.Path());
  const std::string name = chapter.Name();
  for (const Card& card : chapter.cards) {
    for (const CardElement& element : card.elements) {
      if (element.Kind() != ElementKind::Image) continue;
      const auto& image = static_cast<const ImageElement&>(element);
      if (image.primaryChapter == name) highest = std::max<std::int64_t>(highest, ParseInt(image.fileObjectNumber));
    }
  }
  return highest + 1;
}

}  // namespace lantern
