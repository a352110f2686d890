// FakeClock: a clock that stands still until a test moves it.
//
// Local time is taken to be UTC, so a test's expected time stamps do not
// depend on the time zone of the machine that runs it.
#pragma once

#include "platform/clock.h"

namespace lantern {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t now = 1078131900 /* 2004-03-01 09:05 */) : now_(now) {}

  std::int64_t Now() override { return now_; }
  LocalTime ToLocal(std::int64_t seconds) override;
  std::int64_t FromLocal(const LocalTime& local) override;

  void Set(std::int64_t now) { now_ = now; }
  // Sets the time from local calendar fields.
  void SetLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  void Advance(std::int64_t seconds) { now_ += seconds; }

 private:
  std::int64_t now_;
};

}  // namespace lantern
