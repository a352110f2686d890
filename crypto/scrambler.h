// Scrambler: the buffer through which every protected file passes, with file
// input and output and the four-stage encoder.
//
// A Scrambler owns two buffers of kBufferSize bytes, allocated once and reused:
// the data ("SBUFFER" in the messages) and a work buffer that each stage
// writes into. `Encode(password)` turns the data into an unreadable, packed
// byte string in four stages: a keyed byte insertion ("bloat"), the run-length
// Packer, a keyed position-swapping cipher with two checksums, and a 16-round
// block cipher; `Decode` undoes them and fails on a wrong password. Every
// stage gets the same password, lengthened with the system's pad string when
// it is shorter than 53 characters. Failures are shown through the Ui with the
// system's texts; the buffer is then abandoned and the caller writes nothing.
//
// The keys (pad string, digit string) come from the program's key material
// (crypto/key_material.h). The time-seeded choices (where bloat starts
// taking its inserted bytes, the packer's random padding) come from the two
// sources below, which tests replace to make an encoding repeatable.
//
// One Scrambler serves all chapter input and output; other users make their
// own. Not thread-safe: one object, one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "crypto/block_cipher.h"
#include "crypto/packer.h"

namespace lantern {

class Scrambler {
 public:
  static constexpr std::int64_t kBufferSize = 2200000;
  // The largest file LoadFile reads; Encode refuses a result larger than this,
  // so that everything it makes can be read back.
  static constexpr std::int64_t kMaxFileSize = 1980000;
  // The largest data the encrypt and decrypt stages and Decode take.
  static constexpr std::int64_t kMaxCipherLength = 2190000;
  // Bloat fails when its output would pass this.
  static constexpr std::int64_t kMaxBloated = 2199000;
  // Passwords shorter than this are lengthened with the pad string.
  static constexpr std::size_t kPaddedPasswordLength = 53;

  // WriteFile modes and offset.
  static constexpr int kModeExclusive = 1;
  static constexpr int kModeShared = 4;
  static constexpr int kModeOpenShared = 5;
  static constexpr int kModeAppend = 6;
  static constexpr std::int64_t kAtEnd = -1;

  // Results of SaveFile and WriteFile.
  static constexpr int kWritten = 0;
  static constexpr int kPathRefused = 1;
  static constexpr int kWriteFailed = 2;

  Scrambler();
  ~Scrambler();
  Scrambler(const Scrambler&) = delete;
  Scrambler& operator=(const Scrambler&) = delete;

  // The number of Scrambler objects alive in the process.
  static int LiveCount() { return liveCount_.load(); }

  void Clear() { length_ = 0; }
  std::int64_t Length() const { return length_; }
  // Appends n bytes of text (n = -1: all of it; a shorter text is followed by
  // zero bytes). False, with nothing appended, when the data would pass kBufferSize.
  bool AppendText(std::string_view text, std::int64_t n = -1);
  // Appends a 32-bit little-endian number; false when it does not fit.
  bool AppendNumber(std::int32_t value);
  // Shortens the data to `length` bytes (a longer length changes nothing).
  void Truncate(std::int64_t length);
  // The data, valid until the next change; a zero byte follows it in memory.
  std::string_view Text();

  // Reads a whole file into the buffer. The path must be absolute. A file of
  // more than kMaxFileSize bytes shows "File (%s) to large (%d)". False, with
  // the buffer empty, on any failure.
  bool LoadFile(const std::string& path);
  // Writes the data as the whole file, atomically: the old file stays as it
  // was unless the new one is complete. kWritten, kPathRefused (not an
  // absolute path) or kWriteFailed.
  int SaveFile(const std::string& path);
  // Writes the data into a file without truncating it, creating it when it
  // does not exist: at the end in mode kModeAppend or with offset kAtEnd,
  // otherwise at `offset`. A failed write leaves the file at its old length
  // (a file that did not exist is removed). Results as SaveFile.
  int WriteFile(const std::string& path, int mode, std::int64_t offset);

  // Encodes the data under the password (an empty password leaves it as it
  // is). Every stage runs, a failing one showing its message. False when any
  // stage failed or the result would be larger than kMaxFileSize; the buffer
  // is then abandoned.
  bool Encode(std::string_view password);
  // Decodes the data; an empty password leaves it as it is and succeeds.
  // False when a stage fails, as for a wrong password or damaged data.
  bool Decode(std::string_view password);

  // The stages one by one, on the buffer, for the users that need one alone
  // (the file-object store's index uses Encrypt and Decrypt) and for tests.
  // Bloat and Unbloat: true on success.
  bool Bloat(std::string_view password);
  bool Unbloat(std::string_view password);
  bool Pack();
  bool Unpack();
  // Encrypt and Decrypt: 1 done, 0 nothing done (empty data, or for Encrypt a
  // password shorter than 3 characters), -1 failed.
  int Encrypt(std::string_view password);
  int Decrypt(std::string_view password);
  bool BlockScramble(std::string_view key);
  bool BlockUnscramble(std::string_view key);

  // The password as every stage gets it: lengthened with the pad string when
  // shorter than kPaddedPasswordLength.
  static std::string PaddedPassword(std::string_view password);

  // Where the time-seeded choices come from. timeSeed gives seconds + 60 x
  // minutes of the local time (from TheClock by default); random gives the
  // packer's padding bytes (by default a generator seeded with timeSeed at the
  // start of each packing).
  std::function<int()> timeSeed;
  std::function<std::uint32_t()> random;

 private:
  void SwapBuffers() { buffer_.swap(work_); }
  bool BuildCipher(std::string_view key);

  std::unique_ptr<unsigned char[]> buffer_;
  std::unique_ptr<unsigned char[]> work_;
  std::int64_t length_ = 0;
  BlockCipher cipher_;
  std::minstd_rand generator_;

  static std::atomic<int> liveCount_;
};

}  // namespace lantern
