/*
 * Writes user lists as one run of tagged text and reads them back, to show that every user gets
 * its own fields again. Empty fields leave no tag in the text and nothing encloses a whole user,
 * so the next UserName tag is what separates one user from the following one. A name is therefore
 * required: reading ends at the first user without one, and writing leaves such a user out.
 */
#include "shell/user_list.h"

#include "test_support.h"

namespace lantern {
namespace {

TEST(UserListTextTest, AUserWithoutAWorkingFolderKeepsItsOwnFieldsAndTheNextUser) {
  UserList list;
  list.users.push_back({"_Anonymous_User", "", "", "/home/ann/lantern/users/"});
  // This user has nothing but a name, so the reader must not hand it the password or folders of
  // the user behind it.
  list.users.push_back({"bob", "", "", ""});
  list.users.push_back({"cy", "pw", "/home/cy/chapters/", "/home/cy/progress/"});
  const std::string text = UserListText(list);
  EXPECT_EQ(text,
            "<UserName>_Anonymous_User</UserName>"
            "<StudyProgressSupraDirectory>/home/ann/lantern/users/</StudyProgressSupraDirectory>"
            "<UserName>bob</UserName>"
            "<UserName>cy</UserName><Password>pw</Password><WorkingDirectory>/home/cy/chapters/</WorkingDirectory>"
            "<StudyProgressSupraDirectory>/home/cy/progress/</StudyProgressSupraDirectory>");
  EXPECT_EQ(ReadUserListText(text).users, list.users);
}

TEST(UserListTextTest, ReadingStopsAtTheFirstMissingOrEmptyName) {
  EXPECT_TRUE(ReadUserListText("").users.empty());
  EXPECT_TRUE(ReadUserListText("garbage <UserName>never closed").users.empty());
  // The empty second name ends the reading, so "b" is not reached although it is well formed.
  UserList list = ReadUserListText("<UserName>a</UserName><UserName></UserName><UserName>b</UserName>");
  ASSERT_EQ(list.users.size(), 1u);
  EXPECT_EQ(list.users[0].UserName, "a");
}

// Values are stored without escaping: one that holds the text of another
// field's tags still comes back as it was, with the fields after it.
TEST(UserListTextTest, AValueHoldingTagTextComesBackAsItWas) {
  const UserRecord cases[] = {
      {"ann", "a</WorkingDirectory>b", "/home/ann/", "/home/ann/p/"},
      {"ann", "<WorkingDirectory>x</WorkingDirectory>", "/home/ann/", "/home/ann/p/"},
      {"ann", "", "/w</StudyProgressSupraDirectory>/", "/home/ann/p/"},
      {"ann", "pw", "", "/p</Password>/"},
      {"ann", "", "/w<Password>x</Password>/", ""},  // no password of its own
  };
  for (const UserRecord& user : cases) {
    SCOPED_TRACE(user.Password + user.WorkingDirectory);
    UserList list;
    // The second user stands behind the odd value on purpose: if a tag inside a value were taken
    // for a real one, the error would also show in the fields of bob.
    list.users = {user, {"bob", "", "/home/bob/", ""}};
    EXPECT_EQ(ReadUserListText(UserListText(list)).users, list.users);
  }
}

TEST(UserListTextTest, AUserWithoutANameIsNotWritten) {
  UserList list;
  list.users.push_back({"a", "", "/a/", "/a/p/"});
  // Written out, these two folders would follow directly on user "a" and could be read as
  // belonging to it.
  list.users.push_back({"", "", "/lost/", "/lost/p/"});
  UserList back = ReadUserListText(UserListText(list));
  ASSERT_EQ(back.users.size(), 1u);
  EXPECT_EQ(back.users[0].WorkingDirectory, "/a/");
}

}  // namespace
}  // namespace lantern
