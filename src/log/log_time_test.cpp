/*
 * Checks the log line's exact text and 25-character length, its refusal of out-of-range fields,
 * and that this machine's current clock converts into a time it accepts.
 */
#include "log/log_time.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(LogTimeTest, IsTwentyFiveCharactersWithALeadingZeroDay) {
  EXPECT_EQ(formatLogTime({2026, 12, 5, 7, 3, 9, 6}), u"Sat Dec 05 07:03:09 2026\n");
  // Weekday 0 names Sunday, and second 60 is accepted.
  EXPECT_EQ(formatLogTime({1999, 1, 31, 23, 59, 60, 0}), u"Sun Jan 31 23:59:60 1999\n");
  EXPECT_EQ(formatLogTime({2026, 12, 5, 7, 3, 9, 6})->size(), 25u);
}

TEST(LogTimeTest, RefusesWhatTheFormCannotHold) {
  // Each case is one past its limit: year 10000, month 13, weekday 7.
  EXPECT_FALSE(formatLogTime({10000, 1, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(formatLogTime({2026, 13, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(formatLogTime({2026, 1, 1, 0, 0, 0, 7}));
}

TEST(LogTimeTest, NowConvertsOnThisMachine) {
  const std::optional<std::int64_t> now = os::secondsSinceEpoch();
  ASSERT_TRUE(now);
  const std::optional<os::LocalTime> local = os::toLocalTime(*now);
  ASSERT_TRUE(local);
  EXPECT_TRUE(formatLogTime(*local));
}

}  // namespace
}  // namespace lumora
