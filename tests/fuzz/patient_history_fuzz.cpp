// Fuzzes the reader of a patient's history ("phx.oxl") with arbitrary bytes.
// The first byte chooses: a whole scrambled file decoded under a fixed
// password, or a plain text read directly (a decode stops at the checksum, so
// the reader would otherwise see only well-formed texts). A text that reads
// must write out and read back as the same history, and every item must show
// its state at any time without reading out of range; a text that does not
// read must leave the history as it was.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/scrambler.h"
#include "patient/history.h"
#include "patient/patient_setup.h"

namespace {

lantern::Scrambler& TheScrambler() {
  static auto scrambler = std::make_unique<lantern::Scrambler>();
  return *scrambler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace lantern;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    Scrambler& scrambler = TheScrambler();
    scrambler.Clear();
    if (!scrambler.AppendText(bytes) || !scrambler.Decode("practice-secret")) return 0;
    bytes = scrambler.Text();
  }
  const std::string text(bytes);
  History history;
  HistoryItem kept;
  kept.Change("kept", "", "200402181030", "x");
  history.problems.push_back(kept);
  const std::string before = HistoryText(history);
  if (!ReadHistoryText(text, history)) {
    if (HistoryText(history) != before) std::abort();
    SetRecordVersion("2.0");
    return 0;
  }
  const std::string written = HistoryText(history);
  History again;
  if (!ReadHistoryText(written, again) || HistoryText(again) != written) std::abort();
  for (const auto* list : {&history.problems, &history.treatments}) {
    for (const HistoryItem& item : *list) {
      item.ShownNameAt("999999999999");
      item.ShownDetailsAt("200001010000");
    }
  }
  MergeHistoryItems(history.problems, "999999999999");
  SetRecordVersion("2.0");
  return 0;
}
