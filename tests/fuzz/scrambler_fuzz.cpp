// Fuzzes the decoding side of the scrambler with arbitrary bytes: a whole
// Decode, and each inverse stage alone (a whole Decode stops at the checksum,
// so the unpacker and unbloat would otherwise see only well-formed data). The
// first byte chooses; the rest is the data. Every path must fail cleanly or
// succeed, never read or write outside the buffers. A last mode checks that
// encoding any data and decoding it gives the data back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/packer.h"
#include "crypto/scrambler.h"

namespace {

lantern::Scrambler& TheScrambler() {
  static lantern::Scrambler scrambler;
  return scrambler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using lantern::Scrambler;
  Scrambler& scrambler = TheScrambler();
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string password = Scrambler::PaddedPassword("fuzz");
  scrambler.Clear();
  scrambler.AppendText(bytes);
  switch (data[0] % 6) {
    case 0:
      scrambler.Decode("fuzz");
      break;
    case 1: {
      static auto out = std::make_unique<unsigned char[]>(Scrambler::kBufferSize);
      lantern::Packer::Unpack(data + 1, size - 1, out.get(), Scrambler::kBufferSize);
      break;
    }
    case 2:
      scrambler.Unbloat(password);
      break;
    case 3:
      scrambler.Decrypt(password);
      break;
    case 4:
      scrambler.BlockUnscramble(password);
      break;
    case 5: {
      scrambler.timeSeed = [size] { return static_cast<int>(size); };
      if (!scrambler.Encode("fuzz")) break;
      if (!scrambler.Decode("fuzz") || scrambler.Text() != bytes) std::abort();
      break;
    }
  }
  return 0;
}
