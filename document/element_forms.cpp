// The property forms of labels and links: small forms asked through the Ui
// (Ui::AskForm). Every answer is outside input that ends up in the element's
// record: a value not of its field's kind is refused with a logged reason and
// the element keeps the value it had; a label's text may hold "<", which is
// escaped as everywhere else.
#include <charconv>
#include <optional>
#include <vector>

#include "document/element_kinds.h"
#include "document/element_record.h"
#include "document/tagged_text.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace lantern {
namespace {

using element_detail::IsOfKind;
using element_detail::ValueKind;

std::optional<std::int32_t> WholeNumber(std::string_view text) {
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void Refused(std::string_view form, std::string_view field) {
  Log(std::string(form) + ": the " + std::string(field) + " typed is refused; the old one is kept");
}

void SetNumber(std::int32_t& into, const FormField& field, std::string_view form, std::int32_t low,
               std::int32_t high) {
  std::optional<std::int32_t> value = WholeNumber(field.value);
  if (value && *value >= low && *value <= high) {
    into = *value;
  } else {
    Refused(form, field.label);
  }
}

void SetText(std::string& into, const FormField& field, std::string_view form, ValueKind kind) {
  if (IsOfKind(field.value, kind)) {
    into = field.value;
  } else {
    Refused(form, field.label);
  }
}

}  // namespace

bool LabelElement::EditProperties() {
  std::string shownText = text;
  UnescapeText(shownText);
  std::vector<FormField> fields = {
      {"Text", shownText, FormField::Kind::Text},
      {"Size", std::to_string(size), FormField::Kind::Number},
      {"Angle (degrees)", std::to_string(angle), FormField::Kind::Number},
      {"Font", fontFace, FormField::Kind::Text},
      {"Colour", colour, FormField::Kind::Colour},
  };
  if (!TheUi().AskForm("Label", fields)) return false;
  text = fields[0].value;
  if (text.find('<') != std::string::npos) EscapeText(text);
  SetNumber(size, fields[1], "label", 0, 1000);
  SetNumber(angle, fields[2], "label", -360, 360);
  if (!fields[3].value.empty()) SetText(fontFace, fields[3], "label", ValueKind::FontFace);
  if (!fields[4].value.empty()) SetText(colour, fields[4], "label", ValueKind::Colour);
  return true;
}

bool LinkElement::EditProperties() {
  std::vector<FormField> fields = {
      {"Link to: a chapter's name, a web address (https://...) or a file (file:///...)", targetChapter,
       FormField::Kind::Text},
      {"Card number in that chapter (-1: its first card)", std::to_string(targetCard), FormField::Kind::Number},
  };
  if (!TheUi().AskForm("Link", fields)) return false;
  SetText(targetChapter, fields[0], "link", ValueKind::Name);
  SetNumber(targetCard, fields[1], "link", -1, 0x7fffffff);
  return true;
}

}  // namespace lantern
