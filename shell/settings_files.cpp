// Reading and writing the scrambled settings and user-list files.
//
// Each file is read whole into a Scrambler and decoded, or encoded and written
// whole; the Scrambler replaces a file atomically, so a failed save leaves the
// old file as it was. Every write holds the file's FileLock, and a change
// (ChangeSettings, ChangeUsers) holds it from its read to its write, so two
// copies of the program, or the program and lantern-tool, never lose each
// other's changes. The files hold the users' passwords and working folders:
// they are made readable by their owner only.
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "platform/file_lock.h"
#include "platform/ui.h"
#include "shell/settings.h"
#include "shell/user_list.h"

namespace lantern {
namespace {

enum class Read { Ok, Missing, Unreadable };

Read ReadScrambledFile(const std::string& path, std::string_view key, std::string& text) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return Read::Missing;
  auto scrambler = std::make_unique<Scrambler>();
  if (!scrambler->LoadFile(path) || !scrambler->Decode(key)) return Read::Unreadable;
  text.assign(scrambler->Text());
  return Read::Ok;
}

bool WriteScrambledFile(const std::string& path, std::string_view key, std::string_view text) {
  auto scrambler = std::make_unique<Scrambler>();
  if (!scrambler->AppendText(text) || !scrambler->Encode(key) || scrambler->SaveFile(path) != Scrambler::kWritten) {
    return false;
  }
  // A file that was there keeps its mode through the save: take others' access away.
  ::chmod(path.c_str(), 0600);
  return true;
}

bool WriteSettings(const Settings& settings, const std::string& programFolder) {
  return WriteScrambledFile(SettingsPath(programFolder), Keys().Value("settings"), SettingsText(settings));
}

bool WriteUsers(const UserList& list, const std::string& userListDir) {
  if (WriteScrambledFile(UserListPath(userListDir), Keys().Value("user-list"), UserListText(list))) return true;
  ShowMessage("Unable to save User List", "Problem", Buttons::Ok, Icon::Information);
  return false;
}

}  // namespace

bool LoadSettings(Settings& settings, const std::string& programFolder) {
  std::string text;
  if (ReadScrambledFile(SettingsPath(programFolder), Keys().Value("settings"), text) != Read::Ok) return false;
  settings = ReadSettingsText(text, programFolder);
  return true;
}

bool SaveSettings(const Settings& settings, const std::string& programFolder, const UserList* users) {
  bool saved = false;
  {
    FileLock lock(SettingsPath(programFolder));
    saved = lock.Held() && WriteSettings(settings, programFolder);
  }
  if (users && !SaveUsers(*users, settings.UserListDir)) saved = false;
  return saved;
}

bool ChangeSettings(const std::string& programFolder, const std::function<void(Settings&)>& change,
                    Settings* written) {
  const std::string path = SettingsPath(programFolder);
  FileLock lock(path);
  if (!lock.Held()) return false;
  std::string text;
  if (ReadScrambledFile(path, Keys().Value("settings"), text) == Read::Unreadable) return false;
  Settings settings = ReadSettingsText(text, programFolder);
  change(settings);
  if (!WriteSettings(settings, programFolder)) return false;
  if (written) *written = std::move(settings);
  return true;
}

bool LoadUsers(UserList& list, const std::string& userListDir) {
  std::string text;
  if (ReadScrambledFile(UserListPath(userListDir), Keys().Value("user-list"), text) != Read::Ok) return false;
  list = ReadUserListText(text);
  return true;
}

bool SaveUsers(const UserList& list, const std::string& userListDir) {
  FileLock lock(UserListPath(userListDir));
  if (lock.Held()) return WriteUsers(list, userListDir);
  ShowMessage("Unable to save User List", "Problem", Buttons::Ok, Icon::Information);
  return false;
}

UsersChange ChangeUsers(const std::string& userListDir, const std::function<void(UserList&)>& change,
                        UserList* written) {
  const std::string path = UserListPath(userListDir);
  FileLock lock(path);
  if (!lock.Held()) return UsersChange::Failed;
  std::string text;
  const Read read = ReadScrambledFile(path, Keys().Value("user-list"), text);
  if (read == Read::Unreadable) return UsersChange::Unreadable;
  UserList list = ReadUserListText(text);
  const std::string before = read == Read::Ok ? UserListText(list) : std::string();
  change(list);
  // An unchanged list is not written again.
  if (read == Read::Missing || UserListText(list) != before) {
    if (!WriteUsers(list, userListDir)) return UsersChange::Failed;
  }
  if (written) *written = std::move(list);
  return UsersChange::Done;
}

}  // namespace lantern
