/*
 * Holds the bytes of a protected file in one buffer, reads and writes them as files, and encodes
 * or decodes them under a password. Bloat, Pack and their inverses write into the work buffer and
 * swap it in on success; the two cipher stages change the data in place. Encoding runs Bloat,
 * Pack, Encrypt, BlockScramble, and decoding runs the inverses in reverse order. The lengths
 * interlock: Pack ends on a multiple of 8 and Encrypt adds exactly 8 bytes, so the block cipher
 * gets whole blocks. Each stage takes its input length from length_ and, where it changes the
 * size, leaves the new one there.
 */
#include "crypto/scrambler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crypto/key_material.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// The bloat stage inserts a byte after each pair whose sum, modulo this, matches
// the current password byte modulo this.
constexpr int kInsertionModulus = 8;

// Sign matters to the file format: a negative value keeps a negative remainder, so -3 % 8 is -3
// and does not match 5. Reading bytes as unsigned would move the insertions and swaps, and
// existing files would no longer decode.
int Signed(unsigned char byte) { return static_cast<signed char>(byte); }

// Local time as seconds + 60 x minutes: the seed of the time-seeded choices.
int LocalTimeSeed() {
  LocalTime local = TheClock().ToLocal(TheClock().Now());
  return local.second + 60 * local.minute;
}

// A file operation takes only an absolute path (leading blanks ignored); the
// path to use, or empty when refused.
std::string AcceptedPath(const std::string& path) {
  std::size_t start = path.find_first_not_of(' ');
  if (start == std::string::npos || path[start] != '/') return {};
  return path.substr(start);
}

// The encrypt stage's checksum: the sum of i x (byte_i + 1), bytes signed, in
// 32-bit arithmetic.
std::uint32_t Checksum(const unsigned char* data, std::int64_t length) {
  // The weight i makes the sum depend on order as well as content: bytes 1, 2, 3 give 0x2 + 1x3 +
  // 2x4 = 11. Unsigned arithmetic makes overflow wrap, which signed arithmetic would leave
  // undefined.
  std::uint32_t sum = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    sum += static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(Signed(data[i]) + 1);
  }
  return sum;
}

void StoreNumber(unsigned char* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t LoadNumber(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The swap partner of byte i: i + d brought into 0..length-1 by whole lengths.
// |d| is at most (length / 256 + 1) x 128, so the loops turn a few times at most.
std::int64_t SwapTarget(std::int64_t i, std::int64_t d, std::int64_t length) {
  while (i + d >= length) d -= length;
  while (i + d < 0) d += length;
  // Needs length above 0, or the loops would not end. With i = 2, d = -5 and length 4, i + d is
  // -3, one length is added, and the partner is byte 1.
  return i + d;
}

// One round of the position-swapping cipher over data[0..length).
void EncryptRound(unsigned char* data, std::int64_t length, std::int64_t multiplier, std::string_view password) {
  std::size_t next = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    int c = static_cast<signed char>(password[next]);
    if (++next == password.size()) next = 0;
    std::int64_t target = SwapTarget(i, multiplier * c, length);
    if (target < 0) {
      ShowMessage("pointer swap encrypt outside buffer in -ve direction");
      return;
    }
    if (target >= length) {
      ShowMessage(" pointerswapping outside buffer in +ve direction");
      return;
    }
    // Swap first, then add to the byte that has arrived at i; DecryptRound subtracts and then
    // swaps. Later steps may move this byte again, which is why undoing must run from the last
    // position back.
    std::swap(data[i], data[target]);
    data[i] = static_cast<unsigned char>(data[i] + c);
  }
}

// Undoes EncryptRound: from the last byte back, each meeting the same password byte.
void DecryptRound(unsigned char* data, std::int64_t length, std::int64_t multiplier, std::string_view password) {
  // With no data the index below would start from -1 and point outside the password.
  if (length == 0) return;
  // The password index EncryptRound had at the last byte: for 10 bytes and a 4-character password,
  // 9 % 4 = 1.
  std::size_t next = static_cast<std::size_t>((length - 1) % static_cast<std::int64_t>(password.size()));
  for (std::int64_t i = length - 1; i >= 0; --i) {
    int c = static_cast<signed char>(password[next]);
    next = next == 0 ? password.size() - 1 : next - 1;
    data[i] = static_cast<unsigned char>(data[i] - c);
    std::int64_t target = SwapTarget(i, multiplier * c, length);
    if (target < 0) {
      ShowMessage("pointer is swapping encry out of buffer in -ve direction");
      return;
    }
    if (target >= length) {
      ShowMessage(" pointerswapping outside buffer in +ve direction");
      return;
    }
    std::swap(data[i], data[target]);
  }
}

}  // namespace

