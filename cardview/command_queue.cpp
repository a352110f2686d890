/*
 * Drains the queue from the front until a text suits the card command processor, so one call may
 * remove several.
 */
#include "cardview/command_queue.h"

#include "cardview/command_url.h"
#include "platform/log.h"

namespace lantern {

std::optional<std::string> CommandQueue::TakeCardCommand() {
  while (!items_.empty()) {
    // Moved out before the pop, since pop_front destroys the front element; word then views this
    // local string.
    std::string head = std::move(items_.front());
    items_.pop_front();
    std::size_t at = head.find(kCardCommandPrefix);
    if (at != std::string::npos) {
      std::string_view word = std::string_view(head).substr(at + kCardCommandPrefix.size());
      if (!word.starts_with("Edit") && !word.starts_with("ImageEdit")) return head.substr(at);
    }
    Log("command queue: removed a command the card commands never take: " + LogSafe(head));
  }
  return std::nullopt;
}

}  // namespace lantern
