// Other copies: the instance messages that running copies of the program and
// the gatherer send each other, and the check for other running copies.
//
// `CheckOtherCopies` writes "No copies running" into "CheckMultiple.txt" in
// the home, broadcasts "ISANOTHERCOPYOFQUILLSTONERUNNING" and waits; every
// other copy that hears it writes "Copies running" into the same file, so what
// the file says after the wait is the answer. The waiting copy keeps its event
// loop running meanwhile, so two copies that check at once still answer each
// other.
//
// Everything here runs on the user-interface thread: the bus's receiver posts
// each message to the event loop, which hands it to OnMessage.
#pragma once

#include <functional>

#include "platform/event_loop.h"
#include "platform/instance_bus.h"
#include "shell/start_up.h"

namespace lantern {

class OtherCopies {
 public:
  OtherCopies(StartValues& start, InstanceBus& bus, EventLoop& loop) : start_(start), bus_(bus), loop_(loop) {}

  // True when no other copy answered within `waitSeconds` (callers pass 3).
  // Any doubt (the file cannot be written or read) counts as copies running.
  bool CheckOtherCopies(int waitSeconds);

  // The frame window's answer to an instance message.
  void OnMessage(const InstanceMessage& message);

  // Called when "FINISHSHOWINGLANTERNFOLD" tells a page or help copy to end.
  std::function<void()> onFinishShowing;
  // Called when the gatherer has cards waiting ("ADD_FLOAT_CARD_TO_CHAPTER").
  std::function<void()> onFloatCards;

 private:
  std::string CheckFile() const { return start_.programFolder + "CheckMultiple.txt"; }

  StartValues& start_;
  InstanceBus& bus_;
  EventLoop& loop_;
  bool askedOthers_ = false;  // this copy's own broadcast is still on its way back
};

}  // namespace lantern