std::atomic<int> Scrambler::liveCount_{0};

// Each array has one byte beyond kBufferSize, so that Text can put its closing zero after a
// completely full buffer.
Scrambler::Scrambler()
    : buffer_(new unsigned char[kBufferSize + 1]),
      work_(new unsigned char[kBufferSize + 1]) {
  timeSeed = LocalTimeSeed;
  ++liveCount_;
}

Scrambler::~Scrambler() { --liveCount_; }

bool Scrambler::AppendText(std::string_view text, std::int64_t n) {
  std::int64_t count = n < 0 ? static_cast<std::int64_t>(text.size()) : n;
  // Compares with the room left rather than adding to length_, so a huge n cannot overflow the
  // sum.
  if (count > kBufferSize - length_) return false;
  std::int64_t copied = std::min<std::int64_t>(count, static_cast<std::int64_t>(text.size()));
  // An empty view may hold no pointer at all (the marker of a file without one).
  if (copied > 0) std::memcpy(buffer_.get() + length_, text.data(), static_cast<std::size_t>(copied));
  // With text "abc" and n = 5, three bytes are copied and two zeros follow, which gives
  // fixed-width fields.
  std::memset(buffer_.get() + length_ + copied, 0, static_cast<std::size_t>(count - copied));
  length_ += count;
  return true;
}

bool Scrambler::AppendNumber(std::int32_t value) {
  if (kBufferSize - length_ < 4) return false;
  StoreNumber(buffer_.get() + length_, static_cast<std::uint32_t>(value));
  length_ += 4;
  return true;
}

void Scrambler::Truncate(std::int64_t length) {
  if (length >= 0 && length < length_) length_ = length;
}

std::string_view Scrambler::Text() {
  buffer_[length_] = 0;
  return {reinterpret_cast<const char*>(buffer_.get()), static_cast<std::size_t>(length_)};
}

bool Scrambler::LoadFile(const std::string& path) {
  Clear();
  std::string accepted = AcceptedPath(path);
  if (accepted.empty()) return false;
  std::optional<std::uint64_t> size = TheFiles().Size(accepted);
  if (!size) return false;
  if (*size > static_cast<std::uint64_t>(kMaxFileSize)) {
    char number[32];
    std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(*size));
    ShowMessage("File (" + accepted + ") to large (" + number + ")");
    return false;
  }
  // The limit is passed again because the file can grow after its size was taken, and the copy
  // below relies on the data fitting the buffer.
  std::optional<std::string> data = TheFiles().ReadAll(accepted, static_cast<std::uint64_t>(kMaxFileSize));
  if (!data) return false;
  std::memcpy(buffer_.get(), data->data(), data->size());
  length_ = static_cast<std::int64_t>(data->size());
  return true;
}

int Scrambler::SaveFile(const std::string& path) {
  std::string accepted = AcceptedPath(path);
  if (accepted.empty()) return kPathRefused;
  return TheFiles().WriteAtomic(accepted, Text()) ? kWritten : kWriteFailed;
}

int Scrambler::WriteFile(const std::string& path, int mode, std::int64_t offset) {
  std::string accepted = AcceptedPath(path);
  if (accepted.empty()) return kPathRefused;
  // The sharing modes of the original file opens have no meaning here: every
  // mode opens or creates the file without truncating it. Files that must be
  // held exclusively are locked by their owners.
  bool written;
  // Append mode ignores the offset altogether; in the other modes a negative offset other than
  // kAtEnd counts as a failed write.
  if (mode == kModeAppend || offset == kAtEnd) {
    written = TheFiles().Append(accepted, Text());
  } else if (offset < 0) {
    written = false;
  } else {
    written = TheFiles().WriteAt(accepted, static_cast<std::uint64_t>(offset), Text());
  }
  return written ? kWritten : kWriteFailed;
}

