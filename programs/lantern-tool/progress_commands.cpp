// lantern-tool progress and reviews: look into a user's study progress
// without the program.
//
//   progress dump FILE.usr     the entries of a progress file, one a line
//   progress check FILE.usr    reads the file as the program would; exits 1 when it would refuse it
//   reviews USER_FOLDER        the user's review log as a table (--csv: as CSV)
//
// Nothing here writes a file. Times are shown in local time.
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "study/progress_store.h"
#include "study/review_log.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

// Prints study progress files and review logs as text. dump and check both go through
// ReadProgressFile, which loads and parses a whole file; a file that cannot be loaded is reported
// there, while a fault in its content comes back in `problem` for the caller to word. reviews
// turns each readable log line into a row of text cells, then writes the rows as CSV or as an
// aligned table. Stored times are seconds, and LocalTimeText converts them to the clock's local
// time for all three.
std::string LocalTimeText(std::int64_t seconds) {
  const LocalTime local = TheClock().ToLocal(seconds);
  // The usual text needs 19 characters and a final zero; snprintf cuts a longer one instead of
  // writing past the array.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day, local.hour,
                local.minute, local.second);
  return text;
}

// A progress file read as the program reads it; no value after the error.
std::optional<ProgressFileRead> ReadProgressFile(const std::string& file, int& status) {
  // When no value is returned, the message has already been printed and `status` holds the exit
  // code, so the caller just returns it.
  const std::string path = Absolute(file);
  // The size is asked for first so that a file that is too large gets a message with both numbers.
  // A file of exactly the limit is accepted.
  const std::optional<std::uint64_t> size = TheFiles().Size(path);
  if (!size) {
    status = Fail("cannot read the progress file '" + file + "'");
    return std::nullopt;
  }
  if (*size > kLargestProgressFile) {
    status = Fail("'" + file + "' is larger than a progress file may be (" + std::to_string(*size) + " bytes; at most " +
                  std::to_string(kLargestProgressFile) + ")");
    return std::nullopt;
  }
  // The limit is given again because the file may have grown since its size was taken.
  const std::optional<std::string> text = TheFiles().ReadAll(path, kLargestProgressFile);
  if (!text) {
    status = Fail("cannot read the progress file '" + file + "'");
    return std::nullopt;
  }
  // The file's own name is the chapter's title.
  return ReadProgressText(*text, path);
}

int Dump(const Arguments& args) {
  if (args.size() != 1) return UsageError("usage: lantern-tool progress dump FILE.usr");
  int status = 1;
  std::optional<ProgressFileRead> read = ReadProgressFile(args[0], status);
  if (!read) return status;
  // Checked before the heading is written, so a refused file puts nothing on standard output.
  if (!read->problem.empty()) return Fail("'" + args[0] + "' cannot be read: " + read->problem);
  std::cout << "chapter " << read->storedTitle << "\n"
            << "card\tconnect\tinterval\tdue\n";
  for (const ProgressEntry& entry : read->entries) {
    // The due time appears twice, as local text and as the stored seconds, since the local text
    // depends on the time zone.
    std::cout << entry.card << "\t" << entry.connect << "\t" << entry.interval << "\t" << LocalTimeText(entry.due)
              << " (" << entry.due << ")\n";
  }
  return 0;
}

int Check(const Arguments& args) {
  if (args.size() != 1) return UsageError("usage: lantern-tool progress check FILE.usr");
  int status = 1;
  std::optional<ProgressFileRead> read = ReadProgressFile(args[0], status);
  if (!read) return status;
  // The title comes from the file's name here, where dump prints the title stored inside the file.
  std::cout << "progress file of chapter " << ChapterTitle(args[0]) << "\n";
  if (!read->problem.empty()) {
    // The problem is the result of the check, so it goes to standard output; a file that cannot be
    // loaded is reported on standard error. Both give status 1.
    std::cout << "problem: " << read->problem << "\n";
    return 1;
  }
  std::set<std::string> cards;
  // A set, so that each card counts once: entries for cards a, a and b give "3 entries on 2
  // cards".
  for (const ProgressEntry& entry : read->entries) cards.insert(entry.card);
  std::cout << read->entries.size() << " entries on " << cards.size() << " cards\nno problems\n";
  return 0;
}

// A pointer to a literal is set before dynamic initialization, so it is ready when the command
// object below is constructed.
const char* const kProgressUsage =
    "usage: lantern-tool progress COMMAND FILE.usr\n"
    "\n"
    "  dump FILE.usr    writes the chapter's title and one line per entry: card, connect,\n"
    "                   interval in minutes and due time (local time and seconds since 1970)\n"
    "  check FILE.usr   reads the file as the program does when the chapter named by the\n"
    "                   file opens; exits 1 with the problem when the program would refuse it\n";

