// Reading and writing the scrambled settings and user-list files.
//
// Each file is read whole into a Scrambler and decoded, or encoded and written
// whole; the Scrambler replaces a file atomically, so a failed save leaves the
// old file as it was.
#include <memory>

#include "document/key_material.h"
#include "document/scrambler.h"
#include "platform/ui.h"
#include "shell/settings.h"
#include "shell/user_list.h"

namespace lantern {
namespace {

bool ReadScrambledFile(const std::string& path, std::string_view key, std::string& text) {
  auto scrambler = std::make_unique<Scrambler>();
  if (!scrambler->LoadFile(path) || !scrambler->Decode(key)) return false;
  text.assign(scrambler->Text());
  return true;
}

bool WriteScrambledFile(const std::string& path, std::string_view key, std::string_view text) {
  auto scrambler = std::make_unique<Scrambler>();
  return scrambler->AppendText(text) && scrambler->Encode(key) && scrambler->SaveFile(path) == Scrambler::kWritten;
}

}  // namespace

bool LoadSettings(Settings& settings, const std::string& programFolder) {
  std::string text;
  if (!ReadScrambledFile(SettingsPath(programFolder), Keys().Value("settings"), text)) return false;
  settings = ReadSettingsText(text, programFolder);
  return true;
}

bool SaveSettings(const Settings& settings, const std::string& programFolder, const UserList* users) {
  bool saved = WriteScrambledFile(SettingsPath(programFolder), Keys().Value("settings"), SettingsText(settings));
  if (users && !SaveUsers(*users, settings.UserListDir)) saved = false;
  return saved;
}

bool LoadUsers(UserList& list, const std::string& userListDir) {
  std::string text;
  if (!ReadScrambledFile(UserListPath(userListDir), Keys().Value("user-list"), text)) return false;
  list = ReadUserListText(text);
  return true;
}

bool SaveUsers(const UserList& list, const std::string& userListDir) {
  if (WriteScrambledFile(UserListPath(userListDir), Keys().Value("user-list"), UserListText(list))) return true;
  ShowMessage("Unable to save User List", "Problem", Buttons::Ok, Icon::Information);
  return false;
}

}  // namespace lantern
