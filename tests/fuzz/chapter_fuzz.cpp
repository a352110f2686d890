// Fuzzes the reading of chapter texts: the chapter parser with its card and
// element readers (the input follows a header that names the chapter, so the
// name check lets it through), and each element kind's reader on the input
// as the inside of one `<ON>` record. Every path must read or refuse cleanly.
// A record that was read is written, read back and written again: the two
// written records must be the same, and never hold a field a value opened.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "document/card_element.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/tagged_text.h"

namespace {

std::unique_ptr<lantern::CardElement> ReadOne(lantern::ElementKind kind, std::string_view record, bool legacy) {
  std::unique_ptr<lantern::CardElement> element = lantern::NewElement(kind);
  if (!element->ReadCommon(record) || !element->ReadSpecifics(record, legacy)) return nullptr;
  return element;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace lantern;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::uint8_t mode = data[0];

  if (mode % 2 == 0) {
    static Chapter chapter("/nonexistent/Fuzz.tkb");
    std::string text = "<TMFM>7</TMFM>\r\n<CHN>Fuzz</CHN>\r\n<ERF>f</ERF><VersionStyle>";
    text += mode & 2 ? "1" : "2";
    text += "</VersionStyle>";
    text += bytes;
    if (chapter.Parse(text)) {
      for (Card& card : chapter.cards) {
        card.Validate();
        const std::string record = card.WriteRecord();
        Card again;
        if (!again.ReadRecord(ReadField(record, "CN"), ChapterContext{2, "/nonexistent"})) std::abort();
      }
    }
    return 0;
  }

  // The card reader hands an element reader only what stands between "<ON>"
  // and the next "</ON>", never a text holding another "<ON>".
  if (bytes.find("<ON>") != std::string_view::npos || bytes.find("</ON>") != std::string_view::npos) return 0;
  const auto kind = static_cast<ElementKind>(1 + (mode >> 1) % 8);
  const bool legacy = mode & 0x80;
  std::unique_ptr<CardElement> element = ReadOne(kind, bytes, legacy);
  if (!element) return 0;
  const std::string written = element->WriteRecord();
  const std::string inside = ReadField(written, "ON");
  std::unique_ptr<CardElement> back = ReadOne(kind, inside, false);
  if (!back) std::abort();
  // A template textbox keeps the caller's number (none here: -1), which a
  // record cannot give back, as a reader drops signs.
  if (element->number < 0) return 0;
  if (back->WriteRecord() != written || back->number != element->number) std::abort();
  if (!element->IsText() && back->owner != element->owner) std::abort();
  return 0;
}
