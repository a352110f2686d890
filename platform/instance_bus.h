// InstanceBus: the messages between running copies of the program and from
// the gatherer.
//
// A message is one of the names below, sent to every copy that runs as the
// same user, the sending copy included (a copy recognises its own broadcast by
// the sender's process id). A receiver accepts a message only from a process
// of its own user; anything else is dropped unseen.
//
// Messages arrive on the bus's own thread and are handed to the receiver that
// was given when the bus was opened; the program passes them on to its
// user-interface thread (EventLoop::Post).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lantern {

inline constexpr std::string_view kAddFloatCardMessage = "ADD_FLOAT_CARD_TO_CHAPTER";
inline constexpr std::string_view kAnotherCopyMessage = "ISANOTHERCOPYOFQUILLSTONERUNNING";
inline constexpr std::string_view kFinishShowingMessage = "FINISHSHOWINGLANTERNFOLD";
inline constexpr std::string_view kLookingForRelaywickMessage = "LOOKINGFORRELAYWICK";
inline constexpr std::string_view kRelaywickPresentMessage = "RELAYWICKPRESENT";

struct InstanceMessage {
  std::string name;
  int senderProcess = 0;  // process id of the sender, as the system vouches for it
};

using InstanceReceiver = std::function<void(const InstanceMessage&)>;

class InstanceBus {
 public:
  virtual ~InstanceBus() = default;
  // Sends the message to every copy, this one included. False when it could
  // not be sent at all (not even to this copy).
  virtual bool Broadcast(std::string_view name) = 0;
  // The process id that this copy's own messages carry.
  virtual int OwnProcess() const = 0;
};

}  // namespace lantern
