// Packer: the run-length stage of the scrambler.
//
// A run of 8 or more equal bytes becomes a 7-byte table entry (the byte, the
// run length less 1 as a 16-bit number, the run's start in the unpacked data
// as a 32-bit number); shorter runs stay in the literal bytes. The packed form
// is the literal bytes, the table, the number of entries (32-bit), then
// padding: random bytes up to a multiple of 8 (at least 100 more when the
// packed data is shorter than 100 bytes), the padding count (32-bit) and 17
// random filler bytes. Numbers are little-endian. Format: docs/formats.md.
//
// Both directions read one buffer and write another; neither allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lantern {

class Packer {
 public:
  static constexpr std::size_t kMinRun = 8;          // shorter runs stay literal
  static constexpr std::size_t kMaxRun = 64001;      // a longer run goes on as a new run
  static constexpr std::size_t kEntrySize = 7;
  static constexpr std::size_t kTrailerSize = 21;    // padding count and 17 filler bytes
  static constexpr std::size_t kMaxPackedInput = 2190000;
  static constexpr std::size_t kMaxUnpackedOutput = 2199000;

  // A source of random numbers for the padding.
  using Random = std::function<std::uint32_t()>;

  // Packs in[0..length) into out, which holds `capacity` bytes. Returns the
  // packed length, or -1 after "table size unexpectedly too small !" when the
  // packed form would not fit (out is then meaningless, in untouched).
  static std::int64_t Pack(const unsigned char* in, std::size_t length, unsigned char* out,
                           std::size_t capacity, const Random& random);

  // Unpacks in[0..length) into out (`capacity` bytes). Returns the unpacked
  // length, or -1 when the data is not a packed form: a length of 3 or less or
  // of more than kMaxPackedInput, a padding count, entry count, run position
  // or run length that does not fit the data, or output past
  // kMaxUnpackedOutput or the capacity. Nothing outside the two buffers is read
  // or written.
  static std::int64_t Unpack(const unsigned char* in, std::size_t length, unsigned char* out,
                             std::size_t capacity);
};

}  // namespace lantern