std::string Scrambler::PaddedPassword(std::string_view password) {
  std::string padded(password);
  if (padded.size() < kPaddedPasswordLength) {
    // A 10-character password gets the first 43 characters of the pad. Encode and Decode must both
    // go through here, since the stages use every character of the lengthened password.
    padded.append(Keys().Pad().substr(0, kPaddedPasswordLength - padded.size()));
  }
  return padded;
}

bool Scrambler::Encode(std::string_view password) {
  if (password.empty()) return true;
  std::string padded = PaddedPassword(password);
  // Every stage runs and shows its own message when it fails; one failure is
  // enough for the result to be abandoned, as it could never be decoded.
  bool encoded = Bloat(padded);
  // The call stands before "&& encoded" so that it runs even after a failure; the other way round
  // it would be skipped.
  encoded = Pack() && encoded;
  // Compared with 1 because the failure result -1 would also count as true.
  encoded = Encrypt(padded) == 1 && encoded;
  encoded = BlockScramble(padded) && encoded;
  return encoded && length_ <= kMaxFileSize;
}

bool Scrambler::Decode(std::string_view password) {
  if (password.empty()) return true;
  if (length_ <= 3) return false;
  std::string padded = PaddedPassword(password);
  // Stops at the first failing stage, as each needs the intact output of the one before. The
  // buffer may then hold half-decoded data.
  return BlockUnscramble(padded) && Decrypt(padded) == 1 && Unpack() && Unbloat(padded);
}

bool Scrambler::Bloat(std::string_view password) {
  if (length_ <= 3) return true;
  if (password.empty()) return false;
  const unsigned char* in = buffer_.get();
  unsigned char* out = work_.get();
  // A seed of 3599 with 1000 bytes starts at byte 599. A replaced timeSeed may return a negative
  // number, hence the correction below. The start is not stored, because Unbloat drops the
  // inserted bytes without looking at their values.
  std::int64_t source = timeSeed() % length_;
  if (source < 0) source += length_;
  std::size_t next = 0;
  int target = Signed(password[0]) % kInsertionModulus;
  std::int64_t written = 0;
  out[written++] = in[0];
  for (std::int64_t i = 1; i < length_; ++i) {
    // Only pairs of original bytes are tested, never an inserted one. With password byte 'a' (97,
    // target 1), the pair 'a', 'h' sums to 201, and 201 % 8 = 1, so a byte goes in after 'h'. The
    // password moves on only at an insertion.
    bool insert = (Signed(in[i - 1]) + Signed(in[i])) % kInsertionModulus == target;
    if (written + 1 + insert > kMaxBloated) {
      ShowMessage("unable to bloat this size buffer- error");
      return false;
    }
    out[written++] = in[i];
    if (insert) {
      out[written++] = in[source];
      if (++source == length_) source = 0;
      if (++next == password.size()) next = 0;
      target = Signed(password[next]) % kInsertionModulus;
    }
  }
  length_ = written;
  SwapBuffers();
  return true;
}

bool Scrambler::Unbloat(std::string_view password) {
  // Matches Bloat, which leaves 3 bytes or fewer alone and never makes longer data that short, so
  // the length tells which case applies.
  if (length_ <= 3) return true;
  if (password.empty()) return false;
  const unsigned char* in = buffer_.get();
  unsigned char* out = work_.get();
  std::size_t next = 0;
  int target = Signed(password[0]) % kInsertionModulus;
  std::int64_t written = 0;
  out[written++] = in[0];
  std::int64_t i = 1;
  while (i < length_) {
    unsigned char byte = in[i++];
    out[written++] = byte;
    // Tests the restored output rather than the input, where the previous byte may be an inserted
    // one; this repeats the pairs that Bloat saw.
    if ((Signed(out[written - 2]) + Signed(byte)) % kInsertionModulus == target) {
      // The byte that bloat inserted here; data that ends without it is damaged.
      if (i == length_) return false;
      ++i;
      if (++next == password.size()) next = 0;
      target = Signed(password[next]) % kInsertionModulus;
    }
  }
  length_ = written;
  SwapBuffers();
  return true;
}

