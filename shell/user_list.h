// The user list: every user of this installation, kept in "mul.ini" in the
// folder that the setting `UserListDir` names.
//
// The file is tagged text, four fields per user in the order UserName,
// Password, WorkingDirectory, StudyProgressSupraDirectory, scrambled as a
// whole under the user-list key. Empty fields are not written, so a user's
// record runs from its "<UserName>" to the next one and each field is looked
// for only inside it, right where the field before it ends: a user without a
// working folder must not take the next user's, and a list read from any text
// is written and read back as the same list.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

struct UserRecord {
  std::string UserName;
  std::string Password;
  std::string WorkingDirectory;
  std::string StudyProgressSupraDirectory;  // holds the user's progress folder; ends with "/"

  bool operator==(const UserRecord&) const = default;
};

struct UserList {
  std::vector<UserRecord> users;  // in file order; the first is the default user
};

// The users of a plain (unscrambled) text, up to the first missing or empty UserName.
UserList ReadUserListText(std::string_view text);
// The plain text of the list.
std::string UserListText(const UserList& list);

// "mul.ini" in the user-list folder.
std::string UserListPath(const std::string& userListDir);
// Reads and unscrambles "mul.ini" into the list (replacing it); false, and
// the list left as it was, when the file cannot be read or unscrambled.
bool LoadUsers(UserList& list, const std::string& userListDir);
// Writes "mul.ini" whole (0600) under its lock; a failure shows "Unable to
// save User List".
bool SaveUsers(const UserList& list, const std::string& userListDir);

enum class UsersChange { Done, Unreadable, Failed };
// Reads "mul.ini" and writes it back changed by `change`, holding its lock from
// the read to the write. A missing file starts as an empty list; a list that
// the change left as it was is not written again. Unreadable: the file is
// there but cannot be unscrambled, and it is left as it is. `written`
// receives the list as it now stands.
UsersChange ChangeUsers(const std::string& userListDir, const std::function<void(UserList&)>& change,
                        UserList* written = nullptr);

}  // namespace lantern
