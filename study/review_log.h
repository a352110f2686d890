// The review log: an append-only record of every answer that changed a
// user's schedule, one line per connect, kept as "reviews.log" in the user's
// progress folder beside the ".usr" files. The scheduler never reads it; it
// is there for the learner and for whoever studies how the schedule works
// (lantern-tool reviews). docs/formats.md gives the line byte by byte.
//
// A line is written with the answer, under the log's FileLock, by one
// Append, so two programs writing for one user never interleave their lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/answer_rules.h"

namespace lantern {

struct ReviewLine {
  std::int64_t time = 0;        // seconds since 1970, when the answer was given
  std::string chapter;          // the chapter's file name, without folder
  std::string card;             // the card's number text
  std::int32_t connect = -1;
  Grade grade = Grade::Known;
  std::int64_t intervalBefore = 0;  // minutes
  std::int64_t intervalAfter = 0;
  std::int64_t dueBefore = 0;       // seconds since 1970
  std::int64_t dueAfter = 0;

  bool operator==(const ReviewLine&) const = default;
};

// The log of a progress folder.
std::string ReviewLogPath(const std::string& progressFolder);

// A text as the log writes it: TAB, CR, LF and the backslash as \t, \r, \n
// and \\, so that a line stays one line.
std::string EscapedLogText(std::string_view text);

// One line of the log, ending with LF.
std::string ReviewLineText(const ReviewLine& line);
// A line as ReviewLineText wrote it (without its LF), or no value.
std::optional<ReviewLine> ParseReviewLine(std::string_view text);

// Every line of a log text; the number of each line that could not be read
// goes to `badLines` (1-based).
std::vector<ReviewLine> ReadReviewLog(std::string_view text, std::vector<std::size_t>* badLines = nullptr);

// Appends one line to the log at `path`, holding its lock; false when it
// could not be written.
bool AppendReviewLine(const std::string& path, const ReviewLine& line);

}  // namespace lantern
