/*
 * Checks the key file the program ships with, the parser that reads it, and the block cipher set
 * up from its digit table. Most tests start from the shipped text, change one line and watch how
 * Parse or UseKeyMaterialFile answers. Keys() is shared by the whole process, so a test that loads
 * another file has to load the shipped one again. Key values must not show up in error texts.
 */
#include "crypto/key_material.h"

#include <fstream>

#include "crypto/block_cipher.h"
#include "test_support.h"

namespace lantern {
namespace {

// Binary mode keeps the line ends as they are, which the exact search for the settings line needs.
std::string ShippedText() {
  std::ifstream in(DefaultKeyMaterialPath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The loop variable is unsigned, so byte >> 4 stays between 0 and 15; a negative char would index
// before the digits. 'B' gives "42".
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (unsigned char byte : bytes) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// Kinds below kInstallationKeyKind have a marker that leads back to the same kind. The
// installation key has none and is the answer for any marker that is not recognised.
TEST(KeyMaterialTest, ShippedMaterialHoldsEveryKey) {
  const KeyMaterial& keys = Keys();
  EXPECT_EQ(keys.Pad().size(), kPadLength);
  EXPECT_EQ(keys.Pad().substr(kPadLength - 4), " \n \t");
  EXPECT_EQ(keys.TableSource().size(), kTableSourceLength);
  for (int kind = 0; kind < kInstallationKeyKind; ++kind) {
    EXPECT_FALSE(keys.ChapterKey(kind).empty());
    EXPECT_EQ(keys.ChapterKeyMarker(kind).size(), kKeyMarkerLength);
    EXPECT_EQ(keys.KindFromMarker(keys.ChapterKeyMarker(kind)), kind);
  }
  EXPECT_FALSE(keys.ChapterKey(kInstallationKeyKind).empty());
  EXPECT_TRUE(keys.ChapterKeyMarker(kInstallationKeyKind).empty());
  EXPECT_EQ(keys.KindFromMarker("no such marker!"), kInstallationKeyKind);
  EXPECT_EQ(keys.Value("user-list").size(), 24u);
  EXPECT_EQ(keys.Value("emergency").size(), 47u);
  EXPECT_EQ(keys.Value("practice-check").size(), 221u);
  for (const auto& name : KeyNames()) EXPECT_FALSE(keys.Value(name).empty()) << name;
}

TEST(KeyMaterialTest, RefusesMaterialOfTheWrongFormWithoutShowingValues) {
  // The settings line is rebuilt from the loaded value and must occur word for word in the file,
  // because every changed text is made by replacing it.
  std::string shipped = ShippedText();
  std::string settingsLine = "settings " + Hex(Keys().Value("settings")) + "\n";
  ASSERT_NE(shipped.find(settingsLine), std::string::npos);
  auto replaced = [&](const std::string& line) {
    std::string text = shipped;
    return text.replace(text.find(settingsLine), settingsLine.size(), line);
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {replaced(""), "entry 'settings' is missing"},
      {replaced("settings 4142zz\n"), "'settings' is not of the required form"},
      {replaced("settings 4142\n"), "'settings' is not of the required form"},  // shorter than 3
      {replaced("settings " + std::string(57 * 2, 'a') + "\n"), "'settings' is not of the required form"},
      {replaced("settings\n"), "'settings' is not of the required form"},
      {replaced("colour 414243\n"), "unknown entry 'colour'"},
      // A value that lost its blank, or a name a terminal would act on, is not shown.
      {replaced("settings" + Hex(Keys().Value("settings")) + "\n"), "line 20: unknown entry"},
      {replaced("set\x1b]0;tings 414243\n"), "line 20: unknown entry"},
      {shipped + settingsLine, "entry 'settings' given twice"},
      {shipped + "pad " + std::string(178 * 2, 'a') + "\n", "entry 'pad' given twice"},
  };
  for (const auto& [text, error] : cases) {
    KeyMaterial material;
    std::string reason;
    EXPECT_FALSE(material.Parse(text, reason)) << error;
    EXPECT_NE(reason.find(error), std::string::npos) << reason;
    // The first six hex digits, three bytes of the value, are enough to notice a leak into the
    // message.
    EXPECT_EQ(reason.find(Hex(Keys().Value("settings")).substr(0, 6)), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\x1b'), std::string::npos);
  }
  KeyMaterial material;
  std::string reason;
  EXPECT_TRUE(material.Parse(shipped, reason)) << reason;
}

TEST(KeyMaterialTest, AnotherFileReplacesTheShippedOne) {
  testing::TempFolder folder;
  std::string shipped = ShippedText();
  std::string line = "settings " + Hex(Keys().Value("settings")) + "\n";
  std::string other = shipped;
  other.replace(other.find(line), line.size(), "settings " + Hex("another settings key") + "\n");
  std::string path = folder.File("other.keys");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(path, std::ios::binary) << other;

  std::string error;
  ASSERT_TRUE(UseKeyMaterialFile(path, error)) << error;
  EXPECT_EQ(Keys().Value("settings"), "another settings key");
  EXPECT_FALSE(UseKeyMaterialFile(folder.File("missing.keys"), error));
  // A failed load leaves the keys in use untouched.
  EXPECT_EQ(Keys().Value("settings"), "another settings key");
  // Later tests read the shipped values through Keys(), so they must be back.
  ASSERT_TRUE(UseKeyMaterialFile(DefaultKeyMaterialPath(), error)) << error;
}

// The state is built from 1,042 values of 11 digits each; reading runs over the
// end of the digit string and must go on at its start, never past its end.
TEST(BlockCipherTest, StateReadsTheDigitStringModuloItsLength) {
  std::string digits(Keys().TableSource());
  // Both views below end after the same digits, but different bytes follow in memory. Reading past
  // the end would give two different states and so different results.
  std::string followedBySevens = digits + std::string(20, '7');
  std::string followedByZeros = digits + std::string(20, '0');
  BlockCipher first;
  BlockCipher second;
  ASSERT_TRUE(first.SetKey("a key", std::string_view(followedBySevens).substr(0, digits.size())));
  ASSERT_TRUE(second.SetKey("a key", std::string_view(followedByZeros).substr(0, digits.size())));
  std::uint32_t left1 = 1, right1 = 2, left2 = 1, right2 = 2;
  first.Encipher(left1, right1);
  second.Encipher(left2, right2);
  EXPECT_EQ(left1, left2);
  EXPECT_EQ(right1, right2);
  // Deciphering with the same state must bring back 1 and 2.
  first.Decipher(left1, right1);
  EXPECT_EQ(left1, 1u);
  EXPECT_EQ(right1, 2u);

  // A key of 57 bytes and an empty key are both refused.
  EXPECT_FALSE(first.SetKey(std::string(57, 'k'), digits));
  EXPECT_FALSE(first.SetKey("", digits));
}

}  // namespace
}  // namespace lantern
