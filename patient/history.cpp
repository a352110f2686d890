/*
 * Turns a patient's history into tagged text and back, and merges item lists that hold the same
 * item twice. Writer and reader both carry a running stamp, so a stamp field holds just the digits
 * that differ from the stamp before it, and the order of the fields is part of their meaning.
 * Names and details are kept as change codes, and a text is got by replaying the codes in list
 * order. Reading appends to what the history already holds, so after two copies have been read,
 * MergeHistoryItems must collapse the doubles.
 */
#include "patient/history.h"

#include <unordered_map>

#include "document/delta_text.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "patient/patient_names.h"
#include "patient/patient_setup.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// The change code that turns an empty text into an empty text: written for
// an item whose first name is empty, so that the item still has its "PNN".
constexpr std::string_view kUnchangedCode = "100";
// Stands in when an item without a valid stamp comes before any good one. It has the full 12
// digits because the reader refuses an item or page that no stamp precedes.
const std::string kNoStamp = "000000000000";

// Replays the codes of one side, name or details, up to `stamp`. Stamps are digits of equal width,
// so comparing them as text puts them in time order. With entries at 202001010900 and
// 202003010900, asking for 202002010000 applies only the first code. No entries give an empty
// text.
std::string TextAt(const std::vector<HistoryEntry>& entries, std::string_view stamp, bool name) {
  std::string text;
  for (const HistoryEntry& entry : entries) {
    if (entry.stamp > stamp) continue;
    const std::string& code = name ? entry.nameChange : entry.detailsChange;
    // An empty code means that the entry left this side as it was, not that the text became empty.
    if (!code.empty()) text = DeltaText::Apply(text, code);
  }
  return text;
}

std::string Unescaped(std::string text) {
  UnescapeText(text);
  return text;
}

// Escaping comes before the change codes are made, so the codes and the texts they rebuild are all
// in escaped form and are unescaped only for showing.
std::string Escaped(std::string_view typed) {
  std::string text(typed);
  EscapeText(text);
  return text;
}

// A value as written: a "<" that reached the history without being escaped
// (it cannot come from the program's own input) is escaped here, so that the
// file stays readable.
void WriteValue(std::string& out, std::string_view tag, std::string_view value) {
  // The reader takes the first "<" after a tag as the end of the value. One left inside would be
  // read as the start of the closing tag and end in "error 510". An "&" does not disturb the
  // fields and may already begin an escape, so it is left alone.
  if (value.find('<') == std::string_view::npos) {
    WriteField(out, tag, value);
    return;
  }
  std::string safe(value);
  ReplaceAll(safe, "<", "&lt");
  WriteField(out, tag, safe);
}

// Appends fields to the caller's string, which must outlive the writer. The last stamp is shared
// by Items and Pages, so all calls on one writer form a single chain of stamps and the text can
// only be read back from its beginning.
class HistoryWriter {
 public:
  explicit HistoryWriter(std::string& out) : out_(out) {}

  // A stamp that is not 12 digits (an item made without one) is written as
  // the last one, so that the file stays readable.
  void Stamp(const std::string& given) {
    // For a bad stamp the reference is either kNoStamp or last_ itself. In the second case the
    // comparison below finds them equal and nothing is written.
    const std::string& stamp = IsTimeStamp(given) ? given : (last_.empty() ? kNoStamp : last_);
    if (stamp == last_) return;
    // Only the tail that differs is written; HistoryReader::Stamp puts it back onto the stamp
    // before.
    WriteValue(out_, "T", CommonPrefixRemainder(last_, stamp));
    last_ = stamp;
  }

