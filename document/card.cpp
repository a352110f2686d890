/*
 * Turns the text of one card into a list of element objects and back again. Reading runs in two
 * stages: the properties at the head of the record are taken first, and the offset where they end
 * is handed to the element reader, which creates an object for a record and lets it read its
 * common part before its own fields. Writing goes the other way, with the properties, the elements
 * in list order and the closing part appended to one string. The remaining methods number, find,
 * title and prune the elements of a card already in memory.
 */
#include "document/card.h"

#include <algorithm>
#include <memory>

#include "document/element_kinds.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/ui.h"

namespace lantern {
namespace {

constexpr std::string_view kElementTag = "ON";
constexpr std::string_view kKindTag = "OT";
constexpr std::string_view kOpenElement = "<ON>";
// The common fields stand before the own fields' separator.
constexpr std::string_view kOwnFieldsSeparator = "<#>";

constexpr std::string_view kObjectXmlError = "error in object XML";
constexpr std::string_view kSpecificsXmlError = "error in object SPECIFICS XML";
constexpr std::string_view kFirstNotTextError =
    "An error has occurred and an object that is not text is the first on a card...\n\n will not include that "
    "object in the card";

// The kind an `<ON>` record names: its "OT" word among the common fields, or
// text when it has none. False for a word that names no kind.
bool RecordKind(std::string_view record, ElementKind& kind) {
  // Without a separator, find gives npos and substr then takes the whole record, so the kind word
  // is still looked for.
  std::size_t separator = record.find(kOwnFieldsSeparator);
  std::string_view common = record.substr(0, separator);
  FieldSpan word = FindField(common, kKindTag);
  if (!word.found || word.value.empty()) {
    kind = ElementKind::Text;
    return true;
  }
  // No kind has the value 0, so getting it back means that no word matched.
  constexpr auto kUnknown = static_cast<ElementKind>(0);
  kind = KindFromWord(word.value, kUnknown);
  return kind != kUnknown;
}

}  // namespace

// ---- CardRecord ----

CardRecord CardRecord::Read(std::string_view record) {
  CardRecord result;
  result.number = std::string(LeadingText(record));
  std::size_t position = 0;
  // Moves only past a property that was understood; a record without properties leaves it at 0,
  // and the element search then starts at the number.
  std::size_t elementsStart = 0;
  while (true) {
    NextFieldResult field = NextField(record, position);
    if (field.after == kNoPosition) break;
    if (field.tag == "bgcolor") {
      result.backgroundColour = std::string(field.value);
    } else if (field.tag == "MCQ") {
      result.multipleChoice = field.value == "t";
    } else if (field.tag == "LEV") {
      result.level = ParseInt(field.value);
    } else {
      break;  // the first element record, or a field this version does not know
    }
    position = field.after;
    elementsStart = field.after;
  }
  result.elementsStart = elementsStart;
  return result;
}

void CardRecord::WriteStart(std::string& out, bool withWrapper) const {
  if (withWrapper) out += "<CN>";
  out += number;
  out += "\r\n";
  WriteField(out, "bgcolor", backgroundColour);
  if (multipleChoice) WriteField(out, "MCQ", "t");
  if (level != 0) WriteNumberField(out, "LEV", level);
}

void CardRecord::WriteEnd(std::string& out, bool withWrapper) {
  out += "\r\n";
  if (withWrapper) out += "</CN>";
}

// ---- Card ----

bool Card::ReadRecord(std::string_view record, const ChapterContext& context) {
  // Elements of an earlier read go first; a failed read leaves those read before the failure in
  // the list.
  elements.Clear();
  CardRecord properties = CardRecord::Read(record);
  number = std::move(properties.number);
  backgroundColour = std::move(properties.backgroundColour);
  multipleChoice = properties.multipleChoice;
  level = properties.level;
  return ElementFactory::ReadElements(elements, record, properties.elementsStart, context, true);
}

std::string Card::WriteRecord(bool withoutWrapper) const {
  std::string out;
  AppendRecord(out, withoutWrapper);
  return out;
}

void Card::AppendRecord(std::string& out, bool withoutWrapper) const {
  CardRecord properties;
  properties.number = number;
  properties.backgroundColour = backgroundColour;
  properties.multipleChoice = multipleChoice;
  properties.level = level;
  properties.WriteStart(out, !withoutWrapper);
  for (const CardElement& element : elements) out += element.WriteRecord();
  CardRecord::WriteEnd(out, !withoutWrapper);
}

std::int32_t Card::NextElementNumber() const {
  if (elements.Empty()) return 0;
  std::int32_t highest = 0;
  // Numbers 3, 7 and 5 give 8. The flag lets the first element set the highest even when its
  // number is negative, so a card whose numbers are all -1 gives 0 and not 1.
  bool any = false;
  for (const CardElement& element : elements) {
    if (!any || element.number > highest) highest = element.number;
    any = true;
  }
  return highest < 0 ? 0 : highest + 1;
}

CardElement* Card::FindElement(std::int32_t elementNumber) const {
  // The qualification is needed because the member of the same name hides the free function.
  return lantern::FindElement(elements, elementNumber);
}

std::string Card::Title(int maxLength) const {
  std::string result;
  if (!title.empty()) {
    result = title;
  } else {
    const CardElement* first = elements.Head();
    // A card that is empty or does not start with a textbox has no title.
    if (!first || !first->IsText()) return {};
    result = PlainText(static_cast<const TextElement*>(first)->text);
    ReplaceAll(result, "&gt;", ">");
  }
  if (maxLength >= 0 && result.size() > static_cast<std::size_t>(maxLength)) {
    result.resize(static_cast<std::size_t>(maxLength));
  }
  return result;
}

std::size_t Card::Validate() { return PruneDetached(elements); }

bool IsValidCardNumber(std::string_view number) {
  if (number.empty()) return false;
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // A zero written any other way, such as 00, is refused.
  return number == "0" || ParseInt(number) > 0;
}

// ---- ElementFactory ----

bool ElementFactory::ReadElements(ElementList& elements, std::string_view cardText, std::size_t start,
                                  const ChapterContext& context, bool firstMustBeText) {
  std::size_t position = start;
  while (true) {
    FieldSpan field = FindField(cardText, kElementTag, position);
    if (!field.found) {
      // A record whose closing tag was lost (a text cut off in the middle)
      // cannot be found as a field; say so rather than drop it unseen.
      if (position < cardText.size() && cardText.find(kOpenElement, position) != std::string_view::npos) {
        ShowMessage(kObjectXmlError);
        return false;
      }
      return true;
    }
    if (field.value.empty()) return true;
    position = field.closingTag;

    ElementKind kind = ElementKind::Text;
    std::unique_ptr<CardElement> element;
    // A record that holds another record's opening tag has lost its own end.
    const bool whole = field.value.find(kOpenElement) == std::string_view::npos;
    // A record that is cut off or names no kind leaves element null, and the next check reports
    // both cases with one message.
    if (whole && RecordKind(field.value, kind)) element = NewElement(kind);
    if (!element || !element->ReadCommon(field.value)) {
      ShowMessage(kObjectXmlError);
      return false;
    }
    if (!element->ReadSpecifics(field.value, context.Legacy())) {
      ShowMessage(kSpecificsXmlError);
      return false;
    }
    // The list stays empty after a drop, so every element ahead of the first textbox is dropped in
    // turn, each with its own message. Once a textbox is in the list, any kind may follow.
    if (firstMustBeText && elements.Empty() && !element->IsText()) {
      ShowMessage(kFirstNotTextError);
      continue;
    }
    elements.Append(std::move(element));
  }
}

}  // namespace lantern
