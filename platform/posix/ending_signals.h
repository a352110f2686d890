// The signals that end a program (SIGINT, SIGTERM, SIGHUP) are taken by one
// thread, which ends the event loop, so that the program leaves through its
// ordinary end (its files saved, its private folder removed).
//
// BlockEndingSignals runs first in main, before any thread starts: every
// thread started later inherits the block. WatchEndingSignals then starts the
// one thread that waits for them.
#pragma once

#include <string>

#include "platform/event_loop.h"

namespace lantern {

// Blocks the ending signals in the calling thread and ignores SIGPIPE.
void BlockEndingSignals();
// Waits for an ending signal and ends the loop; Ctrl+C says once, with the
// program's name, that the program ends.
void WatchEndingSignals(EventLoop& loop, const std::string& programName);

}  // namespace lantern
