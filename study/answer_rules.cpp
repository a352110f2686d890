/*
 * Turns answers into review schedules: an entry's interval grows or shrinks by the timing's
 * modifier, and its due time follows as a base time plus interval x 60. A known answer and a click
 * through the marks both count from the moment the card was shown, so repeated changes of mark do
 * not push the due time on. Aligning then moves a card's earlier entries up to a reference entry's
 * due time.
 */
#include "study/answer_rules.h"

#include <algorithm>

#include "shell/settings.h"

namespace lantern {

// A modifier below 2 or a minimum below 1 leaves the default of Timing in place, which also keeps
// the division in Shortened away from zero.
Timing Timing::From(std::int64_t intervalModifier, std::int64_t minimumInterval) {
  Timing timing;
  if (intervalModifier >= 2) timing.modifier = std::min(intervalModifier, kLargestInterval);
  if (minimumInterval >= 1) timing.minimum = std::min(minimumInterval, kLargestInterval);
  return timing;
}

Timing Timing::From(const Settings& settings) {
  return From(settings.IntervalModifier, settings.MinimumInterval);
}

std::string_view GradeWord(Grade grade) {
  switch (grade) {
    case Grade::Known:
      return "known";
    case Grade::Almost:
      return "almost";
    case Grade::NotKnown:
      return "not-known";
  }
  return "";
}

namespace {

// interval x factor, at most `cap`; both factors are at most kLargestInterval,
// so the product of two stays within 62 bits.
std::int64_t Times(std::int64_t interval, std::int64_t factor, std::int64_t cap) {
  if (interval <= 0) return interval * factor;
  // Dividing first avoids an overflowing product: with interval 10, factor 4 and cap 35, 4 > 3
  // gives 35.
  if (factor > cap / interval) return cap;
  return std::min(interval * factor, cap);
}

std::int64_t Shortened(std::int64_t interval, const Timing& timing) {
  return std::max(interval / timing.modifier, timing.minimum);
}

}  // namespace

std::int64_t DueAfter(std::int64_t base, std::int64_t interval) {
  interval = std::clamp<std::int64_t>(interval, 0, kLargestInterval);
  return std::min(base + interval * 60, kLatestDue);
}

void StartEntry(ProgressEntry& entry, std::int64_t now, const Timing& timing) {
  entry.interval = timing.minimum;
  entry.due = DueAfter(now, entry.interval);
}

bool KnownStep(ProgressEntry& entry, std::int64_t cardShowTime, const Timing& timing) {
  // An entry not yet due when the card was shown stays unchanged.
  if (entry.due > cardShowTime) return false;
  entry.interval = Times(entry.interval, timing.modifier, kLongestKnownInterval);
  entry.due = DueAfter(cardShowTime, entry.interval);
  return true;
}

CycleResult CycleStep(AnswerState mark, ProgressEntry* entry, std::int64_t cardShowTime, const Timing& timing) {
  CycleResult result;
  switch (mark) {
    case AnswerState::Correct:
      result = {AnswerState::Almost, entry != nullptr, Grade::Almost};
      // An entry whose interval began after the card was shown keeps its interval.
      if (entry && entry->due - entry->interval * 60 <= cardShowTime) {
        entry->interval = Shortened(entry->interval, timing);
      }
      break;
    case AnswerState::Almost:
      result = {AnswerState::Incorrect, entry != nullptr, Grade::NotKnown};
      if (entry) entry->interval = Shortened(entry->interval, timing);
      break;
    case AnswerState::Incorrect:
      result = {AnswerState::Correct, entry != nullptr, Grade::Known};
      if (entry) {
        // Squaring undoes the two shortenings before it: with modifier 2 and minimum 5, 40 goes to
        // 20, 10 and back to 40.
        const std::int64_t factor =
            entry->interval == timing.minimum ? timing.modifier : Times(timing.modifier, timing.modifier, kLargestInterval);
        entry->interval = Times(entry->interval, factor, kLargestInterval);
      }
      break;
    case AnswerState::NotMarked:
      return {AnswerState::NotMarked, false, Grade::Known};
  }
  if (entry) entry->due = DueAfter(cardShowTime, entry->interval);
  return result;
}

void AlignCardDueTimes(ProgressList& list, const ProgressEntry& reference, const ProgressEntry* protectedEntry,
                       bool always, std::int64_t now) {
  ProgressList::CardBlock* card = list.FindCard(reference.chapter, reference.card);
  if (!card) return;
  for (ProgressEntry& entry : card->entries) {
    // Due times only move later, so the reference itself is never altered.
    if (entry.due >= reference.due) continue;
    // The protected entry stays overdue unless `always` is set.
    if (&entry == protectedEntry && !always && entry.due < now) continue;
    entry.due = reference.due;
  }
}

}  // namespace lantern
