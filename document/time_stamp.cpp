#include "document/time_stamp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "document/string_helpers.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace lantern::TimeStamp {
namespace {

// A part of a stamp as a number; a part that lies outside the text reads as 0.
int Part(std::string_view stamp, std::size_t at, std::size_t length) {
  if (at >= stamp.size()) return 0;
  return ParseInt(stamp.substr(at, length));
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string Format(const LocalTime& local) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", std::clamp(local.year, 0, 9999), local.month, local.day,
                local.hour, local.minute);
  return text;
}

}  // namespace

std::string Now() { return FromTime(TheClock().Now()); }

std::string FromTime(std::int64_t seconds) { return Format(TheClock().ToLocal(seconds)); }

std::int64_t ToTime(std::string_view stamp) {
  if (stamp.size() != 12 || !AllDigits(stamp)) return -1;
  LocalTime local;
  local.year = Part(stamp, 0, 4);
  local.month = Part(stamp, 4, 2);
  local.day = Part(stamp, 6, 2);
  local.hour = Part(stamp, 8, 2);
  local.minute = Part(stamp, 10, 2);
  local.second = 0;
  return TheClock().FromLocal(local);
}

std::string ParseDateEntry(std::string_view text, bool american, bool noFuture) {
  auto refuse = [american] {
    ShowMessage(american ? "Date of birth unrecognisable ! \n Please, for example, enter for 6th september 2001 "
                           "-----> 9/6/2001"
                         : "Date of birth unrecognisable ! \n Please, for example, enter for 6th september 2001 "
                           "-----> 6/9/2001");
    return std::string();
  };

  std::string entry(text);
  // Six digits are three two-digit groups; "6/9/75" is also six characters
  // long and is read as written.
  if (entry.size() == 6 && AllDigits(entry)) {
    entry = entry.substr(0, 2) + "/" + entry.substr(2, 2) + "/" + entry.substr(4, 2);
  }
  if (entry.size() < 6) return refuse();
  std::replace(entry.begin(), entry.end(), '-', '/');

  const std::size_t firstSlash = entry.find('/');
  if (firstSlash == std::string::npos) return refuse();
  const std::size_t secondSlash = entry.find('/', firstSlash + 1);
  if (secondSlash == std::string::npos) return refuse();

  int day = ParseInt(std::string_view(entry).substr(0, firstSlash));
  int month = ParseInt(std::string_view(entry).substr(firstSlash + 1, secondSlash - firstSlash - 1));
  if (american) std::swap(day, month);
  // A year that is not a number would read as 0 and pass as 1900.
  const std::string_view yearText = std::string_view(entry).substr(secondSlash + 1);
  const std::size_t yearDigit = yearText.find_first_not_of(" +");
  if (yearDigit == std::string_view::npos || !std::isdigit(static_cast<unsigned char>(yearText[yearDigit]))) {
    return refuse();
  }
  int year = ParseInt(yearText);
  if (year < 0) return refuse();
  if (year < 100) year += 1900;

  if (day < 1 || day > 31 || month < 1 || month > 12) return refuse();
  // A year of more than four digits would not fit the 12-digit stamp.
  if (year > 9999) return refuse();
  if (noFuture && year > TheClock().ToLocal(TheClock().Now()).year) return refuse();

  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d0000", year, month, day);
  return stamp;
}

std::string Elapsed(std::string_view first, std::string_view second) {
  // Field by field from the minutes up, each negative part borrowing one of
  // the next; every month counts as 30 days.
  struct Field {
    std::size_t at, length;
    int carry;  // what one unit of the next field is worth in this one
  };
  static constexpr Field kFields[] = {{10, 2, 60}, {8, 2, 24}, {6, 2, 30}, {4, 2, 12}, {0, 4, 0}};
  std::string parts[5];
  int borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const Field& field = kFields[i];
    int value = Part(second, field.at, field.length) - Part(first, field.at, field.length) - borrow;
    borrow = 0;
    if (value < 0 && field.carry > 0) {
      value += field.carry;
      borrow = 1;
    }
    const std::string text = "0000" + std::to_string(value);
    parts[i] = text.substr(text.size() - field.length);
  }
  return parts[4] + parts[3] + parts[2] + parts[1] + parts[0];
}

std::string Display(std::string_view stamp, bool american, bool dateOnly) {
  if (stamp.size() != 12) return "InvalidTimeString";
  const std::string_view year = stamp.substr(0, 4);
  const std::string_view month = stamp.substr(4, 2);
  const std::string_view day = stamp.substr(6, 2);
  std::string text;
  text.reserve(17);
  text += american ? month : day;
  text += '/';
  text += american ? day : month;
  text += '/';
  text += year;
  text += "  ";
  text += stamp.substr(8, 2);
  text += ':';
  text += stamp.substr(10, 2);
  if (dateOnly) text.resize(text.size() - 6);
  return text;
}

std::string PadDigits(long long number, int digits) {
  if (digits <= 0) return {};
  // Ten zeros in front, or more when more digits are asked for, so the result
  // always has exactly `digits` characters.
  const std::string text = std::string(static_cast<std::size_t>(std::max(10, digits)), '0') + std::to_string(number);
  return text.substr(text.size() - static_cast<std::size_t>(digits));
}

}  // namespace lantern::TimeStamp
