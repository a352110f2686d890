// Real lantern processes on one temporary home, end to end: the check for
// other copies, the refusal of messages from another user, what the start
// says and how it ends, the browser's start and what stays in the home.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "send_as_user.h"
#include "shell/user_list.h"
#include "test_support.h"

extern char** environ;

namespace lantern {
namespace {

using testing::TempFolder;

// One lantern process with its standard output and error in one pipe; killed when dropped.
class LanternProcess {
 public:
  LanternProcess(const std::vector<std::string>& arguments, const std::string& runtimeFolder) {
    std::string program = std::string(LANTERN_BINARY_DIR) + "/lantern";
    std::vector<std::string> argumentTexts = {program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
      std::string_view text = *variable;
      if (text.rfind("LANTERN_HOME=", 0) == 0 || text.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
      environment.emplace_back(text);
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeFolder);
    std::vector<char*> envp;
    for (auto& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
  }
  ~LanternProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  LanternProcess(const LanternProcess&) = delete;
  LanternProcess& operator=(const LanternProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Reads the output until it holds `text`; false after `seconds`.
  bool WaitForOutput(const std::string& text, int seconds = 20) {
    return ReadUntil([&] { return text_.find(text) != std::string::npos; }, seconds);
  }
  // Reads the output until it holds the whole line that holds `text`.
  bool WaitForLine(const std::string& text, int seconds = 20) {
    return ReadUntil(
        [&] {
          const std::size_t at = text_.find(text);
          return at != std::string::npos && text_.find('\n', at) != std::string::npos;
        },
        seconds);
  }

  // Reads what is left of the output once the process has ended.
  void ReadToEnd() {
    char buffer[512];
    pollfd wait{output_, POLLIN, 0};
    ssize_t got = 0;
    while (::poll(&wait, 1, 200) > 0 && (got = ::read(output_, buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // The exit code, or -1 when the process did not end within `seconds`.
  int WaitForExit(int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        ReadToEnd();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  const std::string& Output() const { return text_; }

 private:
  bool ReadUntil(const std::function<bool()>& done, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{output_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) return done();
      text_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  bool exited_ = false;
  std::string text_;
};

using testing::ReadFile;

class LanternProcessTest : public ::testing::Test {
 protected:
  std::string Home() const { return temp.File("home"); }
  std::string Runtime() const { return temp.File("runtime"); }
  TempFolder temp;
};

TEST_F(LanternProcessTest, CheckOtherCopiesSeesASecondCopyOnTheHome) {
  ASSERT_EQ(::mkdir(Runtime().c_str(), 0700), 0);
  LanternProcess study({"--home", Home(), "--no-browser", "Thinket"}, Runtime());
  ASSERT_GT(study.Pid(), 0);
  ASSERT_TRUE(study.WaitForOutput("study program (start state 3)")) << study.Output();

  // The installer role checks for other copies first, and refuses.
  LanternProcess installWhileRunning({"--home", Home(), "Install"}, Runtime());
  EXPECT_EQ(installWhileRunning.WaitForExit(), 1);
  EXPECT_EQ(ReadFile(Home() + "/CheckMultiple.txt"), "Copies running");

  ::kill(study.Pid(), SIGTERM);
  EXPECT_EQ(study.WaitForExit(), 0);

  LanternProcess installAlone({"--home", Home(), "Install"}, Runtime());
  EXPECT_EQ(installAlone.WaitForExit(), 0);
  EXPECT_EQ(ReadFile(Home() + "/CheckMultiple.txt"), "No copies running");
  EXPECT_TRUE(installAlone.WaitForOutput("install: no other copies running")) << installAlone.Output();
}

// Sends a message to a copy's socket as the given user (root may name any).
void SendAs(const std::string& socketPath, uid_t user, const char* message) {
  EXPECT_EQ(testing::SendAsUser(socketPath, user, message), static_cast<ssize_t>(std::strlen(message)))
      << std::strerror(errno);
}

TEST_F(LanternProcessTest, AMessageFromAnotherUserIsIgnored) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  ASSERT_EQ(::mkdir(Runtime().c_str(), 0700), 0);
  // The suite's start answers "RELAYWICKPRESENT" with a message.
  LanternProcess suite({"--home", Home(), "--no-browser"}, Runtime());
  ASSERT_TRUE(suite.WaitForOutput("suite start (start state 5)")) << suite.Output();
  const std::string socket = Runtime() + "/lantern/" + std::to_string(suite.Pid()) + ".sock";

  SendAs(socket, 65534, "RELAYWICKPRESENT");
  EXPECT_FALSE(suite.WaitForOutput("Relaywick was found", 3)) << "answered another user's message";

  SendAs(socket, ::getuid(), "RELAYWICKPRESENT");
  EXPECT_TRUE(suite.WaitForOutput("Relaywick was found")) << suite.Output();
}

// Starts that cannot go on end at once, non-zero, with one line that says why.
TEST_F(LanternProcessTest, StartsThatCannotGoOnEndWithOneLine) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"/nonexistent/Botany.tkb"}, 1, "the chapter /nonexistent/Botany.tkb cannot be found"},
      {{"Botany.tkb"}, 1, "Botany.tkb cannot be found"},
      {{"https://example.org/help"}, 1,
       "the help browser, which would show 'https://example.org/help', is not built yet"},
      {{"Whatever"}, 1, "the help browser, which would show 'Whatever', is not built yet"},
      {{"TextPage"}, 1, "the patient record's pages, which would show 'TextPage', is not built yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    std::vector<std::string> arguments = {"--home", Home(), "--no-browser"};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    LanternProcess lantern(arguments, Runtime());
    EXPECT_EQ(lantern.WaitForExit(), c.status) << lantern.Output();
    const std::string& out = lantern.Output();
    const std::size_t at = out.find(c.says);
    ASSERT_NE(at, std::string::npos) << out;
    // The reason is one line, and the last.
    EXPECT_EQ(out.find('\n', at), out.size() - 1) << out;
  }
  LanternProcess badOption({"--home", Home(), "--frobnicate"}, Runtime());
  EXPECT_EQ(badOption.WaitForExit(), 2);
  // A missing page of the help folder ends the copy with the help folder's own message.
  LanternProcess missingHelp({"--home", Home(), "help files/missing.htm"}, Runtime());
  EXPECT_EQ(missingHelp.WaitForExit(), 1);
  EXPECT_NE(missingHelp.Output().find("Unable to find help file"), std::string::npos) << missingHelp.Output();
  LanternProcess version({"--version"}, Runtime());
  EXPECT_TRUE(version.WaitForOutput("lantern "));
  EXPECT_EQ(version.WaitForExit(), 0);
}

// A browser that records its arguments and the page it was given.
std::string RecordingBrowser(const TempFolder& temp) {
  const std::string script = temp.File("browser.sh");
  testing::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + temp.File("browser-arguments") + "'\n");
  ::chmod(script.c_str(), 0700);
  return script;
}

// The children of a process that have ended and were never collected.
std::vector<std::string> Zombies(pid_t parent) {
  std::vector<std::string> zombies;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile((entry.path() / "stat").string());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state == 'Z') {
      zombies.push_back(stat);
    }
  }
  return zombies;
}

// Every file below the home whose name is one of `names`.
std::vector<std::string> FilesNamed(const std::string& home, const std::set<std::string>& names) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (names.count(entry.path().filename().string())) found.push_back(entry.path().string());
  }
  return found;
}

// The browser is given a private page that forwards to the address, never the
// address with its token; the page and the copy's pages and state go at exit.
TEST_F(LanternProcessTest, TheBrowserNeverSeesTheTokenAndNothingGeneratedStays) {
  ASSERT_EQ(::mkdir(Runtime().c_str(), 0700), 0);
  const std::string browser = RecordingBrowser(temp);
  LanternProcess lantern({"--home", Home(), "--browser", browser, "Thinket"}, Runtime());
  ASSERT_TRUE(lantern.WaitForLine("to open it again, open ")) << lantern.Output();
  EXPECT_EQ(lantern.Output().find("open this address"), std::string::npos) << lantern.Output();
  EXPECT_NE(lantern.Output().find("the study window opens in the browser"), std::string::npos);

  std::string arguments;
  for (int i = 0; i < 200 && (arguments = ReadFile(temp.File("browser-arguments"))).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(arguments.starts_with("file://" + Home() + "/temp/copies-")) << arguments;
  const std::string page = arguments.substr(7, arguments.find('\n') - 7);
  const std::string forward = ReadFile(page);
  const std::size_t address = forward.find("http://127.0.0.1:");
  ASSERT_NE(address, std::string::npos) << forward;
  const std::size_t tokenStart = forward.find('/', address + 17) + 1;
  const std::string token = forward.substr(tokenStart, forward.find('/', tokenStart) - tokenStart);
  ASSERT_GE(token.size(), 16u) << forward;
  EXPECT_EQ(arguments.find(token), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("http"), std::string::npos) << arguments;
  struct stat info {};
  ASSERT_EQ(::stat(page.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(std::filesystem::path(page).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The opener that ended was collected at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Zombies(lantern.Pid()), std::vector<std::string>{});

  // Everything the program wrote in the home is for this user alone.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Home())) {
    if (entry.is_symlink() || ::stat(entry.path().c_str(), &info) != 0) continue;
    EXPECT_EQ(info.st_mode & 077, 0u) << entry.path();
  }
  ASSERT_EQ(::stat(Home().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  for (int ending : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(ending);
    if (ending == SIGINT) {
      LanternProcess again({"--home", Home(), "--no-browser", "Thinket"}, Runtime());
      ASSERT_TRUE(again.WaitForLine("the study window is at ")) << again.Output();
      const std::size_t before = again.Output().size();
      ::kill(again.Pid(), SIGINT);
      EXPECT_EQ(again.WaitForExit(), 0);
      // Ctrl+C: one line.
      EXPECT_EQ(again.Output().substr(before), "lantern: ending (Ctrl+C)\n");
    } else {
      ::kill(lantern.Pid(), SIGTERM);
      EXPECT_EQ(lantern.WaitForExit(), 0) << lantern.Output();
    }
    EXPECT_EQ(FilesNamed(Home(), {"tkc.htm", "tkshell.txt", "open.htm"}), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(page));
  }
}

// What the start says of the browser: nothing about one with --no-browser,
// and the address to open when no browser could be started.
TEST_F(LanternProcessTest, TheStartSaysWhereTheStudyWindowIs) {
  ASSERT_EQ(::mkdir(Runtime().c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  const Case cases[] = {
      {{"--no-browser"}, "lantern: open this address in your browser; the study window is at http://127.0.0.1:"},
      {{"--browser", "/nonexistent/browser"},
       "lantern: no browser could be started: open this address in your browser; the study window is at http://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> arguments = {"--home", Home()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    LanternProcess lantern(arguments, Runtime());
    ASSERT_TRUE(lantern.WaitForLine("the study window is at ")) << lantern.Output();
    EXPECT_NE(lantern.Output().find(c.says), std::string::npos) << lantern.Output();
    EXPECT_EQ(lantern.Output().find("opens in the browser"), std::string::npos) << lantern.Output();
    ::kill(lantern.Pid(), SIGTERM);
    EXPECT_EQ(lantern.WaitForExit(), 0);
  }
}

// Two copies on one home each keep their pages and state in a folder of their
// own: neither shows the other's cards.
TEST_F(LanternProcessTest, TwoCopiesOnOneHomeKeepTheirOwnPagesAndState) {
  ASSERT_EQ(::mkdir(Runtime().c_str(), 0700), 0);
  LanternProcess first({"--home", Home(), "--no-browser", "Thinket"}, Runtime());
  ASSERT_TRUE(first.WaitForLine("the study window is at ")) << first.Output();
  // The same chapter from another folder: the second copy's log says where.
  const std::string other = temp.File("other");
  std::filesystem::create_directory(other);
  for (const char* file : {"/Example_Chapter.tkb", "/Example_Chapter.tkf"}) {
    std::filesystem::copy_file(Home() + file, other + file);
  }
  LanternProcess second({"--home", Home(), "--no-browser", other + "/Example_Chapter.tkb"}, Runtime());
  ASSERT_TRUE(second.WaitForLine("the study window is at ")) << second.Output();

  std::vector<std::string> states;
  for (int i = 0; i < 200 && states.size() < 2; ++i) {
    states = FilesNamed(Home(), {"tkshell.txt"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(states.size(), 2u);
  EXPECT_NE(std::filesystem::path(states[0]).parent_path(), std::filesystem::path(states[1]).parent_path());
  for (const std::string& state : states) {
    EXPECT_NE(ReadFile(state).find("\nCHAPTER\t0\tExample_Chapter\t1\n"), std::string::npos) << state;
    EXPECT_TRUE(std::filesystem::path(state).parent_path().filename().string().starts_with("copies-")) << state;
  }
  EXPECT_FALSE(std::filesystem::exists(Home() + "/tkshell.txt"));
  ::kill(first.Pid(), SIGTERM);
  ::kill(second.Pid(), SIGTERM);
  EXPECT_EQ(first.WaitForExit(), 0);
  EXPECT_EQ(second.WaitForExit(), 0);
  EXPECT_EQ(FilesNamed(Home(), {"tkshell.txt"}), std::vector<std::string>{});
}

// A start that finds no settings (moved away, as the set-up question tells)
// writes new ones and keeps the user list that is there.
TEST_F(LanternProcessTest, SettingUpAgainKeepsTheUserList) {
  ASSERT_EQ(::mkdir(Runtime().c_str(), 0700), 0);
  LanternProcess install({"--home", Home(), "Install"}, Runtime());
  ASSERT_EQ(install.WaitForExit(), 0) << install.Output();
  UserList users;
  ASSERT_TRUE(LoadUsers(users, Home()));
  users.users.push_back({"ann", "secret", "/home/ann/", "/home/ann/progress/"});
  ASSERT_TRUE(SaveUsers(users, Home()));
  std::filesystem::rename(Home() + "/mcf.ini", temp.File("mcf.ini.moved"));

  LanternProcess again({"--home", Home(), "Install"}, Runtime());
  ASSERT_EQ(again.WaitForExit(), 0) << again.Output();
  EXPECT_TRUE(std::filesystem::exists(Home() + "/mcf.ini"));
  UserList kept;
  ASSERT_TRUE(LoadUsers(kept, Home()));
  EXPECT_EQ(kept.users, users.users);
  EXPECT_NE(again.Output().find("the user list there is kept"), std::string::npos) << again.Output();
}

}  // namespace
}  // namespace lantern
