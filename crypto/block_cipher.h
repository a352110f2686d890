// BlockCipher: the last stage of the scrambler, a 64-bit block cipher of the
// Feistel kind with 16 rounds, 18 subkeys and four substitution tables.
//
// The state is built from a key and the system's digit string (the table
// source of the key material); building it takes 521 block encipherments, so
// it is kept until a different key is asked for. Each 8-byte block of the data
// is two 32-bit little-endian words, L first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lantern {

class BlockCipher {
 public:
  static constexpr std::size_t kMaxKeyLength = 56;

  // Builds the state for `key` from the digit string `tableSource` (octal
  // digits), unless it is already built for that key. The key must be 1 to
  // kMaxKeyLength bytes and the digit string not empty; false otherwise.
  bool SetKey(std::string_view key, std::string_view tableSource);

  // Enciphers or deciphers `length` bytes in place; length must be a multiple of 8.
  void EncipherBlocks(unsigned char* data, std::size_t length) const;
  void DecipherBlocks(unsigned char* data, std::size_t length) const;

  void Encipher(std::uint32_t& left, std::uint32_t& right) const;
  void Decipher(std::uint32_t& left, std::uint32_t& right) const;

 private:
  std::uint32_t F(std::uint32_t x) const {
    std::uint32_t sum = tables_[0][x >> 24] + tables_[1][(x >> 16) & 0xFF];
    return (((sum ^ tables_[2][(x >> 8) & 0xFF]) + tables_[3][x & 0xFF]) & 0xFFFF);
  }

  template <bool kEncipher>
  void CipherBlocks(unsigned char* data, std::size_t length) const;

  std::array<std::uint32_t, 18> subkeys_{};
  std::array<std::array<std::uint32_t, 256>, 4> tables_{};
  std::string key_;
  std::string tableSource_;
  bool built_ = false;
};

}  // namespace lantern
