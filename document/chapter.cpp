/*
 * Loads a chapter file into cards and writes it back, through one shared scrambler that holds the
 * bytes between the steps. Opening reads and decodes the file, may write a backup copy, parses the
 * text, saves an old style again and turns a shared chapter into an active one. Saving builds the
 * text, encodes it in the scrambler and then, under a file lock, compares the file on disk with a
 * remembered digest before replacing it. The header takes the chapter's name from its path, so the
 * path must be set before the text is built.
 */
#include "document/chapter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/element_kinds.h"
#include "document/filled_text.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;

// Header writes this field first, so a file that starts with it is recognised as text that was not
// encoded.
constexpr std::string_view kPlainStart = "<TMFM>";
constexpr std::string_view kCardOpen = "<CN>";
constexpr std::string_view kChapterEnding = ".tkb";
constexpr std::string_view kCopyEnding = ".tko";
constexpr std::string_view kStoreEnding = ".tkf";
// Role words a chapter's file name may carry beyond the name in its text.
constexpr std::string_view kShareWord = "x_Share_";
constexpr std::string_view kStructsWord = "ChapterofStructs";
// The name in the text is looked for in the first characters only.
constexpr std::size_t kNameWindow = 250;
// Encoded sizes above this show the borderline warning; the save goes on.
constexpr std::int64_t kWarningSize = 1782000;
// A chapter read from an empty text starts its TMFM number here.
constexpr std::int32_t kEmptyTextTmfm = 1000000000;

// ---- The system's texts ----
constexpr std::string_view kUnableToLoad = "Unable to Load Chapter '%s'";
constexpr std::string_view kConvertPlain = "Loading unencrypted data ... convert to encrypted ??";
constexpr std::string_view kDecryptionError = "Failed To Load Chapter '%s',\n\n(decryption error).";
constexpr std::string_view kSaveOrDelete =
    "Do you wish to SAVE this this chapter ?? (%s)\n\nClick 'YES' to save it.\n 'NO' to DELETE";
constexpr std::string_view kSureDelete = "Are you SURE you wish to DELETE permanently ?";
constexpr std::string_view kFailedRemove = "Failed Remove";
constexpr std::string_view kResaving = "Resaving Chapter in New Format";
constexpr std::string_view kResaveFailed = "FAILED Resave Chapter in New Format";
constexpr std::string_view kConvertShareable =
    "Please Press 'Yes' to convert this chapter\n\n'%s'\n\nfrom Shareable to Active (for your use)";
constexpr std::string_view kReplaceActive =
    "The chapter '%s' already exists.\n\nReplace it and its file store with this shareable copy?\n\n"
    "'No' leaves both as they are.";
constexpr std::string_view kConversionFailed = "Failed Conversion... unable to access";
constexpr std::string_view kRenamed =
    "error in chapter XML \n(TestChapterName='%s' ChapterName='%s').\n\nUnfortunately what has happened here is "
    "that\nthe chapter you are trying to view here has been\nRenamed.\n\nPlease change the name back to "
    "'%s.tkb'\n\nIf you wish to change the chapter name, \nplease use the 'Rename' function in Quillstone.";
constexpr std::string_view kNewerVersion =
    "The chapter you are loading is from a newer version of QUILLSTONE, and as such may not be interpreted "
    "correctly.\n\nPlease visit the QUILLSTONE web site for the latest version.";
constexpr std::string_view kCardXmlError = "error in CardXML";
constexpr std::string_view kBorderline =
    "Note that Chapter size is now borderline too big, and so should be decreased in size.\n\n(Chapter will "
    "eventually cease to save)";
constexpr std::string_view kUnableToSave = "Unable to Save Chapter '%s'. \n\n";
constexpr std::string_view kTooBig =
    "The Chapter is too big to be saved (%s bytes; a chapter file may hold at most %s bytes).\n\nThe chapter "
    "file has been kept as it was. Please make the Chapter smaller, for example by moving cards to another "
    "chapter.";