  // One list: "PNN"/"PN"/"PO"/"PD" for problems, "TNN"/"TN"/"TO"/"TD" for treatments.
  void Items(const std::vector<HistoryItem>& items, char kind) {
    const std::string first = std::string(1, kind) + "NN", name = std::string(1, kind) + "N",
                      by = std::string(1, kind) + "O", details = std::string(1, kind) + "D";
    // An item without entries writes nothing, so it is gone when the text is read back.
    for (const HistoryItem& item : items) {
      for (std::size_t i = 0; i < item.entries.size(); ++i) {
        const HistoryEntry& entry = item.entries[i];
        // Must come before the entry's own fields, since the reader gives each entry the stamp it
        // read last.
        Stamp(entry.stamp);
        bool wroteName;
        if (i == 0) {
          // This field is what starts a new item in the reader. Without it the item's entries
          // would be added to the item before, or refused when there is none.
          WriteValue(out_, first, entry.nameChange.empty() ? kUnchangedCode : std::string_view(entry.nameChange));
          wroteName = true;
        } else {
          wroteName = !entry.nameChange.empty();
          WriteValue(out_, name, entry.nameChange);
        }
        // The reader hands this value to the entry it added last, so it is written once after the
        // name and again after the details, which come back as an entry of their own.
        if (wroteName) WriteValue(out_, by, entry.enteredBy);
        if (!entry.detailsChange.empty()) {
          WriteValue(out_, details, entry.detailsChange);
          WriteValue(out_, by, entry.enteredBy);
        }
      }
    }
  }

  void Pages(const std::vector<PatientPage>& pages) {
    for (const PatientPage& page : pages) {
      // The stamp comes first because the reader takes it as the page's creation time, and "P"
      // comes before the other fields because it selects the page they belong to.
      Stamp(page.created);
      WriteValue(out_, "P", std::to_string(page.number));
      WriteValue(out_, "PW", page.description);
      WriteValue(out_, "PP", page.specialty);
      WriteValue(out_, "PU", page.subject);
      WriteValue(out_, "PX", page.extension);
      WriteValue(out_, "PE", page.enteredBy);
      WriteValue(out_, "PR", std::to_string(page.priority));
    }
  }

 private:
  std::string& out_;
  std::string last_;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the fields of one history text into a History, with the reading
// cursor of the file's layout.
class HistoryReader {
 public:
  // Indexes the pages already held, so that a number read again updates its page and adds no
  // second one. Positions are kept, not pointers, because the page list grows during reading.
  explicit HistoryReader(History& history) : history_(history) {
    for (std::size_t i = 0; i < history.pages.size(); ++i) pageIndex_[history.pages[i].number] = i;
  }

  // Walks the text once, character by character. For "<PN>abc</PN>" it notes the tag "PN", then
  // the value "abc", then compares the closing part "/PN" with the tag before Interpret gets both.
  // Tag and value are views into `text`, so nothing is copied until a field is stored. An empty
  // text is valid and changes nothing.
  bool Read(std::string_view text) {
    enum class State { Between, InTag, InValue, InClosing } state = State::Between;
    std::size_t tagStart = 0, valueStart = 0, closingStart = 0;
    std::string_view tag, value;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      switch (state) {
        case State::Between:
          // White space is skipped only between fields; inside a value it belongs to the value.
          if (IsBlank(c)) break;
          if (c != '<') return Damaged("error 475");
          tagStart = i + 1;
          state = State::InTag;
          break;
        case State::InTag:
          if (c == '>') {
            tag = text.substr(tagStart, i - tagStart);
            valueStart = i + 1;
            state = State::InValue;
          }
          break;
        case State::InValue:
          if (c == '<') {
            value = text.substr(valueStart, i - valueStart);
            closingStart = i + 1;
            state = State::InClosing;
          }
          break;
        case State::InClosing:
          if (c == '>') {
            const std::string_view closing = text.substr(closingStart, i - closingStart);
            // The length is compared first, which also guarantees that closing[0] exists.
            if (closing.size() != tag.size() + 1 || closing[0] != '/' || closing.substr(1) != tag) {
              return Damaged("error 510");
            }
            if (!Interpret(tag, value)) return false;
            state = State::Between;
          }
          break;
      }
    }
    // A text that ends inside a field was cut short.
    if (state != State::Between) return Damaged("error 510");
    return true;
  }

