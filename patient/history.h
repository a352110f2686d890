// The history of a patient: problems and treatments (each a HistoryItem with
// its ordered HistoryEntry list) and the page list, with the history file's
// text ("phx.oxl", layout in docs/formats.md), its reader and the merge of
// items that were changed in two places.
//
// An entry holds change codes (DeltaText) against the item's text as it stood
// before the entry, so a history only grows and two copies can be merged
// entry by entry. The texts an entry is made from are escaped ("<" and "&")
// when they are entered, so that no value can break the file's fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

struct HistoryEntry {
  std::string stamp;          // 12 digits
  std::string nameChange;     // change code, may be empty
  std::string detailsChange;  // change code, may be empty
  std::string enteredBy;      // practice name of the computer that entered it

  // Equal for the merge: details, name and stamp (not who entered it).
  bool SameChange(const HistoryEntry& other) const {
    return detailsChange == other.detailsChange && nameChange == other.nameChange && stamp == other.stamp;
  }
};

struct HistoryItem {
  std::vector<HistoryEntry> entries;

  // The escaped name and details at time `stamp`: the codes of every entry
  // not later than it applied in list order to empty texts.
  std::string NameAt(std::string_view stamp) const;
  std::string DetailsAt(std::string_view stamp) const;
  // The same, unescaped, for showing.
  std::string ShownNameAt(std::string_view stamp) const;
  std::string ShownDetailsAt(std::string_view stamp) const;

  // Appends an entry that changes the item to the typed name and details
  // (escaped here); nothing is appended when neither changes. True when an
  // entry was added.
  bool Change(std::string_view name, std::string_view details, std::string_view stamp, std::string_view enteredBy);
};

// Priorities of a page: where it must be kept on the patient's stores.
enum PagePriority : std::int32_t { kPageStandard = 0, kPageEssential = 1, kPageDisk1 = 2 };

struct PatientPage {
  std::int32_t number = 0;
  std::string created;      // time stamp
  std::string description;
  std::string specialty;
  std::string subject;
  std::string extension;    // with its dot
  std::string enteredBy;
  std::int32_t priority = kPageStandard;
  std::string sourcePath;   // not stored: the file to add
  bool saved = false;       // not stored: its files are written
};

struct History {
  std::vector<HistoryItem> problems;
  std::vector<HistoryItem> treatments;
  std::vector<PatientPage> pages;

  void Clear() {
    problems.clear();
    treatments.clear();
    pages.clear();
  }
};

// The text of "phx.oxl" without its "VERSION" field.
std::string HistoryText(const History& history);

// Reads a history text (with its "VERSION" field) into `history`, adding to
// what it holds: pages with a known number are updated, items appended. On a
// grammar error or a damaged value the message ("error 475", "error 510" or
// the unknown-tag text) is shown, `history` is left as it was before the call
// and the result is false.
bool ReadHistoryText(std::string_view text, History& history);

// Merges the items of one list that were read from two copies (see
// docs/formats.md): equal and prefix copies collapse, diverged copies are
// put to the person. `now` is the time stamp the items are shown at.
void MergeHistoryItems(std::vector<HistoryItem>& items, std::string_view now);

}  // namespace lantern
