// TimeStamp: the 12-digit local time "YYYYMMDDhhmm" that every file stores.
//
// The layout is fixed, so time stamps compare correctly as plain strings and
// callers compare them so. Times come from TheClock(), so tests set the time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lantern::TimeStamp {

// The current local time as a time stamp.
std::string Now();
// A time stamp from seconds since 1970, in local time.
std::string FromTime(std::int64_t seconds);
// Seconds since 1970 of a time stamp (local time); -1 when it is not 12 digits.
std::int64_t ToTime(std::string_view stamp);
// "YYYYMMDD0000" from a date the user typed ("6/9/2001", "06-09-1975",
// "060975"), or an empty string after the date-of-birth message.
std::string ParseDateEntry(std::string_view text, bool american, bool noFuture);
// The duration from `first` to `second` in the same 12-digit layout, every
// month counted as 30 days.
std::string Elapsed(std::string_view first, std::string_view second);
// "DD/MM/YYYY  hh:mm" ("MM/DD/YYYY  hh:mm" when american); dateOnly drops the
// last 6 characters. A text that is not 12 characters gives "InvalidTimeString".
std::string Display(std::string_view stamp, bool american = false, bool dateOnly = false);
// The number as exactly `digits` digits: written after ten zeros, the last
// `digits` characters kept.
std::string PadDigits(long long number, int digits);

}  // namespace lantern::TimeStamp
