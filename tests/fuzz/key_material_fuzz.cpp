// Fuzzes the key-material reader with arbitrary text. Parse must accept or
// refuse it cleanly. A refusal's reason is one short printable line that shows
// nothing of a value (no run of three hexadecimal digits after the line
// number), since it reaches the person and lantern-tool's standard error.
// Accepted material must answer every query within the rules of its entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/key_material.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void CheckReason(const std::string& error) {
  if (error.empty() || error.size() > 160) std::abort();
  for (char c : error) {
    if (c < 0x20 || c > 0x7e) std::abort();
  }
  // "key material line N: ..." names the line; what follows names entries only.
  const std::size_t colon = error.find(": ");
  int run = 0;
  for (std::size_t i = colon == std::string::npos ? 0 : colon; i < error.size(); ++i) {
    run = IsHex(error[i]) ? run + 1 : 0;
    if (run >= 3) std::abort();
  }
}

void CheckAccepted(const lantern::KeyMaterial& material) {
  using namespace lantern;
  if (material.Pad().size() != kPadLength || material.TableSource().size() != kTableSourceLength) std::abort();
  for (int kind = 0; kind < kInstallationKeyKind; ++kind) {
    if (material.ChapterKeyMarker(kind).size() != kKeyMarkerLength) std::abort();
    if (material.KindFromMarker(material.ChapterKeyMarker(kind)) != kind) std::abort();
  }
  for (int kind = 0; kind <= kInstallationKeyKind; ++kind) {
    if (material.ChapterKey(kind).empty()) std::abort();
  }
  if (!material.ChapterKey(kChapterKeyKinds).empty() || !material.ChapterKey(-1).empty()) std::abort();
  for (const std::string& name : KeyNames()) {
    const std::size_t length = material.Value(name).size();
    if (length < 3 || length > 56) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
  lantern::KeyMaterial material;
  std::string error;
  if (material.Parse(text, error)) {
    CheckAccepted(material);
  } else {
    CheckReason(error);
  }
  return 0;
}
