// Real lantern processes on one temporary home: the check for other copies
// and the refusal of messages from another user, end to end.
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
#include <fstream>
#include <thread>

#include "send_as_user.h"
#include "test_support.h"

extern char** environ;

namespace lantern {
namespace {

using testing::TempFolder;

// One lantern process with its standard output in a pipe; killed when dropped.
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
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (text_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{output_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) return text_.find(text) != std::string::npos;
      text_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  // The exit code, or -1 when the process did not end within `seconds`.
  int WaitForExit(int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  const std::string& Output() const { return text_; }

 private:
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
  // A help-page copy ends on "FINISHSHOWINGLANTERNFOLD".
  LanternProcess help({"--home", Home(), "https://example.org/help"}, Runtime());
  ASSERT_TRUE(help.WaitForOutput("help browser (start state 4)")) << help.Output();
  const std::string socket = Runtime() + "/lantern/" + std::to_string(help.Pid()) + ".sock";

  SendAs(socket, 65534, "FINISHSHOWINGLANTERNFOLD");
  EXPECT_EQ(help.WaitForExit(3), -1) << "ended on another user's message";

  SendAs(socket, ::getuid(), "FINISHSHOWINGLANTERNFOLD");
  EXPECT_EQ(help.WaitForExit(), 0);
}

TEST_F(LanternProcessTest, BadOptionsAndMissingHelpPagesEndWithAMessage) {
  LanternProcess badOption({"--home", Home(), "--frobnicate"}, Runtime());
  EXPECT_EQ(badOption.WaitForExit(), 2);
  // An unknown word is a page for the help browser; a missing help page ends the copy.
  LanternProcess missingHelp({"--home", Home(), "help files/missing.htm"}, Runtime());
  EXPECT_EQ(missingHelp.WaitForExit(), 1);
  LanternProcess version({"--version"}, Runtime());
  EXPECT_TRUE(version.WaitForOutput("lantern "));
  EXPECT_EQ(version.WaitForExit(), 0);
}

}  // namespace
}  // namespace lantern
