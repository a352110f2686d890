// Fuzzes the reader of the gatherer's hand-off file "float.dat". Every card
// it accepts is written back with the writer and read again: it must read
// back as one card with the same elements, and without a problem.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gatherer/float_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantern;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const FloatHandOff handOff = ReadFloatFile(text);
  for (const FloatCard& card : handOff.cards) {
    if (card.elements.empty()) std::abort();
    const FloatHandOff again = ReadFloatFile(WriteFloatBlock(card));
    if (again.cards.size() != 1 || !again.problems.empty()) std::abort();
    const FloatCard& read = again.cards[0];
    if (read.elements.size() != card.elements.size() || read.time != card.time) std::abort();
    for (std::size_t i = 0; i < read.elements.size(); ++i) {
      const GatheredElement& a = read.elements[i];
      const GatheredElement& b = card.elements[i];
      if (a.kind != b.kind || a.number != b.number || a.text != b.text || a.left != b.left || a.top != b.top ||
          a.width != b.width || a.height != b.height || a.from != b.from || a.to != b.to) {
        std::abort();
      }
    }
  }
  return 0;
}
