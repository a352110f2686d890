// Fuzzes the readers of the settings file and the user list with arbitrary
// bytes. The first byte chooses: the rest is a whole scrambled file, decoded
// under the file's key and read as the program reads it (settings or user
// list), or a plain text read directly (a decode stops at the checksum, so
// the readers would otherwise see only well-formed texts). A user list read
// from any text must write out and read back as the same list.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "shell/settings.h"
#include "shell/user_list.h"

namespace {

lantern::Scrambler& TheScrambler() {
  static auto scrambler = std::make_unique<lantern::Scrambler>();
  return *scrambler;
}

void ReadUsers(std::string_view text) {
  lantern::UserList list = lantern::ReadUserListText(text);
  lantern::UserList again = lantern::ReadUserListText(lantern::UserListText(list));
  if (again.users != list.users) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace lantern;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool settingsFile = data[0] % 2 == 0;
  if (data[0] % 4 < 2) {
    Scrambler& scrambler = TheScrambler();
    scrambler.Clear();
    if (!scrambler.AppendText(bytes) || !scrambler.Decode(Keys().Value(settingsFile ? "settings" : "user-list"))) {
      return 0;
    }
    bytes = scrambler.Text();
  }
  if (settingsFile) {
    ReadSettingsText(bytes, "/home/ann/.local/share/lantern/");
  } else {
    ReadUsers(bytes);
  }
  return 0;
}
