// CommandQueue: the card commands that pages sent, first in, first out.
//
// The view appends every "CommandThinket" text it refuses as a navigation; the
// study window's timer takes them one by one (TakeCardCommand), and an urgent
// command makes it take them all at once. One queue serves the program, kept
// with its settings; used from the user-interface thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace lantern {

class CommandQueue {
 public:
  void Append(std::string_view text) { items_.emplace_back(text); }
  // The first text, or an empty text when the queue is empty.
  std::string Head() const { return items_.empty() ? std::string() : items_.front(); }
  void RemoveHead() {
    if (!items_.empty()) items_.pop_front();
  }
  bool Empty() const { return items_.empty(); }
  std::size_t Size() const { return items_.size(); }

  // The next command for the card command processor: the head from
  // "CommandThinket" on, removed from the queue. A head that the processor
  // never takes (no "CommandThinket", or the word right after it begins "Edit"
  // or "ImageEdit", which belong to dialogs) is removed and logged so that it
  // cannot hold up the commands behind it. No value when nothing is left.
  std::optional<std::string> TakeCardCommand();

 private:
  std::deque<std::string> items_;
};

}  // namespace lantern
