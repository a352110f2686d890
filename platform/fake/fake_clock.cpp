/*
 * Converts times with gmtime_r and timegm, which ignore the machine's time zone, so ToLocal and
 * FromLocal mirror each other; SetLocal goes through FromLocal.
 */
#include "platform/fake/fake_clock.h"

#include <ctime>

namespace lantern {

LocalTime FakeClock::ToLocal(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t FakeClock::FromLocal(const LocalTime& local) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so March 2004 is stored as 104 and 2.
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  return static_cast<std::int64_t>(timegm(&tm));
}

void FakeClock::SetLocal(int year, int month, int day, int hour, int minute, int second) {
  now_ = FromLocal({year, month, day, hour, minute, second});
}

}  // namespace lantern
