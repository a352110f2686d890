// Fuzzes the reader of the practice overview "povf.oxl" with arbitrary bytes:
// the first byte chooses whether the rest is a scrambled file (decoded under a
// fixed password) or a plain text. The entries read must write out and read
// back the same, unless a folder name holds a "<" (names are stored as they
// are, so such a name may read back as another field).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/scrambler.h"
#include "patient/practice_overview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace lantern;
  static auto scrambler = std::make_unique<Scrambler>();
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    scrambler->Clear();
    if (!scrambler->AppendText(bytes) || !scrambler->Decode("practice-secret")) return 0;
    bytes = scrambler->Text();
  }
  const std::vector<OverviewEntry> entries = ReadPracticeOverviewText(bytes);
  for (const OverviewEntry& entry : entries) {
    if (entry.directory.find('<') != std::string::npos) return 0;
  }
  if (ReadPracticeOverviewText(PracticeOverviewText(entries, "2.0")) != entries) std::abort();
  return 0;
}
