// PosixInstanceBus: instance messages over Unix datagram sockets.
//
// Every copy binds one socket "<process id>.sock" in the runtime folder
// ($XDG_RUNTIME_DIR/lantern, else "run" in the home), which is kept 0700 and
// must belong to the user. A broadcast is one datagram to every socket there;
// a socket that refuses it belongs to a copy that crashed and is removed. The
// receiver asks the system for each sender's credentials (SO_PASSCRED) and
// drops every datagram that does not come from a process of its own user.
//
// A thread of the bus waits for datagrams and hands each accepted message to
// the receiver given to Open; the receiver passes it on to the user-interface
// thread. The bus is closed (thread ended, socket removed) by its destructor.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/instance_bus.h"

namespace lantern {

// The runtime folder for the messages: $XDG_RUNTIME_DIR/lantern when that
// variable is set, else "run" in the home. Ends without a slash.
std::string RuntimeFolder(const std::string& home);

class PosixInstanceBus final : public InstanceBus {
 public:
  // Creates the folder when needed and binds this copy's socket. No bus and
  // a reason in `error` when the folder is not the user's own or the socket
  // cannot be made.
  static std::unique_ptr<PosixInstanceBus> Open(const std::string& folder, InstanceReceiver receiver,
                                                std::string* error);
  ~PosixInstanceBus() override;
  PosixInstanceBus(const PosixInstanceBus&) = delete;
  PosixInstanceBus& operator=(const PosixInstanceBus&) = delete;

  bool Broadcast(std::string_view name) override;
  int OwnProcess() const override { return ownProcess_; }
  const std::string& SocketPath() const { return socketPath_; }
  // Datagrams dropped because the sender was not of this user (for tests and logs).
  int Refused() const { return refused_.load(); }

 private:
  PosixInstanceBus(std::string folder, InstanceReceiver receiver);
  void Receive();

  std::string folder_;
  std::string socketPath_;
  InstanceReceiver receiver_;
  int socket_ = -1;
  int stopPipe_[2] = {-1, -1};
  int ownProcess_ = 0;
  std::atomic<int> refused_{0};
  std::thread thread_;
};

// Stands in when the bus cannot be opened: the program then neither hears
// nor reaches other programs.
class NoInstanceBus final : public InstanceBus {
 public:
  bool Broadcast(std::string_view) override { return false; }
  int OwnProcess() const override;
};

}  // namespace lantern