constexpr std::string_view kChangedElsewhere =
    "The chapter file '%s' has been changed by another program since it was opened here.\n\nSave this "
    "chapter over it?\n\n'No' keeps the other program's version; the changes made here are then not saved.";
constexpr std::string_view kSaveElsewhere =
    "The Chapter was not saved...\n\nWould you like to try saving to a different location?";
constexpr std::string_view kTryAgain = "The Chapter was not saved...\n\nWould you like to try again";
constexpr std::string_view kWeightingPrompt =
    "Please enter a new weighting for this entire chapter.\n\nThis will affect all of the elements in the "
    "Chapter. Options are 80,60,40,20 only.\n\nDEFAULT FOR ALL IS 40. ";
constexpr std::string_view kWeightingValues =
    "Possible Values for Significance Weighting are 20,40,60 and 80. \n\nQuitting.";
constexpr std::string_view kProblem = "Problem";

StoreConversion& InstalledStoreConversion() {
  static StoreConversion conversion;
  return conversion;
}

bool Exists(const std::string& path) {
  std::error_code error;
  // With an error code the call does not throw; a path that cannot be examined counts as absent.
  return fs::exists(path, error);
}

// Removes a file; true when it is gone (also when it never existed).
bool RemoveFile(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
  return !error && !Exists(path);
}

// The name compared with the CHN of the text: lower case, without role words.
std::string ComparableName(std::string_view name) {
  // The name is lowered before the role word is taken out, so the word must be lowered too:
  // x_Share_Algebra becomes algebra.
  std::string lower = ToLower(name);
  ReplaceAll(lower, ToLower(kShareWord), "");
  return lower;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Scrambler& ChapterScrambler() {
  // All chapters share this one. Encoded bytes wait in it between EncodeChapterText and
  // WriteEncoded, so nothing may load or encode other text in between.
  static Scrambler scrambler;
  return scrambler;
}

StoreConversion SetStoreConversion(StoreConversion conversion) {
  return std::exchange(InstalledStoreConversion(), std::move(conversion));
}

std::string CompanionPath(const std::string& chapterPath, std::string_view extension) {
  const fs::path chapter(chapterPath);
  const std::string stem = chapter.stem().string();
  const fs::path folder = chapter.parent_path();
  std::string wanted = stem;
  wanted += ToLower(extension);
  fs::path exact = folder / wanted;
  // The lower-case name is tried first and saves the scan. For Biology.tkb and .tkf the scan then
  // also accepts Biology.TKF, but the stem must match letter for letter.
  if (Exists(exact.string())) return exact.string();
  std::error_code error;
  for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() == wanted.size() && name.compare(0, stem.size(), stem) == 0 &&
        EqualsNoCase(std::string_view(name).substr(stem.size()), extension)) {
      return (folder / name).string();
    }
  }
  return exact.string();
}

ChapterFileText ReadChapterFile(Scrambler& scrambler, const std::string& path, std::string* fileBytes) {
  ChapterFileText result;
  scrambler.Clear();
  if (!scrambler.LoadFile(path)) return result;
  std::string_view data = scrambler.Text();
  // The bytes are copied before the marker is cut off and before decoding, because the digest is
  // compared with the whole file on disk.
  if (fileBytes) *fileBytes = std::string(data);
  if (data.size() >= kKeyMarkerLength) {
    result.keyKind = Chapter::KindFromMarker(data.substr(data.size() - kKeyMarkerLength));
    // The installation kind stands for a file without a marker, whose last bytes belong to the
    // content and must stay. After a cut the view is taken again, as the old one still has the old
    // length.
    if (result.keyKind != kInstallationKeyKind) {
      scrambler.Truncate(static_cast<std::int64_t>(data.size() - kKeyMarkerLength));
      data = scrambler.Text();
    }
  }
  if (data.substr(0, kPlainStart.size()) == kPlainStart) {
    result.status = ChapterFileText::Status::Plain;
    result.text = std::string(data);
    return result;
  }
  if (!scrambler.Decode(Chapter::KeyFor(result.keyKind))) {
    result.status = ChapterFileText::Status::DecodeFailed;
    return result;
  }
  result.status = ChapterFileText::Status::Read;
  result.text = std::string(scrambler.Text());
  return result;
}

