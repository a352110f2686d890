// The answer rules of a test: how a "known" answer and each step of a
// textbox's right-click cycle change one entry's interval and due time, and
// how a card's due times are pulled together. Pure functions of the entries,
// the times and the timing settings; the scheduler (study/test_scheduler.h)
// applies them to the connects of the shown card.
//
// Every new due time is counted from the moment the card was shown
// (CardShowTime), not from the click. Arithmetic is in 64 bits: an interval
// never passes kLargestInterval nor a due time kLatestDue, and a "known"
// answer never lengthens an interval beyond kLongestKnownInterval.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/element_kinds.h"
#include "study/progress_list.h"

namespace lantern {

struct Settings;

// The timing settings as the rules use them. A modifier below 2 or a minimum
// below 1 (a hand-edited settings file; the preferences refuse both) would
// divide by zero or never change an interval, so they fall back to their
// defaults, 8 and 10.
struct Timing {
  std::int64_t modifier = 8;  // IntervalModifier
  std::int64_t minimum = 10;  // MinimumInterval, minutes

  static Timing From(std::int64_t intervalModifier, std::int64_t minimumInterval);
  static Timing From(const Settings& settings);
};

// The grades an answer gives an entry, as the review log names them.
enum class Grade { Known, Almost, NotKnown };
std::string_view GradeWord(Grade grade);  // "known", "almost", "not-known"

// base + interval minutes, kept within kLatestDue.
std::int64_t DueAfter(std::int64_t base, std::int64_t interval);

// A new entry's interval and due time at `now`.
void StartEntry(ProgressEntry& entry, std::int64_t now, const Timing& timing);

// The "known" step. A connect that was not due when the card was shown (its
// due time later than cardShowTime) keeps its schedule: false. Otherwise the
// interval is multiplied by the modifier (at most kLongestKnownInterval) and
// the entry falls due that long after cardShowTime: true.
bool KnownStep(ProgressEntry& entry, std::int64_t cardShowTime, const Timing& timing);

// One step of the right-click cycle of a textbox whose mark is `mark`:
//   corr   -> alm:    interval / modifier (not below the minimum) when the
//                     interval began no later than cardShowTime, else kept
//   alm    -> incorr: interval / modifier (not below the minimum)
//   incorr -> corr:   interval x modifier when it is the minimum, else
//                     x modifier x modifier (no ten-year cap in this step)
//   NotM   -> NotM:   nothing changes
// Each changed entry falls due its new interval after cardShowTime. `entry`
// may be null (a connect without an entry): the mark still moves on.
struct CycleResult {
  AnswerState mark = AnswerState::NotMarked;
  bool changed = false;  // the entry was changed
  Grade grade = Grade::Known;
};
CycleResult CycleStep(AnswerState mark, ProgressEntry* entry, std::int64_t cardShowTime, const Timing& timing);

// After a change that leaves an entry with exactly this interval, the card's
// other connects are pulled forward to it (a fixed number, not the minimum).
inline constexpr std::int64_t kAlignAfterInterval = 10;

// Raises the due time of every entry of the reference's card block that is
// earlier than the reference's due time to it, so that a card's connects come
// due together. The protected entry (normally NextDue), unless `always` is
// set, is raised only while its own due time is not yet past at `now`.
void AlignCardDueTimes(ProgressList& list, const ProgressEntry& reference, const ProgressEntry* protectedEntry,
                       bool always, std::int64_t now);

}  // namespace lantern