 private:
  bool Damaged(std::string_view message) {
    ShowMessage(message);
    return false;
  }

  // Sends one field to its handler; false stops the whole reading. Differing versions only bring a
  // message and the reading goes on, while an unknown tag is an error.
  bool Interpret(std::string_view tag, std::string_view value) {
    if (tag == "VERSION") {
      if (value > RecordVersion()) {
        ShowMessage(
            "The version of this patient's record is newer than the one on this computer.. suggest downloading the "
            "new version of the Program/ Suite");
        // From here on RecordVersion() gives the newer version, which is also what WriteFreeMarker
        // puts into a marker.
        SetRecordVersion(std::string(value));
      } else if (value < RecordVersion()) {
        ShowMessage("The version of this patient's record is older than the one on this computer");
      }
      return true;
    }
    if (tag == "T" || tag == "DT") return Stamp(value);
    if (tag == "P") return Page(value);
    // "PN", "PD" and "PO" have two letters and a "P" as well, but N, D and O are not in this list,
    // so they fall through to the problem fields below. A new page field must not use those
    // letters.
    if (tag.size() == 2 && tag[0] == 'P' && std::string_view("WPUXER").find(tag[1]) != std::string_view::npos) {
      return PageField(tag[1], value);
    }
    if (tag == "PNN" || tag == "PN" || tag == "PD" || tag == "PO") return ItemField(history_.problems, problem_, tag, value);
    if (tag == "TNN" || tag == "TN" || tag == "TD" || tag == "TO") {
      return ItemField(history_.treatments, treatment_, tag, value);
    }
    ShowMessage("Error in history ..  unrecognised tag '" + std::string(tag) + "' with element '" + std::string(value) +
                "'");
    return false;
  }

