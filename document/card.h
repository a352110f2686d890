// Card: one page of a chapter, a list of elements whose first is always a
// textbox (the card's question or heading); CardRecord: the card's "<CN>"
// record inside the chapter text; ElementFactory: turns the `<ON>` records of
// a card into element objects.
//
// Ownership: a chapter owns its cards (a DocList<Card>); a card owns its
// elements. Elements refer to each other by number within the card. The
// card's number is text as written in its record; the chapter keeps it unique
// and repairs empty or invalid ones (document/chapter.h).
//
// Readers show the system's messages through the Ui and report failure by
// their result; docs/formats.md gives the record byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "document/card_element.h"
#include "document/doc_node.h"

namespace lantern {

// What the elements of a card need to know about their chapter while reading.
struct ChapterContext {
  // Style of the chapter text: 1 (written by an older version, its textboxes
  // in the legacy form) or 2 (current).
  std::int32_t versionStyle = 2;
  // The chapter's folder; pictures and attached files are found through it.
  std::string folder;

  bool Legacy() const { return versionStyle < 2; }
};

// The number and properties of a card as its "<CN>" record holds them, in
// front of the element records.
struct CardRecord {
  std::string number;            // first line of the record
  std::string backgroundColour;  // "bgcolor"; empty is the page's default
  bool multipleChoice = false;   // "MCQ" holding "t"
  std::int32_t level = 0;        // "LEV"; 0 is not written
  // Where the element records begin in the record text that was read.
  std::size_t elementsStart = 0;

  // Reads the inside of a "<CN>" record: the number in front of the first
  // field, then the property fields in order up to the first other field.
  static CardRecord Read(std::string_view record);
  // Appends "<CN>" (with the wrapper), the number, CR LF and the property fields.
  void WriteStart(std::string& out, bool withWrapper) const;
  // Appends CR LF and "</CN>" (with the wrapper).
  static void WriteEnd(std::string& out, bool withWrapper);
};

class Card : public DocNode {
 public:
  Card() = default;
  explicit Card(std::string chapterFolder) : folder(std::move(chapterFolder)) {}

  // Reads number, properties and elements from the inside of a "<CN>" record.
  // False when an element could not be read (its message has been shown).
  bool ReadRecord(std::string_view record, const ChapterContext& context);
  // The card's record; without the "<CN>" wrapper when asked.
  std::string WriteRecord(bool withoutWrapper = false) const;
  // Appends the record to `out` (the chapter writer builds one text).
  void AppendRecord(std::string& out, bool withoutWrapper = false) const;

  // The largest element number on the card plus 1; 0 for an empty card.
  std::int32_t NextElementNumber() const;
  // The element with this number, or null.
  CardElement* FindElement(std::int32_t elementNumber) const;
  // The explicit title, else the plain text of the first textbox with "&gt;"
  // turned into ">", cut to maxLength characters when maxLength >= 0.
  std::string Title(int maxLength = -1) const;
  // Removes every element that is not attached and brings the first textbox
  // to the front. Returns how many elements were removed.
  std::size_t Validate();

  std::string number;  // as written in the record; see Chapter for the rules
  std::string title;   // explicit title; empty for most cards
  std::string backgroundColour;
  bool multipleChoice = false;
  std::int32_t level = 0;
  ElementList elements;
  std::string folder;        // the chapter's folder
  std::string cachedRecord;  // kept by the study window while the card is edited
  std::uint8_t changedMark = 0;
  std::int32_t id = -1;  // handed out by the chapter, unique while it is open
};

using CardList = DocList<Card>;

// A card number that the chapter accepts: "0" or a positive decimal number
// (digits only).
bool IsValidCardNumber(std::string_view number);

namespace ElementFactory {

// Reads every `<ON>` record of `cardText` from `start` on into `elements`.
// An unknown kind or an unreadable common part shows "error in object XML",
// unreadable own fields "error in object SPECIFICS XML"; both stop the reading
// with false. With firstMustBeText, a first element that is not a textbox is
// dropped with its message and the reading goes on.
bool ReadElements(ElementList& elements, std::string_view cardText, std::size_t start,
                  const ChapterContext& context, bool firstMustBeText);

}  // namespace ElementFactory

}  // namespace lantern
