#include "shell/user_list.h"

#include "document/tagged_text.h"

namespace lantern {

UserList ReadUserListText(std::string_view text) {
  constexpr std::string_view kOpening = "<UserName>";
  constexpr std::string_view kClosing = "</UserName>";
  UserList list;
  std::size_t position = 0;
  while (position < text.size()) {
    FieldSpan name = FindField(text, "UserName", position);
    if (!name.found || name.value.empty()) break;
    // The user's record ends where the next user's begins.
    const std::size_t recordStart = name.closingTag + kClosing.size();
    const std::size_t next = text.find(kOpening, recordStart);
    UserRecord user;
    user.UserName = std::string(name.value);
    if (next != recordStart) {
      const std::size_t recordEnd = next == std::string_view::npos ? kNoPosition : next - 1;
      // The fields stand back to back in the order they are written, each
      // taken only where the one before it ends: a value may hold the text of
      // another field's tags (a password "a</WorkingDirectory>", a damaged
      // file), which must neither hide that field nor pass for it.
      std::size_t from = recordStart;
      auto field = [&](std::string_view tag) -> std::string {
        FieldSpan span = FindField(text, tag, from, recordEnd);
        if (!span.found || span.valueStart != from + tag.size() + 2) return "";
        from = span.closingTag + tag.size() + 3;  // past "</tag>"
        return std::string(span.value);
      };
      user.Password = field("Password");
      user.WorkingDirectory = field("WorkingDirectory");
      user.StudyProgressSupraDirectory = field("StudyProgressSupraDirectory");
    }
    list.users.push_back(std::move(user));
    if (next == std::string_view::npos) break;
    position = next;
  }
  return list;
}

std::string UserListText(const UserList& list) {
  std::string out;
  for (const UserRecord& user : list.users) {
    // A record without its name could not be told apart from the one before it.
    if (user.UserName.empty()) continue;
    WriteField(out, "UserName", user.UserName);
    WriteField(out, "Password", user.Password);
    WriteField(out, "WorkingDirectory", user.WorkingDirectory);
    WriteField(out, "StudyProgressSupraDirectory", user.StudyProgressSupraDirectory);
  }
  return out;
}

std::string UserListPath(const std::string& userListDir) {
  std::string path = userListDir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "mul.ini";
}

}  // namespace lantern