ToolCommand progressCommand("progress", "dumps and checks study progress files (.usr)", kProgressUsage,
                            [](const Arguments& arguments) {
                              if (arguments.empty()) return UsageError(kProgressUsage);
                              // Drops the subcommand's name, so dump and check each expect exactly
                              // one argument, the file.
                              const Arguments args(arguments.begin() + 1, arguments.end());
                              if (arguments.front() == "dump") return Dump(args);
                              if (arguments.front() == "check") return Check(args);
                              return UsageError("unknown progress command: " + arguments.front());
                            });

std::string CsvField(const std::string& text) {
  // Quotes are added only where a comma, a quote or a line break would be misread. Inner quotes
  // are doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Takes its own copy of the arguments, because it removes --csv from them.
int Reviews(Arguments args) {
  bool csv = false;
  // The predicate notes the option while removing it, so --csv may stand before or after the
  // folder. `csv` is captured by reference because erase_if may copy the predicate.
  std::erase_if(args, [&csv](const std::string& arg) { return arg == "--csv" ? (csv = true) : false; });
  if (args.size() != 1) return UsageError("usage: lantern-tool reviews [--csv] USER_FOLDER");
  const std::string path = ReviewLogPath(Absolute(args[0]));
  // No size limit is set here, unlike for progress files.
  const std::optional<std::string> text = TheFiles().ReadAll(path, UINT64_MAX);
  if (!text) return Fail("cannot read the review log '" + path + "'");
  std::vector<std::size_t> badLines;
  // Lines that cannot be read are collected by number and do not stop the others from being shown.
  const std::vector<ReviewLine> lines = ReadReviewLog(*text, &badLines);

  const std::vector<std::string> header = {"time",     "chapter",      "card", "connect", "grade",
                                           "interval", "new interval", "due",  "new due"};
  std::vector<std::vector<std::string>> rows;
  for (const ReviewLine& line : lines) {
    // The table has no quoting, so chapter and card are escaped for it. CSV keeps them as they are
    // and leaves quoting to CsvField.
    rows.push_back({LocalTimeText(line.time), csv ? line.chapter : EscapedLogText(line.chapter),
                    csv ? line.card : EscapedLogText(line.card), std::to_string(line.connect),
                    std::string(GradeWord(line.grade)), std::to_string(line.intervalBefore),
                    std::to_string(line.intervalAfter), LocalTimeText(line.dueBefore), LocalTimeText(line.dueAfter)});
  }
  if (csv) {
    // These names are separate from `header`, so a new column has to be added here, in `header`
    // and in the rows, in the same place.
    std::cout << "time,chapter,card,connect,grade,interval_before,interval_after,due_before,due_after\n";
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) std::cout << (i ? "," : "") << CsvField(row[i]);
      std::cout << "\n";
    }
  } else {
    std::vector<std::size_t> widths;
    // Starting from the titles keeps the heading aligned even when the log is empty. A row must
    // not have more cells than `header`, or the loop below would index past `widths`.
    for (const std::string& title : header) widths.push_back(title.size());
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    auto print = [&widths](const std::vector<std::string>& row) {
      std::string out;
      for (std::size_t i = 0; i < row.size(); ++i) {
        out += row[i];
        // Pads to the column's width plus two spaces: "card" in a column 9 wide is followed by 7.
        // No width is below a cell's size, so the unsigned subtraction cannot wrap. The last
        // column gets no padding.
        if (i + 1 < row.size()) out += std::string(widths[i] - row[i].size() + 2, ' ');
      }
      std::cout << out << "\n";
    };
    print(header);
    for (const auto& row : rows) print(row);
  }
  // Written to standard error after the rows, so that standard output holds data only. The status
  // is 1 even though the readable lines were shown.
  for (std::size_t line : badLines) std::cerr << "line " << line << " of the review log cannot be read\n";
  return badLines.empty() ? 0 : 1;
}

ToolCommand reviewsCommand("reviews", "shows a user's review log",
                           "usage: lantern-tool reviews [--csv] USER_FOLDER\n"
                           "\n"
                           "Shows the review log (reviews.log) of the progress folder USER_FOLDER: one row\n"
                           "per answer that changed the schedule, with the time, the chapter's file, the card,\n"
                           "the connect, the grade (known, almost, not-known), the interval in minutes before\n"
                           "and after, and the due time before and after (local time).\n"
                           "  --csv   comma-separated values with a header line, in place of the table\n"
                           "Exits 1 when some line cannot be read (each is named on standard error).\n",
                           [](const Arguments& arguments) { return Reviews(arguments); });

}  // namespace
}  // namespace lantern::tool
