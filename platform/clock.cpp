/*
 * Reads the system time and converts it to and from local calendar fields through the C library,
 * behind one process-wide pointer that SetClock can swap.
 */
#include "platform/clock.h"

#include <ctime>

namespace lantern {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t Now() override { return static_cast<std::int64_t>(std::time(nullptr)); }

  LocalTime ToLocal(std::int64_t seconds) override {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }

  std::int64_t FromLocal(const LocalTime& local) override {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // -1 makes mktime work out daylight saving itself; the 0 from tm{} would claim standard time
    // and put summer times off by an hour.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
  }
};

SystemClock systemClock;
Clock* currentClock = &systemClock;

}  // namespace

Clock& TheClock() { return *currentClock; }

Clock* SetClock(Clock* clock) {
  // Null stands for the system clock, so passing the result back to SetClock restores what was
  // installed before.
  Clock* previous = currentClock == &systemClock ? nullptr : currentClock;
  currentClock = clock ? clock : &systemClock;
  return previous;
}

}  // namespace lantern
