// The user list: every user of this installation, kept in "mul.ini" in the
// folder that the setting `UserListDir` names.
//
// The file is tagged text, four fields per user in the order UserName,
// Password, WorkingDirectory, StudyProgressSupraDirectory, scrambled as a
// whole under the user-list key. Empty fields are not written, so a user's
// record runs from its "<UserName>" to the next one and each field is looked
// for only inside it: a user without a working folder must not take the next
// user's.
#pragma once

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
// Writes "mul.ini" whole; a failure shows "Unable to save User List".
bool SaveUsers(const UserList& list, const std::string& userListDir);

}  // namespace lantern