bool Scrambler::Pack() {
  std::minstd_rand& generator = generator_;
  Packer::Random fromTime;
  if (!random) {
    // Seeded anew for each packing, so the same data and time seed give the same padding. Unpack
    // skips the padding by its count and needs no seed.
    generator.seed(static_cast<std::minstd_rand::result_type>(timeSeed()));
    fromTime = [&generator] { return static_cast<std::uint32_t>(generator()); };
  }
  std::int64_t packed = Packer::Pack(buffer_.get(), static_cast<std::size_t>(length_), work_.get(),
                                     static_cast<std::size_t>(kBufferSize), random ? random : fromTime);
  // Returning before the swap keeps the data and its length as they were, so that Encode can still
  // run the later stages on them.
  if (packed < 0) return false;
  length_ = packed;
  SwapBuffers();
  return true;
}

bool Scrambler::Unpack() {
  std::int64_t unpacked = Packer::Unpack(buffer_.get(), static_cast<std::size_t>(length_), work_.get(),
                                         static_cast<std::size_t>(kBufferSize));
  if (unpacked < 0) return false;
  length_ = unpacked;
  SwapBuffers();
  return true;
}

int Scrambler::Encrypt(std::string_view password) {
  if (password.size() < 3) {
    ShowMessage("Password too short - error in code");
    return 0;
  }
  if (length_ == 0) return 0;
  if (length_ < 0 || length_ > kMaxCipherLength) {
    ShowMessage(" the size passed to the encryptor <1 or >SBUFFER");
    return -1;
  }
  // Fixed before the first round and used for both, although the second covers 4 more bytes. For
  // 1000 bytes it is 1000 / 256 + 1 = 4, and the data grows to 1004 and then 1008.
  std::int64_t multiplier = length_ / 256 + 1;
  for (int round = 0; round < 2; ++round) {
    // Taken before the bytes are changed, so Decrypt can compare it with what it has restored. The
    // second round's sum also covers the first checksum.
    std::uint32_t checksum = Checksum(buffer_.get(), length_);
    EncryptRound(buffer_.get(), length_, multiplier, password);
    StoreNumber(buffer_.get() + length_, checksum);
    length_ += 4;
  }
  return 1;
}

int Scrambler::Decrypt(std::string_view password) {
  if (password.size() < 3) {
    ShowMessage("Password too short - error in code");
    return 0;
  }
  if (length_ < 4 || length_ > kMaxCipherLength) {
    ShowMessage(" the size passed decrypt >SBUFFER or <10000");
    return -1;
  }
  // Takes off both checksums to find the length Encrypt started from: 1008 - 8 = 1000 gives 4
  // again. For 4 to 7 bytes the division yields 0 and the multiplier 1, and the length test in the
  // second round rejects the data.
  std::int64_t multiplier = (length_ - 8) / 256 + 1;
  for (int round = 0; round < 2; ++round) {
    if (length_ < 4) return -1;
    std::int64_t length = length_ - 4;
    std::uint32_t stored = LoadNumber(buffer_.get() + length);
    DecryptRound(buffer_.get(), length, multiplier, password);
    // A mismatch means a wrong password or damaged data; the buffer has already been altered by
    // then and cannot be decrypted again.
    if (Checksum(buffer_.get(), length) != stored) return -1;
    length_ = length;
  }
  return 1;
}

bool Scrambler::BuildCipher(std::string_view key) {
  if (key.size() > BlockCipher::kMaxKeyLength) {
    ShowMessage("Password too long error 650");
    return false;
  }
  // The cipher is keyed afresh for every call, so nothing carries over from an earlier password.
  return cipher_.SetKey(key, Keys().TableSource());
}

bool Scrambler::BlockScramble(std::string_view key) {
  if (!BuildCipher(key)) return false;
  if (length_ % 8 != 0) {
    ShowMessage("error Scrambling");
    return false;
  }
  cipher_.EncipherBlocks(buffer_.get(), static_cast<std::size_t>(length_));
  return true;
}

bool Scrambler::BlockUnscramble(std::string_view key) {
  if (!BuildCipher(key)) return false;
  // Fails without a message, unlike BlockScramble: a wrong length here comes from the data being
  // read, not from an earlier stage.
  if (length_ % 8 != 0 || length_ > kMaxCipherLength) return false;
  cipher_.DecipherBlocks(buffer_.get(), static_cast<std::size_t>(length_));
  return true;
}

}  // namespace lantern
