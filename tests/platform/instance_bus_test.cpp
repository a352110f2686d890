/*
 * Opens a bus in a run folder and checks what passes through its sockets: a broadcast returns to
 * its sender, the socket of a dead process is cleared away, and folders and messages of other
 * users are refused. What a bus hears goes to an Inbox, which stores it under a mutex and wakes
 * the waiting test.
 */
#include "platform/posix/instance_bus.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "send_as_user.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::SendAsUser;
using testing::TempFolder;

// Collects what a bus hears, from the bus's own thread.
class Inbox {
 public:
  // The receiver holds a pointer to this Inbox, which must therefore outlive the bus. The tests
  // declare the Inbox first, since locals are destroyed in reverse order.
  InstanceReceiver Receiver() {
    return [this](const InstanceMessage& message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
      arrived_.notify_all();
    };
  }
  // Waits (at most five seconds) until `count` messages have arrived.
  std::vector<InstanceMessage> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition also covers a message that came before the wait began. After a timeout the
    // shorter list is returned, so callers check its size.
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<InstanceMessage> messages_;
};

TEST(InstanceBusTest, ABroadcastComesBackToItsSender) {
  TempFolder temp;
  const std::string folder = temp.File("run");
  Inbox first;
  std::string error;
  auto a = PosixInstanceBus::Open(folder, first.Receiver(), &error);
  ASSERT_TRUE(a) << error;

  struct stat info {};
  // The folder did not exist before Open, so its private mode is the bus's own doing.
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_TRUE(a->Broadcast(kAnotherCopyMessage));
  auto heard = first.WaitFor(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, kAnotherCopyMessage);
  EXPECT_EQ(heard[0].senderProcess, a->OwnProcess());
}

TEST(InstanceBusTest, TheSocketOfACrashedCopyIsRemoved) {
  TempFolder temp;
  const std::string folder = temp.File("run");
  Inbox inbox;
  auto bus = PosixInstanceBus::Open(folder, inbox.Receiver(), nullptr);
  ASSERT_TRUE(bus);
  // A socket left behind: bound once, then closed without removing it.
  const std::string stale = folder + "/999999.sock";
  // Closing a bound Unix socket leaves its name in the folder, just as a crash does.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  EXPECT_TRUE(bus->Broadcast(kFinishShowingMessage));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(inbox.WaitFor(1).size(), 1u);
}

TEST(InstanceBusTest, AFolderOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempFolder temp;
  const std::string folder = temp.File("run");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The mode is already 0700, so the owner is the only ground for refusal.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  std::string error;
  Inbox inbox;
  EXPECT_FALSE(PosixInstanceBus::Open(folder, inbox.Receiver(), &error));
  EXPECT_NE(error.find("another user"), std::string::npos);
}

// Root may send a datagram that carries another user's credentials; the bus
// must drop it unseen, and still take the next message of its own user.
TEST(InstanceBusTest, AMessageFromAnotherUserIsIgnored) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  TempFolder temp;
  Inbox inbox;
  auto bus = PosixInstanceBus::Open(temp.File("run"), inbox.Receiver(), nullptr);
  ASSERT_TRUE(bus);

  const char* message = "FINISHSHOWINGLANTERNFOLD";
  // The full length shows that the datagram was sent, so its absence from the inbox is the work of
  // the bus.
  ASSERT_EQ(SendAsUser(bus->SocketPath(), 65534, message), static_cast<ssize_t>(std::strlen(message)))
      << std::strerror(errno);

  // Sent second and serves as a marker: datagrams on a local socket keep their order, so once this
  // one is heard the foreign one has been dealt with, and Refused can be read without a pause.
  bus->Broadcast(kAddFloatCardMessage);
  auto heard = inbox.WaitFor(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, kAddFloatCardMessage);
  EXPECT_EQ(bus->Refused(), 1);
}

}  // namespace
}  // namespace lantern