ChapterSize ChapterSizeOf(std::int64_t encodedLength, std::size_t markerLength) {
  // The limit counts the marker, the warning does not: with room below the limit, an encoded
  // length of 1782000 is fine and 1782001 is borderline.
  if (encodedLength + static_cast<std::int64_t>(markerLength) > Scrambler::kMaxFileSize) return ChapterSize::TooBig;
  return encodedLength > kWarningSize ? ChapterSize::Borderline : ChapterSize::Fine;
}

bool EncodeChapterText(Scrambler& scrambler, std::string_view text, std::int32_t keyKind,
                       std::int64_t& encodedLength) {
  scrambler.Clear();
  // The length is set on failure as well, since WriteText reports it: first the plain length, then
  // the encoded one once encoding has been tried.
  encodedLength = static_cast<std::int64_t>(text.size());
  if (!scrambler.AppendText(text)) return false;
  // Encode itself refuses a result that LoadFile would not read back.
  const bool encoded = scrambler.Encode(Chapter::KeyFor(keyKind));
  encodedLength = scrambler.Length();
  if (!encoded) return false;
  const std::string_view marker = Keys().ChapterKeyMarker(keyKind);
  // Encode has not seen the marker that follows, so the sum is checked here before it is added.
  if (ChapterSizeOf(encodedLength, marker.size()) == ChapterSize::TooBig) return false;
  return scrambler.AppendText(marker);
}

// ---- Chapter ----

std::string_view Chapter::KeyFor(std::int32_t kind) { return Keys().ChapterKey(kind); }

std::int32_t Chapter::KindFromMarker(std::string_view marker) { return Keys().KindFromMarker(marker); }

void Chapter::SetPath(const std::string& chapterPath) {
  path_ = chapterPath;
  folder_ = fs::path(chapterPath).parent_path().string();
  // Cards keep their own copy of the folder and would otherwise point to the old place. The
  // remembered disk path is left alone, which is how MayReplace notices a new target.
  for (Card& card : cards) card.folder = folder_;
}

std::string Chapter::Name() const { return fs::path(path_).stem().string(); }

Card* Chapter::AddCard(std::unique_ptr<Card> card) {
  card->folder = folder_;
  card->id = nextCardId++;
  return cards.Append(std::move(card));
}

std::string Chapter::Header() const {
  std::string out;
  WriteNumberField(out, "TMFM", tmfmNumber);
  out += "\r\n";
  out += "<CHN>";
  out += Name();  // the name as it stands, even when empty
  out += "</CHN>\r\n";
  WriteField(out, "ERF", erf ? "t" : "f");
  // The current style is written whatever style was read, so a successful save sets versionStyle
  // to 2 afterwards.
  WriteNumberField(out, "VersionStyle", 2);
  return out;
}

std::string Chapter::NewCardNumber(bool asNext) const {
  if (cards.Empty()) return "1";
  // With cards 1, 2 and 5, asNext gives 6 and the other way gives 3. The sum is made in 64 bits so
  // that the largest 32-bit number does not overflow.
  if (asNext) {
    std::int32_t highest = 0;
    for (const Card& card : cards) highest = std::max(highest, ParseInt(card.number));
    return std::to_string(static_cast<std::int64_t>(highest) + 1);
  }
  // Among n cards one of 1..n+1 is always free.
  std::vector<bool> used(cards.Size() + 2, false);
  for (const Card& card : cards) {
    const std::int32_t value = ParseInt(card.number);
    if (value > 0 && static_cast<std::size_t>(value) < used.size()) used[static_cast<std::size_t>(value)] = true;
  }
  std::size_t free = 1;
  while (used[free]) ++free;
  return std::to_string(free);
}

