#include "crypto/block_cipher.h"

namespace lantern {
namespace {

std::uint32_t LoadWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void StoreWord(unsigned char* bytes, std::uint32_t word) {
  bytes[0] = static_cast<unsigned char>(word);
  bytes[1] = static_cast<unsigned char>(word >> 8);
  bytes[2] = static_cast<unsigned char>(word >> 16);
  bytes[3] = static_cast<unsigned char>(word >> 24);
}

// Reads the initial values of the state from the digit string: each value is
// the octal number of 11 consecutive digits times 8, kept to 32 bits. Reading
// starts at digit 900; the position goes back to 0 once it passes the length
// less 5, and every digit's position is taken modulo the length, so a read
// that starts near the end goes on at the beginning of the string.
class DigitReader {
 public:
  explicit DigitReader(std::string_view digits) : digits_(digits) {}

  std::uint32_t Next() {
    std::uint64_t value = 0;
    for (int k = 1; k <= 11; ++k) {
      std::uint64_t digit = static_cast<unsigned char>(digits_[(position_ + k - 1) % digits_.size()]) - '0';
      value += (digit & 7) << (3 * (12 - k));
    }
    position_ += 11;
    if (position_ > digits_.size() - 5) position_ = 0;
    return static_cast<std::uint32_t>(value);
  }

 private:
  std::string_view digits_;
  std::size_t position_ = 900;
};

}  // namespace

bool BlockCipher::SetKey(std::string_view key, std::string_view tableSource) {
  if (key.empty() || key.size() > kMaxKeyLength || tableSource.size() < 6) return false;
  if (built_ && key == key_ && tableSource == tableSource_) return true;

  DigitReader reader(tableSource);
  for (auto& subkey : subkeys_) subkey = reader.Next();
  for (auto& table : tables_) {
    for (auto& entry : table) entry = reader.Next();
  }

  // The key is mixed into the subkeys byte by byte in their memory order,
  // each subkey counted little-endian.
  std::size_t keyPosition = 0;
  for (auto& subkey : subkeys_) {
    unsigned char bytes[4];
    StoreWord(bytes, subkey);
    for (auto& byte : bytes) {
      byte ^= static_cast<unsigned char>(key[keyPosition]);
      keyPosition = (keyPosition + 1) % key.size();
    }
    subkey = LoadWord(bytes);
  }

  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (std::size_t i = 0; i < subkeys_.size(); i += 2) {
    Encipher(left, right);
    subkeys_[i] = left;
    subkeys_[i + 1] = right;
  }
  for (auto& table : tables_) {
    for (std::size_t i = 0; i < table.size(); i += 2) {
      Encipher(left, right);
      table[i] = left;
      table[i + 1] = right;
    }
  }

  key_.assign(key);
  tableSource_.assign(tableSource);
  built_ = true;
  return true;
}

void BlockCipher::Encipher(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= subkeys_[i];
    r ^= F(l);
    r ^= subkeys_[i + 1];
    l ^= F(r);
  }
  // Sixteen rounds, each ending in a swap of the halves; after the last one
  // the swap is undone, which leaves the halves crossed over as here.
  left = r ^ subkeys_[17];
  right = l ^ subkeys_[16];
}

void BlockCipher::Decipher(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= subkeys_[i];
    r ^= F(l);
    r ^= subkeys_[i - 1];
    l ^= F(r);
  }
  left = r ^ subkeys_[0];
  right = l ^ subkeys_[1];
}

// Blocks are independent, so four are taken through the rounds side by side:
// the table look-ups of one block then overlap with those of the others.
template <bool kEncipher>
void BlockCipher::CipherBlocks(unsigned char* data, std::size_t length) const {
  constexpr std::size_t kLanes = 4;
  std::size_t i = 0;
  for (; i + 8 * kLanes <= length; i += 8 * kLanes) {
    std::uint32_t l[kLanes];
    std::uint32_t r[kLanes];
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      l[lane] = LoadWord(data + i + 8 * lane);
      r[lane] = LoadWord(data + i + 8 * lane + 4);
    }
    for (int round = 0; round < 16; round += 2) {
      std::uint32_t first = kEncipher ? subkeys_[round] : subkeys_[17 - round];
      std::uint32_t second = kEncipher ? subkeys_[round + 1] : subkeys_[16 - round];
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        l[lane] ^= first;
        r[lane] ^= F(l[lane]) ^ second;
      }
      for (std::size_t lane = 0; lane < kLanes; ++lane) l[lane] ^= F(r[lane]);
    }
    std::uint32_t last = kEncipher ? subkeys_[17] : subkeys_[0];
    std::uint32_t beforeLast = kEncipher ? subkeys_[16] : subkeys_[1];
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      StoreWord(data + i + 8 * lane, r[lane] ^ last);
      StoreWord(data + i + 8 * lane + 4, l[lane] ^ beforeLast);
    }
  }
  for (; i + 8 <= length; i += 8) {
    std::uint32_t left = LoadWord(data + i);
    std::uint32_t right = LoadWord(data + i + 4);
    if (kEncipher) {
      Encipher(left, right);
    } else {
      Decipher(left, right);
    }
    StoreWord(data + i, left);
    StoreWord(data + i + 4, right);
  }
}

void BlockCipher::EncipherBlocks(unsigned char* data, std::size_t length) const {
  CipherBlocks<true>(data, length);
}

void BlockCipher::DecipherBlocks(unsigned char* data, std::size_t length) const {
  CipherBlocks<false>(data, length);
}

}  // namespace lantern
