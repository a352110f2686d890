// FakeInstanceBus: an instance bus inside one test. Broadcasts are recorded and,
// like the real bus, also delivered to this copy itself; a test delivers the
// messages of other copies with Deliver.
#pragma once

#include <string>
#include <vector>

#include "platform/instance_bus.h"

namespace lantern {

class FakeInstanceBus final : public InstanceBus {
 public:
  explicit FakeInstanceBus(int ownProcess = 1000) : ownProcess_(ownProcess) {}

  bool Broadcast(std::string_view name) override {
    broadcasts.emplace_back(name);
    if (receiver) receiver(InstanceMessage{std::string(name), ownProcess_});
    return true;
  }
  int OwnProcess() const override { return ownProcess_; }

  void Deliver(std::string_view name, int senderProcess) {
    if (receiver) receiver(InstanceMessage{std::string(name), senderProcess});
  }

  InstanceReceiver receiver;
  std::vector<std::string> broadcasts;

 private:
  int ownProcess_;
};

}  // namespace lantern