bool Chapter::Parse(std::string_view text) {
  ReleaseCards();
  renumbered.clear();

  const std::size_t firstCard = text.find(kCardOpen);
  const std::string_view header = text.substr(0, firstCard);
  const std::string textName(FindField(text, "CHN", 0, kNameWindow - 1).value);
  // An empty text has no name to compare and is read as a chapter without cards.
  if (!text.empty() && ComparableName(textName) != ComparableName(Name())) {
    ShowMessage(Filled(kRenamed, {Name(), textName, textName}));
    return false;
  }
  tmfmNumber = text.empty() ? kEmptyTextTmfm : ParseInt(FindField(header, "TMFM").value);
  erf = FindField(header, "ERF").value == "t";
  versionStyle = ParseInt(FindField(header, "VersionStyle").value);
  // A value of 0 is treated as the old style, which makes Open save the chapter again.
  if (versionStyle == 0) versionStyle = 1;
  if (versionStyle > 2) ShowMessage(kNewerVersion);

  const ChapterContext context{versionStyle, folder_};
  std::size_t position = firstCard == std::string_view::npos ? text.size() : firstCard;
  while (true) {
    const FieldSpan record = FindField(text, "CN", position);
    if (!record.found) break;
    position = record.closingTag;
    auto card = std::make_unique<Card>();
    // A record that holds another card's opening tag has lost its own end.
    const bool whole = record.value.find(kCardOpen) == std::string_view::npos;
    if (!whole || !card->ReadRecord(record.value, context)) {
      ShowMessage(kCardXmlError);
      // The cards read so far are dropped too, so a failed parse leaves no half-read chapter
      // behind.
      ReleaseCards();
      return false;
    }
    AddCard(std::move(card));
  }
  // A card whose closing tag was lost at the end of the text (a file cut
  // off) is never found as a field; it must not vanish unseen.
  if (position < text.size() && text.find(kCardOpen, position) != std::string_view::npos) {
    ShowMessage(kCardXmlError);
    ReleaseCards();
    return false;
  }

  // Cards without a valid number, and cards that repeat a number an earlier
  // card carries, get numbers after the highest in use.
  std::int64_t highest = 0;
  // Numbers 3, empty and 3 give a highest of 3: the first card keeps 3, the second becomes 4 and
  // the third 5. The maximum is taken over all cards before any is changed, so a fresh number
  // cannot meet one further down.
  for (const Card& card : cards) highest = std::max<std::int64_t>(highest, ParseInt(card.number));
  std::unordered_set<std::int32_t> taken;
  taken.reserve(cards.Size());
  for (Card& card : cards) {
    // The first card with a number keeps it.
    const bool renumber = !IsValidCardNumber(card.number) || !taken.insert(ParseInt(card.number)).second;
    if (renumber) {
      std::string fresh = std::to_string(++highest);
      renumbered.push_back({card.number, fresh});
      card.number = std::move(fresh);
    }
  }
  return true;
}