  // Takes a full stamp of 12 digits or only its changed tail. A tail needs a full stamp before it,
  // so the first stamp of a text has to be complete.
  bool Stamp(std::string_view value) {
    if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string_view::npos) {
      return Damaged("error 510");
    }
    if (value.size() < 12) {
      if (last_.size() != 12) return Damaged("error 510");
      // After 202403151030 the value "45" keeps the first 10 digits and gives 202403151045.
      last_ = last_.substr(0, 12 - value.size()) + std::string(value);
    } else {
      last_ = std::string(value);
    }
    return true;
  }

  // Makes the page current for the fields that follow. A known page keeps its place, its creation
  // stamp and its saved flag; only the fields read after this one overwrite it.
  bool Page(std::string_view value) {
    const auto number = ParsePageNumber(value);
    if (!number || last_.empty()) return Damaged("error 510");
    auto found = pageIndex_.find(*number);
    if (found == pageIndex_.end()) {
      PatientPage page;
      page.number = *number;
      page.created = last_;
      // A page that comes out of a history text was added earlier, so it does not count as new.
      page.saved = true;
      history_.pages.push_back(std::move(page));
      found = pageIndex_.emplace(*number, history_.pages.size() - 1).first;
    }
    page_ = static_cast<std::ptrdiff_t>(found->second);
    // Ends the current problem and treatment: a "PN" or "TN" after a page is refused until a "PNN"
    // or "TNN" starts an item again.
    problem_ = treatment_ = -1;
    return true;
  }

  bool PageField(char field, std::string_view value) {
    // Page fields without a current page are passed over, whereas item fields without a current
    // item are errors.
    if (page_ < 0) return true;
    PatientPage& page = history_.pages[static_cast<std::size_t>(page_)];
    switch (field) {
      case 'W': page.description = std::string(value); break;
      case 'P': page.specialty = std::string(value); break;
      case 'U': page.subject = std::string(value); break;
      case 'X':
        if (!IsPageExtension(value)) return Damaged("error 510");
        page.extension = std::string(value);
        break;
      case 'E': page.enteredBy = std::string(value); break;
      case 'R':
        // The digits 0 to 2 are the values of PagePriority.
        if (value.size() != 1 || value[0] < '0' || value[0] > '2') return Damaged("error 510");
        page.priority = value[0] - '0';
        break;
    }
    return true;
  }

  // The texts of the current problem and treatment as read so far, to check
  // every change code against the text it changes.
  struct Running {
    std::string name, details;
  };

  // Handles both lists; which one is meant is told by the address of `items`, so it must be called
  // with a list of history_ itself. The second letter of the tag gives the kind, and only the
  // length tells "PNN", a new item, from "PN", a change to the current one.
  bool ItemField(std::vector<HistoryItem>& items, std::ptrdiff_t& current, std::string_view tag,
                 std::string_view value) {
    const bool problems = &items == &history_.problems;
    Running& running = problems ? problemText_ : treatmentText_;
    const char kind = tag[1];
    if (kind == 'N' && tag.size() == 3) {
      if (last_.empty()) return Damaged("error 510");
      items.emplace_back();
      current = static_cast<std::ptrdiff_t>(items.size() - 1);
      // Starting an item ends the current page and, with the next line, the current item of the
      // other list, so fields cannot reach across.
      page_ = -1;
      (problems ? treatment_ : problem_) = -1;
      running = Running{};
      return AddEntry(items.back(), running, true, value);
    }
    if (current < 0) return Damaged("error 510");
    HistoryItem& item = items[static_cast<std::size_t>(current)];
    if (kind == 'O') {
      // There is an entry here: an item is made together with its first entry, and if that fails
      // the reading stops.
      item.entries.back().enteredBy = std::string(value);
      return true;
    }
    return AddEntry(item, running, kind == 'N', value);
  }

  // Applies the code to the running text first, so a code that does not fit the text before it is
  // found while reading. Each call makes one entry, so an entry written with both a name and a
  // details change comes back as two entries with the same stamp; replaying them gives the same
  // texts.
  bool AddEntry(HistoryItem& item, Running& running, bool name, std::string_view code) {
    bool fits = true;
    std::string& text = name ? running.name : running.details;
    text = DeltaText::Apply(text, code, &fits);
    if (!fits) return Damaged("error 510");
    HistoryEntry entry;
    entry.stamp = last_;
    (name ? entry.nameChange : entry.detailsChange) = std::string(code);
    item.entries.push_back(std::move(entry));
    return true;
  }

  History& history_;
  std::unordered_map<std::int32_t, std::size_t> pageIndex_;
  Running problemText_, treatmentText_;
  std::string last_;
  std::ptrdiff_t page_ = -1, problem_ = -1, treatment_ = -1;
};

// What the text promises for Yes, No and Cancel is carried out in MergeHistoryItems, so the two
// must be changed together.
std::string DivergenceQuestion(const HistoryItem& first, const HistoryItem& second, std::string_view now) {
  auto described = [now](const HistoryItem& item) {
    return "'" + item.ShownNameAt(now) + "' .. " + std::to_string(item.entries.size()) + " entries in history \n\n'" +
           item.ShownDetailsAt(now) + "'";
  };
  return "There has been a divergence of the history for the item presently described as \n"
         "*******************************\n" +
         described(first) +
         "\n*******************************\n\nAND ON ANOTHER DISK\n\n*******************************\n" +
         described(second) +
         "\n*******************************\r\n\nThis has occurred since at 2 different locations, 2 different "
         "modifications were made to the same item.\n\nWe now need to decide which to keep.\n\nPress 'Yes' to keep "
         "the one with the most entries in the history (*highly recommended*),\nPress 'No' to keep the other,\nPress "
         "'Cancel' to keep both and temporarily defer the decision";
}

}  // namespace

std::string HistoryItem::NameAt(std::string_view stamp) const { return TextAt(entries, stamp, true); }
std::string HistoryItem::DetailsAt(std::string_view stamp) const { return TextAt(entries, stamp, false); }
std::string HistoryItem::ShownNameAt(std::string_view stamp) const { return Unescaped(NameAt(stamp)); }
std::string HistoryItem::ShownDetailsAt(std::string_view stamp) const { return Unescaped(DetailsAt(stamp)); }

