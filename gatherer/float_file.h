// The hand-off file "float.dat" between the gatherer and the main program.
//
// The gatherer appends one block per card (GathererCard::HandOffBlock) to
// "float.dat" in the home, holding the file's lock (platform/file_lock.h) for
// the append. The main program takes the file by renaming it under the same
// lock, so that a card appended meanwhile starts a new "float.dat"; it reads
// the taken file (ReadFloatFile), adds the cards, and deletes the taken file
// once the chapters are saved. docs/formats.md gives the layout.
//
// ReadFloatFile never fails: records that cannot be used are skipped, each
// with a line in `problems`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gatherer/gatherer_card.h"

namespace lantern {

inline constexpr std::string_view kFloatFileName = "float.dat";
// What the main program reads of a hand-off file at most (the scrambler's buffer).
inline constexpr std::uint64_t kFloatFileLimit = 2200000;

struct FloatCard {
  std::string chapterPath;  // blanks at the start removed
  std::uint32_t time = 0;
  std::vector<GatheredElement> elements;  // textboxes and connects, in file order
};

struct FloatHandOff {
  std::vector<FloatCard> cards;
  std::vector<std::string> problems;  // one line per record skipped
};

// Reads the blocks of a hand-off file. Skipped, with a problem each: an
// element before any card, a card before any chapter, an element of unknown
// kind or without a number, a number the card already has, a connect whose
// ends are not textboxes of its card, and a card left without elements.
FloatHandOff ReadFloatFile(std::string_view text);

// The card's block of the hand-off file: the chapter line, the time line and
// one line per element as it stands. The gatherer leaves out empty
// textboxes and connects to them before it writes (GathererCard::HandOffBlock).
std::string WriteFloatBlock(const FloatCard& card);

// Appends blocks to a hand-off file (the path of "float.dat") under the
// file's lock. False when the file cannot be locked, opened or written.
bool AppendFloatBlock(const std::string& path, std::string_view block);

// Takes "float.dat" of the home: renames it to `takenPath` under the file's
// lock. False when there is none (or it cannot be renamed: `error` says why).
bool TakeFloatFile(const std::string& home, const std::string& takenPath, std::string* error);

// Puts the cards of takes that never finished (a copy of lantern ended between
// taking "float.dat" and saving the chapters) back into "float.dat", so that
// the next take adds them. A taken file is "float-*.taken" in the home; one
// whose lock is held is still being worked on and is left alone. Returns how
// many were put back.
int RecoverUnfinishedTakes(const std::string& home);

}  // namespace lantern