bool Chapter::Open(const std::string& chapterPath, bool makeBackup) {
  ReleaseCards();
  SetPath(chapterPath);
  Scrambler& scrambler = ChapterScrambler();

  // The copy is made only for an ordinary chapter that has none yet.
  const std::string name = Name();
  const std::string copyPath = CompanionPath(path_, kCopyEnding);
  const bool wantCopy = makeBackup && EndsWithNoCase(path_, kChapterEnding) &&
                        name.find(kShareWord) == std::string::npos && name.find(kStructsWord) == std::string::npos &&
                        !Exists(copyPath);

  std::string fileBytes;
  ChapterFileText file = ReadChapterFile(scrambler, path_, &fileBytes);
  // This must come before any write: the conversion of plain text below goes through MayReplace,
  // which compares the file with this digest.
  Remember(file.status == ChapterFileText::Status::Unreadable ? std::nullopt
                                                               : std::optional<std::string_view>(fileBytes));
  keyKind = file.keyKind;
  std::string& text = file.text;
  if (file.status == ChapterFileText::Status::Unreadable) {
    ShowMessage(Filled(kUnableToLoad, {path_}));
    return false;
  }
  if (file.status == ChapterFileText::Status::Plain) {
    if (ShowMessage(kConvertPlain, "", Buttons::YesNo, Icon::Question) != Answer::Yes) return false;
    // Encoded with the key the file named: the installation key when it has no
    // marker (and then written without one), else the marker's key and marker.
    std::int64_t encodedLength = 0;
    // A failed conversion is reported, but the text is already in memory and goes on to be parsed.
    if (!EncodeChapterText(scrambler, text, keyKind, encodedLength) || WriteEncoded() != WriteResult::Written) {
      ShowMessage(Filled(kUnableToSave, {path_}), kProblem);
    }
  } else if (file.status == ChapterFileText::Status::DecodeFailed) {
    ShowMessage(Filled(kDecryptionError, {path_}), kProblem);
    // Deleting takes a No here and a Yes to the second question; any other path leaves the files
    // alone. The backup copy stays even then, because RemoveFiles gets false.
    if (ShowMessage(Filled(kSaveOrDelete, {path_}), "Save or Delete", Buttons::YesNo, Icon::Question) ==
            Answer::No &&
        ShowMessage(kSureDelete, "Caution !", Buttons::YesNo, Icon::Warning) == Answer::Yes) {
      if (!RemoveFiles(false)) ShowMessage(kFailedRemove);
    }
    return false;
  }

  // The copy: the decoded text encoded again with the chapter's key, and its marker.
  if (wantCopy) {
    // EncodeChapterText starts from the text in memory, since the scrambler may by now hold
    // decoded text or the converted file's bytes. It runs before Parse, so the copy holds the
    // chapter as it was read.
    std::int64_t encodedLength = 0;
    if (!EncodeChapterText(scrambler, text, keyKind, encodedLength) ||
        scrambler.SaveFile(copyPath) != Scrambler::kWritten) {
      // The copy is a convenience; the chapter itself opens all the same.
      RemoveFile(copyPath);
    }
  }

  if (!Parse(text)) return false;

  if (versionStyle == 1) {
    // A failed save is reported and the opening goes on with the cards in memory; the backup copy
    // is removed only after a successful one.
    if (Save()) {
      ShowMessage(kResaving, "Converting");
      RemoveFile(CompanionPath(path_, kCopyEnding));
    } else {
      ShowMessage(kResaveFailed, "Failed Converting");
    }
  }

  // Refusing or failing to convert closes the chapter again, so a shared one is not left open
  // under its shared name.
  if (Name().find(kShareWord) != std::string::npos && !ConvertShareable()) {
    ReleaseCards();
    return false;
  }

  Saved();
  return true;
}

bool Chapter::ConvertShareable() {
  if (ShowMessage(Filled(kConvertShareable, {path_}), "", Buttons::YesNo, Icon::Question) != Answer::Yes) {
    return false;
  }
  const std::string sharePath = path_;
  const fs::path share(sharePath);
  std::string activeName = share.filename().string();
  ReplaceAll(activeName, kShareWord, "");
  const std::string activePath = (share.parent_path() / activeName).string();

  // An active chapter of that name is never replaced without asking.
  if (Exists(activePath) || Exists(CompanionPath(activePath, kStoreEnding))) {
    if (ShowMessage(Filled(kReplaceActive, {activePath}), "Caution !", Buttons::YesNo, Icon::Warning) !=
        Answer::Yes) {
      return false;
    }
  }

  const std::int32_t shareKind = keyKind;
  // Path and key are switched before the text is built, because the header names the chapter after
  // its path and WriteText encodes with keyKind. The new path also differs from the remembered
  // one, so MayReplace does not ask a second time.
  SetPath(activePath);
  keyKind = kNewChapterKeyKind;
  bool converted = WriteText(ChapterText()) == WriteResult::Written;
  if (converted) {
    const std::string shareStore = CompanionPath(sharePath, kStoreEnding);
    const StoreConversion& conversion = InstalledStoreConversion();
    if (conversion) {
      converted = conversion(sharePath, activePath);
    } else {
      // With no conversion installed the result depends on the share's store: a chapter without
      // one is done, one that has a store is not.
      converted = !Exists(shareStore);
    }
  }
  if (!converted) {
    ShowMessage(kConversionFailed);
    SetPath(sharePath);
    keyKind = shareKind;
    return false;
  }
  return true;
}

