/*
 * Asks the other running copies whether they exist, and reacts to the messages they send. The
 * question and its answer take different paths: CheckOtherCopies broadcasts over the bus, but the
 * reply comes back through a shared file, which OnMessage writes in each copy that hears the
 * question. The file must hold the negative answer before the broadcast goes out, so silence reads
 * as no other copy.
 */
#include "shell/other_copies.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// Both sides of the check compare or write these exact texts, so copies running side by side must
// agree on them.
constexpr std::string_view kNoCopies = "No copies running";
constexpr std::string_view kCopies = "Copies running";

}  // namespace

bool OtherCopies::CheckOtherCopies(int waitSeconds) {
  // Writing first also clears a "Copies running" left by an earlier check; writing after the
  // broadcast could wipe out a quick answer.
  if (!TheFiles().WriteAtomic(CheckFile(), kNoCopies)) {
    ShowMessage("Unable to confirm no other copies running... Assume they are\n(error 292)", "Problem Proceeding",
                Buttons::Ok, Icon::Information);
    return false;
  }
  askedOthers_ = true;
  bus_.Broadcast(kAnotherCopyMessage);

  // The bound is inclusive: with 3, the loop goes on at differences 0 to 3 and ends at 4. A
  // request to quit ends it sooner.
  const std::int64_t started = TheClock().Now();
  while (TheClock().Now() - started <= waitSeconds && !loop_.QuitRequested()) loop_.RunFor(1000);

  auto answer = TheFiles().ReadAll(CheckFile(), 4096);
  if (!answer) {
    ShowMessage("Unable to confirm no other copies running... Assume they are\n(error 293)", "Problem Proceeding",
                Buttons::Ok, Icon::Information);
    return false;
  }
  // Only the exact text passes; an empty or different file counts as copies running.
  if (*answer == kNoCopies) return true;
  ShowMessage("Unable to proceed... other copies of Quillstone presently running.\n\nPlease close these down and "
              "try again");
  return false;
}

void OtherCopies::OnMessage(const InstanceMessage& message) {
  if (message.name == kAnotherCopyMessage) {
    // The broadcast also reaches its sender. Without this test a copy would answer itself and find
    // another copy each time.
    if (message.senderProcess == bus_.OwnProcess()) {
      askedOthers_ = false;
      return;
    }
    // The asking copy reads this file after its wait. A copy that cannot write
    // it says so and goes on: ending here would lose the user's unsaved work,
    // and the asking copy already counts an unreadable answer as copies running.
    if (!TheFiles().WriteAtomic(CheckFile(), kCopies)) {
      ShowMessage("Unable to tell another copy of Quillstone that this one is running (" + CheckFile() + ").",
                  "Problem", Buttons::Ok, Icon::Information);
    }
  } else if (message.name == kFinishShowingMessage) {
    // Copies in other start states ignore this message. The callback is tested because calling an
    // empty std::function throws.
    if ((start_.startState == StartState::PicturePage || start_.startState == StartState::TextPage ||
         start_.startState == StartState::HelpBrowser) &&
        onFinishShowing) {
      onFinishShowing();
    }
  } else if (message.name == kAddFloatCardMessage) {
    // The flag is set before the callback is tried, so the waiting cards are remembered even when
    // no callback is set.
    start_.floatCardsWaiting = true;
    if (onFloatCards) onFloatCards();
  } else if (message.name == kRelaywickPresentMessage) {
    if (start_.startState == StartState::SuiteStart) {
      ShowMessage("Relaywick was found running on this computer. A newer version of Lantern works together with "
                  "it.",
                  "Relaywick", Buttons::Ok, Icon::Information);
    }
  }
}

}  // namespace lantern

