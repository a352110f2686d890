#include "crypto/packer.h"

#include <algorithm>
#include <cstring>

#include "platform/ui.h"

namespace lantern {
namespace {

std::uint32_t LoadNumber(const unsigned char* bytes, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void StoreNumber(unsigned char* bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The most padding can add: 199 random bytes when the packed data is short,
// 7 to reach a multiple of 8, and the trailer.
constexpr std::size_t kMaxPadding = 199 + 7 + Packer::kTrailerSize;

}  // namespace

std::int64_t Packer::Pack(const unsigned char* in, std::size_t length, unsigned char* out,
                          std::size_t capacity, const Random& random) {
  auto tooSmall = [] {
    ShowMessage("table size unexpectedly too small !");
    return std::int64_t{-1};
  };
  // Literal bytes grow from the front of `out` and table entries from its end
  // (each entry's bytes stored back to front), so a packed form that does not
  // fit is found before anything of `in` is lost; the table is put in order
  // behind the literals afterwards.
  std::size_t literals = 0;
  std::size_t tableBytes = 0;
  std::size_t position = 0;
  while (position < length) {
    unsigned char byte = in[position];
    std::size_t limit = std::min(length, position + kMaxRun);
    std::size_t end = position + 1;
    while (end < limit && in[end] == byte) ++end;
    std::size_t run = end - position;
    if (run >= kMinRun) {
      if (literals + tableBytes + kEntrySize > capacity) return tooSmall();
      unsigned char entry[kEntrySize];
      entry[0] = byte;
      StoreNumber(entry + 1, static_cast<std::uint32_t>(run - 1), 2);
      StoreNumber(entry + 3, static_cast<std::uint32_t>(position), 4);
      tableBytes += kEntrySize;
      std::reverse_copy(entry, entry + kEntrySize, out + capacity - tableBytes);
    } else {
      if (literals + tableBytes + run > capacity) return tooSmall();
      std::memset(out + literals, byte, run);
      literals += run;
    }
    position = end;
  }

  std::size_t packed = literals + tableBytes + 4;
  if (packed + kMaxPadding > capacity) return tooSmall();
  unsigned char* table = out + capacity - tableBytes;
  std::reverse(table, table + tableBytes);
  std::memmove(out + literals, table, tableBytes);
  StoreNumber(out + literals + tableBytes, static_cast<std::uint32_t>(tableBytes / kEntrySize), 4);

  // Short data gets 100 to 199 random bytes so that its length says little
  // about the text; then the length is made a multiple of 8 for the block cipher.
  std::size_t extra = packed < 100 ? 100 + random() % 100 : 0;
  std::size_t fill = (8 - (packed + extra + kTrailerSize) % 8) % 8;
  unsigned char* cursor = out + packed;
  for (std::size_t i = 0; i < extra + fill; ++i) *cursor++ = static_cast<unsigned char>(random());
  StoreNumber(cursor, static_cast<std::uint32_t>(extra + fill), 4);
  cursor += 4;
  for (std::size_t i = 0; i < kTrailerSize - 4; ++i) *cursor++ = static_cast<unsigned char>(random());
  return cursor - out;
}

std::int64_t Packer::Unpack(const unsigned char* in, std::size_t length, unsigned char* out,
                            std::size_t capacity) {
  if (length <= 3 || length > kMaxPackedInput || length < kTrailerSize + 4) return -1;
  std::size_t padding = LoadNumber(in + length - kTrailerSize, 4);
  if (padding > length - kTrailerSize - 4) return -1;
  std::size_t body = length - kTrailerSize - padding;
  std::size_t entries = LoadNumber(in + body - 4, 4);
  if (entries > (body - 4) / kEntrySize) return -1;
  std::size_t literals = body - 4 - entries * kEntrySize;
  const unsigned char* table = in + literals;

  std::size_t limit = std::min(capacity, kMaxUnpackedOutput);
  std::size_t written = 0;
  std::size_t literal = 0;
  for (std::size_t next = 0; next < entries; ++next) {
    const unsigned char* entry = table + next * kEntrySize;
    std::size_t start = LoadNumber(entry + 3, 4);
    std::size_t run = static_cast<std::size_t>(LoadNumber(entry + 1, 2)) + 1;
    // The literal bytes before the run, then the run itself; a run that starts
    // before the output already written, or after the literal bytes run out,
    // cannot come from the packer.
    if (start < written || start - written > literals - literal) return -1;
    std::size_t before = start - written;
    if (start > limit || run > limit - start) return -1;
    std::memcpy(out + written, in + literal, before);
    literal += before;
    std::memset(out + start, entry[0], run);
    written = start + run;
  }
  std::size_t rest = literals - literal;
  if (rest > limit - written) return -1;
  std::memcpy(out + written, in + literal, rest);
  return static_cast<std::int64_t>(written + rest);
}

}  // namespace lantern
