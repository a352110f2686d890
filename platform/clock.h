// Clock: the time of day as the core sees it.
//
// Times are seconds since 1970; the calendar fields come from local time
// through the C library. Tests install a FakeClock and set the time by hand,
// so nothing in the core reads the system clock directly.
#pragma once

#include <cstdint>

namespace lantern {

// Broken-down local time, with the month 1..12 and the full year.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970.
  virtual std::int64_t Now() = 0;
  // The calendar fields of a time, in local time.
  virtual LocalTime ToLocal(std::int64_t seconds) = 0;
  // The inverse: seconds since 1970 of a local calendar time (fields out of range are normalised).
  virtual std::int64_t FromLocal(const LocalTime& local) = 0;
};

// The program-wide clock; the system clock unless a test installed another.
Clock& TheClock();
// Installs clock (nullptr restores the system clock) and returns the previous one.
Clock* SetClock(Clock* clock);

}  // namespace lantern