bool Chapter::Save(std::string* textOut) {
  if (readOnly) return false;
  if (cards.Empty()) {
    // A chapter without cards is no file at all.
    if (textOut) textOut->clear();
    FileLock lock(path_);
    // A person who keeps the other program's version gets no further message; a lock that is not
    // held or a file that stays is reported below.
    if (lock.Held() && !MayReplace()) return false;
    if (!lock.Held() || !RemoveFiles(true)) {
      ShowMessage(kFailedRemove);
      return false;
    }
    // No file is now the expected state, so a later save asks only if one has appeared in the
    // meantime.
    Remember(std::nullopt);
    Saved();
    return true;
  }

  const std::string text = ChapterText();
  if (textOut) *textOut = text;

  const WriteResult written = WriteText(text);
  if (written == WriteResult::Written) {
    versionStyle = 2;
    Saved();
    return true;
  }
  // Another place cannot make a chapter smaller, and the person chose to
  // keep the other program's version.
  if (written == WriteResult::TooBig || written == WriteResult::Kept) return false;
  if (ShowMessage(std::string(Filled(kUnableToSave, {path_})) + std::string(kSaveElsewhere), kProblem,
                  Buttons::YesNo, Icon::Warning) != Answer::Yes) {
    return false;
  }
  while (!SaveAs()) {
    if (ShowMessage(kTryAgain, kProblem, Buttons::YesNo, Icon::Warning) != Answer::Yes) return false;
  }
  // The chapter now lives at the new place, but this save, to its own path,
  // did not succeed.
  return false;
}

std::string Chapter::ChapterText() {
  // Each repaired number is stored before the next is chosen, and NewCardNumber looks at all
  // cards, so two repaired cards get different numbers. This is why building the text can change
  // the chapter.
  for (Card& card : cards) {
    if (!IsValidCardNumber(card.number)) card.number = NewCardNumber(true);
  }
  std::string text = Header();
  for (const Card& card : cards) card.AppendRecord(text);
  return text;
}

Chapter::WriteResult Chapter::WriteText(std::string_view text) {
  Scrambler& scrambler = ChapterScrambler();
  std::int64_t encodedLength = 0;
  if (!EncodeChapterText(scrambler, text, keyKind, encodedLength)) {
    // Too big to be read again: refuse, and keep the last good file.
    const std::int64_t withMarker = encodedLength + static_cast<std::int64_t>(kKeyMarkerLength);
    ShowMessage(Filled(kUnableToSave, {path_}) +
                    Filled(kTooBig, {std::to_string(withMarker), std::to_string(Scrambler::kMaxFileSize)}),
                kProblem, Buttons::Ok, Icon::Warning);
    return WriteResult::TooBig;
  }
  const std::size_t markerLength = Keys().ChapterKeyMarker(keyKind).size();
  if (ChapterSizeOf(encodedLength, markerLength) == ChapterSize::Borderline) ShowMessage(kBorderline);
  return WriteEncoded();
}

// Expects the encoded bytes and their marker in the shared scrambler. Failed and Kept are told
// apart because Save offers another place only after the first.
Chapter::WriteResult Chapter::WriteEncoded() {
  // The lock covers the check and the write, so that no other writer's save
  // falls between them.
  FileLock lock(path_);
  if (!lock.Held()) return WriteResult::Failed;
  if (!MayReplace()) return WriteResult::Kept;
  Scrambler& scrambler = ChapterScrambler();
  if (scrambler.SaveFile(path_) != Scrambler::kWritten) return WriteResult::Failed;
  // Without this the next save would take the bytes just written for a change by another program.
  Remember(scrambler.Text());
  return WriteResult::Written;
}