// The new codes are made against the texts as of `stamp`. It must therefore not be earlier than
// the stamps already in the list: replaying applies every earlier code first, and the new code
// would meet a text it was not made for.
bool HistoryItem::Change(std::string_view name, std::string_view details, std::string_view stamp,
                         std::string_view enteredBy) {
  const std::string newName = Escaped(name), newDetails = Escaped(details);
  const std::string oldName = NameAt(stamp), oldDetails = DetailsAt(stamp);
  HistoryEntry entry;
  entry.stamp = std::string(stamp);
  entry.nameChange = DeltaText::Encode(oldName, newName);
  entry.detailsChange = DeltaText::Encode(oldDetails, newDetails);
  entry.enteredBy = std::string(enteredBy);
  // The first entry is added even when both codes are empty, so that a new item with no name and
  // no details still has an entry to be written.
  if (!entries.empty() && entry.nameChange.empty() && entry.detailsChange.empty()) return false;
  entries.push_back(std::move(entry));
  return true;
}

std::string HistoryText(const History& history) {
  std::string out;
  // Only an estimate to save reallocations: 2 pages and 1 problem reserve 64 * (2 + 16) = 1152
  // bytes, and the string grows when that is too little.
  out.reserve(64 * (history.pages.size() + 16 * history.problems.size() + 16 * history.treatments.size()));
  HistoryWriter writer(out);
  writer.Items(history.problems, 'P');
  writer.Items(history.treatments, 'T');
  writer.Pages(history.pages);
  return out;
}

bool ReadHistoryText(std::string_view text, History& history) {
  // What a failed reading must restore: items are only appended, so their old counts are enough,
  // but known pages are changed in place and need a full copy.
  const std::size_t problems = history.problems.size(), treatments = history.treatments.size();
  std::vector<PatientPage> pagesBefore = history.pages;
  if (HistoryReader(history).Read(text)) return true;
  history.problems.resize(problems);
  history.treatments.resize(treatments);
  history.pages = std::move(pagesBefore);
  return false;
}

// Compares every pair that is still kept and only marks what goes, so the indexes stay valid until
// the list is closed up at the end in its old order. Once item i is marked, the inner loop ends;
// the copy that won is compared with the rest on its own turn.
void MergeHistoryItems(std::vector<HistoryItem>& items, std::string_view now) {
  std::vector<bool> removed(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size() && !removed[i]; ++j) {
      if (removed[j]) continue;
      const auto& a = items[i].entries;
      const auto& b = items[j].entries;
      // The same first entry is what makes two items copies of one another; everything else stays
      // separate, even under the same name.
      if (a.empty() || b.empty() || !a[0].SameChange(b[0])) continue;
      std::size_t common = 1;
      while (common < a.size() && common < b.size() && a[common].SameChange(b[common])) ++common;
      // With 3 and 5 entries and all 3 alike, common reaches 3 and the copy with 3 goes, since the
      // other holds all of it.
      if (common == a.size() || common == b.size()) {
        // One is a prefix of the other: the shorter goes, the later on equality.
        removed[a.size() < b.size() ? i : j] = true;
        continue;
      }
      switch (ShowMessage(DivergenceQuestion(items[i], items[j], now), "", Buttons::YesNoCancel)) {
        // Yes drops the shorter copy and No the longer. With 4 entries on each side, Yes drops the
        // first copy and No the second. Cancel marks nothing, so both stay in the list.
        case Answer::Yes: removed[a.size() > b.size() ? j : i] = true; break;
        case Answer::No: removed[a.size() > b.size() ? i : j] = true; break;
        default: break;
      }
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!removed[i]) {
      // An item that is already in its place is not moved onto itself.
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  }
  items.resize(kept);
}

}  // namespace lantern
