/*
 * Turns cards into tagged text and back, and moves that text between files under file locks.
 * Reading is one forward pass: CH sets the chapter for the cards after it, Time opens a card, and
 * O adds an element to the open card. A card's connects are checked only once the next CH, the
 * next Time or the end of the text closes it. Append, take and recovery lock the path of the
 * hand-off file itself, so one waits for or gives way to another. Recovery then locks each taken
 * file as well, and removes them only after the merged file is written.
 */
#include "gatherer/float_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace lantern {
namespace {

// A whole decimal number of the file: optional "-", digits only, within 32 bits.
bool WholeNumber(std::string_view text, std::int64_t& value) {
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  // Ten digits are enough for 4294967295, the largest value accepted, and keep the sum far inside
  // 64 bits, so the loop cannot overflow. A lone "-" is refused here as empty.
  if (digits.empty() || digits.size() > 10) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  // The range covers both signed and unsigned 32 bits, because a card's time is unsigned while
  // element fields are signed: 4294967295 passes, 4294967296 does not.
  return value >= INT32_MIN && value <= UINT32_MAX;
}

// `ok` is only ever cleared here, never set, so a caller can read several fields in a row and test
// once. The extra limit refuses values such as 3000000000, which WholeNumber accepts but a signed
// field cannot hold.
std::int32_t Field32(std::string_view record, std::string_view tag, bool& ok) {
  std::int64_t value = 0;
  FieldSpan span = FindField(record, tag);
  if (!span.found || !WholeNumber(span.value, value) || value > INT32_MAX) {
    ok = false;
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

// Keeps a problem to one line: line breaks and tabs become blanks, and text beyond 60 bytes is cut
// and marked with dots.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 60;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

// Reads one "O" record into the card, or says why not.
std::string ReadElement(std::string_view record, FloatCard& card, std::set<std::int32_t>& numbers) {
  const std::string kind = ReadField(record, "T");
  GatheredElement element;
  bool ok = true;
  element.number = Field32(record, "ON", ok);
  if (!ok) return "an element without a number " + Quoted(record);
  if (!numbers.insert(element.number).second) {
    return "a second element numbered " + std::to_string(element.number);
  }
  if (kind == "T") {
    element.kind = 'T';
    element.text = ReadField(record, "Text");
    element.left = Field32(record, "Left", ok);
    element.top = Field32(record, "Top", ok);
    element.width = Field32(record, "Width", ok);
    element.height = Field32(record, "Height", ok);
    if (!ok) return "textbox " + std::to_string(element.number) + " without its position and size";
  } else if (kind == "C") {
    element.kind = 'C';
    element.from = Field32(record, "From", ok);
    element.to = Field32(record, "To", ok);
    if (!ok) return "connect " + std::to_string(element.number) + " without its ends";
  } else {
    // The number was claimed before the kind was known; giving it back lets a later element of
    // this card use it.
    numbers.erase(element.number);
    return "an element of unknown kind " + Quoted(kind);
  }
  card.elements.push_back(std::move(element));
  return {};
}

// Drops the connects whose ends are not textboxes of the card.
void CheckConnects(FloatCard& card, std::vector<std::string>& problems) {
  // The textbox numbers are collected first because a connect may stand in the file before the
  // textboxes it joins. Numbers of connects stay out of the set, so a connect to another connect
  // is dropped too.
  std::set<std::int32_t> textboxes;
  for (const GatheredElement& e : card.elements) {
    if (e.kind == 'T') textboxes.insert(e.number);
  }
  std::erase_if(card.elements, [&](const GatheredElement& e) {
    if (e.kind != 'C' || (textboxes.contains(e.from) && textboxes.contains(e.to))) return false;
    problems.push_back("connect " + std::to_string(e.number) + " to a missing textbox");
    return true;
  });
}

}  // namespace

FloatHandOff ReadFloatFile(std::string_view text) {
  FloatHandOff handOff;
  std::string chapter;
  bool inCard = false;
  std::set<std::int32_t> numbers;
  // Closes the open card, if there is one; clearing inCard makes a second call harmless. The test
  // for no elements has to follow CheckConnects, since a card made of connects alone loses them
  // all there and must then go as well.
  auto finishCard = [&] {
    if (!inCard) return;
    inCard = false;
    FloatCard& card = handOff.cards.back();
    CheckConnects(card, handOff.problems);
    if (card.elements.empty()) {
      handOff.problems.push_back("a card without elements for " + Quoted(card.chapterPath));
      handOff.cards.pop_back();
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    NextFieldResult field = NextField(text, at);
    // A field that does not move the position forward would repeat for ever, so reading ends there
    // and keeps the cards found so far.
    if (field.after == kNoPosition || field.after <= at) break;
    at = field.after;
    if (field.tag == "CH") {
      finishCard();
      std::string_view path = field.value;
      while (!path.empty() && (path.front() == ' ' || path.front() == '\t')) path.remove_prefix(1);
      chapter = std::string(path);
    } else if (field.tag == "Time") {
      finishCard();
      // inCard stays false here, so the elements that follow are reported one by one and do not
      // slip into the previous card. A CH holding only blanks counts as no chapter.
      if (chapter.empty()) {
        handOff.problems.push_back("a card before its chapter");
        continue;
      }
      std::int64_t time = 0;
      // A time that cannot be read does not cost the card; it is kept with time 0.
      if (!WholeNumber(field.value, time) || time < 0) time = 0;
      handOff.cards.push_back(FloatCard{chapter, static_cast<std::uint32_t>(time), {}});
      // Element numbers are unique within a card only, so each card starts with an empty set.
      numbers.clear();
      inCard = true;
    } else if (field.tag == "O") {
      if (!inCard) {
        handOff.problems.push_back("an element before its card " + Quoted(field.value));
        continue;
      }
      std::string problem = ReadElement(field.value, handOff.cards.back(), numbers);
      if (!problem.empty()) handOff.problems.push_back(std::move(problem));
    } else {
      handOff.problems.push_back("an unknown record " + Quoted(field.tag));
    }
  }
  // Nothing in the text marks the end of a card, so the last one is closed here.
  finishCard();
  return handOff;
}

// Texts go in as they stand. In the stored form a TAB replaces "<", so markup inside a text is not
// read back as a record tag.
std::string WriteFloatBlock(const FloatCard& card) {
  std::string block = "<CH>" + card.chapterPath + "</CH>\r\n<Time>" + std::to_string(card.time) + "</Time>\r\n";
  for (const GatheredElement& e : card.elements) {
    if (e.kind == 'T') {
      block += "<O><T>T</T><ON>" + std::to_string(e.number) + "</ON><Text>" + e.text + "</Text><Left>" +
               std::to_string(e.left) + "</Left><Top>" + std::to_string(e.top) + "</Top><Width>" +
               std::to_string(e.width) + "</Width><Height>" + std::to_string(e.height) + "</Height></O>\r\n";
    } else {
      block += "<O><T>C</T><ON>" + std::to_string(e.number) + "</ON><From>" + std::to_string(e.from) +
               "</From><To>" + std::to_string(e.to) + "</To></O>\r\n";
    }
  }
  return block;
}

bool AppendFloatBlock(const std::string& path, std::string_view block) {
  FileLock lock(path);
  return lock.Held() && TheFiles().Append(path, block);
}

bool TakeFloatFile(const std::string& home, const std::string& takenPath, std::string* error) {
  const std::string path = home + std::string(kFloatFileName);
  // No file is the ordinary case: it returns before any lock is taken and leaves `error`
  // untouched.
  if (!TheFiles().Size(path)) return false;
  FileLock lock(path);
  if (!lock.Held()) {
    if (error) *error = lock.error();
    return false;
  }
  if (std::rename(path.c_str(), takenPath.c_str()) != 0) {
    // ENOENT means the file went away between the size test and the lock, which counts as no file
    // and not as an error.
    if (errno != ENOENT && error) *error = std::strerror(errno);
    return false;
  }
  return true;
}

int RecoverUnfinishedTakes(const std::string& home) {
  std::vector<std::string> taken;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(home, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("float-") && name.ends_with(".taken") && entry.is_regular_file(error)) {
      taken.push_back(entry.path().string());
    }
  }
  if (taken.empty()) return 0;
  std::sort(taken.begin(), taken.end());  // the names carry the time of the take
  // The older cards go before those gathered since, as they were gathered.
  const std::string path = home + std::string(kFloatFileName);
  // Held until the function returns, so no card can be appended between reading the newer text and
  // replacing the file, where it would be lost.
  FileLock floatLock(path);
  if (!floatLock.Held()) return 0;
  std::string older;
  // Each lock is kept beside its path so that a taken file stays locked until it has been merged
  // and removed.
  std::vector<std::pair<std::string, std::unique_ptr<FileLock>>> recovered;
  for (const std::string& one : taken) {
    auto lock = std::make_unique<FileLock>(one, std::chrono::milliseconds(0));
    if (!lock->Held()) continue;  // a take still being worked on
    const std::optional<std::string> text = TheFiles().ReadAll(one, kFloatFileLimit);
    if (!text) continue;
    older += *text;
    recovered.emplace_back(one, std::move(lock));
  }
  if (recovered.empty()) return 0;
  // No "float.dat" counts as empty text, but one that exists and cannot be read gives no value and
  // ends the recovery before its cards are overwritten.
  const std::optional<std::string> newer = TheFiles().Size(path) ? TheFiles().ReadAll(path, kFloatFileLimit)
                                                                  : std::optional<std::string>("");
  // The taken files are removed only after this write succeeds; if it fails they stay in the home
  // for a later recovery.
  if (!newer || !TheFiles().WriteAtomic(path, older + *newer)) return 0;
  for (const auto& [one, lock] : recovered) {
    std::remove(one.c_str());
    std::remove(FileLock::LockPathFor(one).c_str());
  }
  return static_cast<int>(recovered.size());
}

}  // namespace lantern
