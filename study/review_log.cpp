/*
 * Turns one answer into one line of text and back, and appends such lines to the log under its
 * lock. Writing and parsing share one layout of nine TAB-separated fields, so a change to the
 * field order in ReviewLineText has to be made in ParseReviewLine as well. Escaping keeps TAB and
 * LF out of the texts, which lets a reader split on them first and unescape afterwards. Reading a
 * whole log passes over a line that does not parse and goes on with the next.
 */
#include "study/review_log.h"

#include <array>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "study/decimal.h"

namespace lantern {

namespace {

constexpr std::size_t kFields = 9;

// Texts (a chapter's file name may hold any byte but "/") are written with
// TAB, CR, LF and the backslash as \t, \r, \n and \\, so a line is one line.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

// Undoes AppendEscaped and gives no value for text it cannot have written: a lone backslash at the
// end, or a backslash before anything but t, r, n or another backslash.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '\\': out += '\\'; break;
      default: return std::nullopt;
    }
  }
  return out;
}


}  // namespace

std::string EscapedLogText(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string ReviewLogPath(const std::string& progressFolder) {
  if (!progressFolder.empty() && progressFolder.back() == '/') return progressFolder + "reviews.log";
  return progressFolder + "/reviews.log";
}

std::string ReviewLineText(const ReviewLine& line) {
  std::string out = std::to_string(line.time);
  out += '\t';
  AppendEscaped(out, line.chapter);
  out += '\t';
  AppendEscaped(out, line.card);
  for (const std::string& field :
       {std::to_string(line.connect), std::string(GradeWord(line.grade)), std::to_string(line.intervalBefore),
        std::to_string(line.intervalAfter), std::to_string(line.dueBefore), std::to_string(line.dueAfter)}) {
    out += '\t';
    out += field;
  }
  out += '\n';
  return out;
}

std::optional<ReviewLine> ParseReviewLine(std::string_view text) {
  std::array<std::string_view, kFields> fields;
  std::size_t count = 0;
  for (std::size_t start = 0;; ++count) {
    const std::size_t tab = text.find('\t', start);
    // A tenth field has to be refused before the store below, which would otherwise write past the
    // end of the array.
    if (count == kFields) return std::nullopt;
    fields[count] = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // The loop leaves by break on the last field, before the increment, so count is the index of
  // that field: eight TABs end with count 8, and 8 + 1 is kFields.
  if (count + 1 != kFields) return std::nullopt;

  ReviewLine line;
  auto time = Decimal<std::int64_t>(fields[0], 0, kLatestDue);
  auto chapter = Unescaped(fields[1]);
  auto card = Unescaped(fields[2]);
  auto connect = Decimal<std::int32_t>(fields[3], 0, INT32_MAX);
  auto intervalBefore = Decimal<std::int64_t>(fields[5], 0, kLargestInterval);
  auto intervalAfter = Decimal<std::int64_t>(fields[6], 0, kLargestInterval);
  auto dueBefore = Decimal<std::int64_t>(fields[7], 0, kLatestDue);
  auto dueAfter = Decimal<std::int64_t>(fields[8], 0, kLatestDue);
  if (!time || !chapter || !card || !connect || !intervalBefore || !intervalAfter || !dueBefore || !dueAfter) {
    return std::nullopt;
  }
  bool knownGrade = false;
  for (Grade grade : {Grade::Known, Grade::Almost, Grade::NotKnown}) {
    if (fields[4] == GradeWord(grade)) {
      line.grade = grade;
      knownGrade = true;
    }
  }
  if (!knownGrade) return std::nullopt;
  line.time = *time;
  line.chapter = std::move(*chapter);
  line.card = std::move(*card);
  line.connect = *connect;
  line.intervalBefore = *intervalBefore;
  line.intervalAfter = *intervalAfter;
  line.dueBefore = *dueBefore;
  line.dueAfter = *dueAfter;
  return line;
}

std::vector<ReviewLine> ReadReviewLog(std::string_view text, std::vector<std::size_t>* badLines) {
  std::vector<ReviewLine> lines;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Lines that parse and lines that do not are both counted, so a number in badLines is the
    // line's place in the text. An empty line between two others counts too, and is bad because it
    // has only one field.
    ++number;
    if (auto line = ParseReviewLine(text.substr(start, end - start))) {
      lines.push_back(std::move(*line));
    } else if (badLines) {
      badLines->push_back(number);
    }
    // Steps over the LF, so a log ending in LF gives no extra empty line, and a last line without
    // LF is still read.
    start = end + 1;
  }
  return lines;
}

bool AppendReviewLine(const std::string& path, const ReviewLine& line) {
  // The lock lives until the function returns, so the append is finished before it is let go.
  // Without the lock nothing is written.
  FileLock lock(path);
  return lock.Held() && TheFiles().Append(path, ReviewLineText(line));
}

}  // namespace lantern