bool Chapter::MayReplace() {
  // A new chapter, or a place the person chose: nothing of it was read.
  if (diskPath_ != path_) return true;
  const std::optional<std::string> now =
      TheFiles().ReadAll(path_, static_cast<std::uint64_t>(Scrambler::kMaxFileSize));
  const std::optional<std::size_t> digest =
      now ? std::optional<std::size_t>(std::hash<std::string_view>{}(*now)) : std::nullopt;
  // Two missing values are equal, so a file that was absent and still is raises no question, while
  // one deleted since does. Within one run std::hash gives the same result for the same bytes,
  // which is all that is needed here.
  if (digest == diskDigest_) return true;
  return ShowMessage(Filled(kChangedElsewhere, {path_}), "Caution !", Buttons::YesNo, Icon::Warning) == Answer::Yes;
}

void Chapter::Remember(const std::optional<std::string_view>& bytes) {
  diskPath_ = path_;
  diskDigest_ = bytes ? std::optional<std::size_t>(std::hash<std::string_view>{}(*bytes)) : std::nullopt;
}

bool Chapter::SaveAs() {
  const std::optional<std::string> chosen =
      TheUi().ChooseSaveFile("Save Chapter As", path_, {FileFilter{"Chapters", {std::string(kChapterEnding)}}});
  if (!chosen || chosen->empty()) return false;
  std::string newPath = *chosen;
  if (!EndsWithNoCase(newPath, kChapterEnding)) newPath += kChapterEnding;
  return WriteAs(newPath);
}

bool Chapter::WriteAs(const std::string& newPath) {
  const std::string oldPath = path_;
  // The text has to be built under the new path, since the header carries the name from it. On
  // failure the old path returns, and the cards' folders with it.
  SetPath(newPath);
  if (WriteText(ChapterText()) != WriteResult::Written) {
    SetPath(oldPath);
    return false;
  }
  readOnly = false;  // the new file is this copy's own
  versionStyle = 2;
  Saved();
  return true;
}

bool Chapter::WriteCopy(const std::string& copyPath) {
  const std::string oldPath = path_;
  const std::string oldDiskPath = diskPath_;
  const std::optional<std::size_t> oldDigest = diskDigest_;
  SetPath(copyPath);
  const bool written = WriteText(ChapterText()) == WriteResult::Written;
  SetPath(oldPath);
  // WriteEncoded has remembered the copy as the file on disk. Without putting the old values back,
  // the next save would see a path other than the remembered one and skip the check for foreign
  // changes. The modified flag is not touched, since the chapter itself was not saved.
  diskPath_ = oldDiskPath;
  diskDigest_ = oldDigest;
  return written;
}

// Measures the text before encoding and without the marker. One buffer is reused so that only a
// single card's text is held at a time.
std::size_t Chapter::TextLength() const {
  std::size_t length = Header().size();
  std::string record;
  for (const Card& card : cards) {
    record.clear();
    card.AppendRecord(record);
    length += record.size();
  }
  return length;
}

bool Chapter::RemoveFiles(bool withCopy) {
  bool removed = RemoveFile(path_);
  // The removal stands before the && so that it is tried even when an earlier one failed; the
  // result is true only when all succeeded.
  removed = RemoveFile(CompanionPath(path_, kStoreEnding)) && removed;
  if (withCopy) removed = RemoveFile(CompanionPath(path_, kCopyEnding)) && removed;
  return removed;
}

void Chapter::Saved() {
  lastSaved = TheClock().Now();
  modified = false;
}

void Chapter::SetWeightingForAll() {
  const std::optional<std::string> entry = TheUi().AskText(kWeightingPrompt);
  if (!entry || entry->empty()) return;
  // Input with anything but digits becomes 0 and fails the range check. The checks leave 20, 40,
  // 60 and 80: 50 leaves a remainder of 10, and 100 is above 99.
  const std::int32_t weighting = IsDigits(*entry) ? ParseInt(*entry) : 0;
  if (weighting < 1 || weighting > 99 || weighting % 20 != 0) {
    ShowMessage(kWeightingValues, kProblem);
    return;
  }
  for (Card& card : cards) {
    for (CardElement& element : card.elements) {
      // The kind test is what makes the cast valid; other kinds are passed over.
      if (element.Kind() == ElementKind::Connect) static_cast<ConnectElement&>(element).significance = weighting;
    }
  }
  modified = true;
}

}  // namespace lantern
