/*
 * Pins the shared date patterns and the conversion between QDateTime and protobuf timestamps.
 */
#include "meta/values/date_format.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(DateFormatTest, TheThreeSharedFormats)
{
    const QDateTime localAfternoon(QDate(2024, 3, 5), QTime(14, 30));
    EXPECT_EQ(meta::dateFormat().format(localAfternoon), "Tue, Mar 5 2024");
    // The title pattern shows a 24-hour clock and still adds the PM marker.
    EXPECT_EQ(meta::dateFormatForTitle().format(localAfternoon), "Tuesday, 5 March 2024 14:30 PM");

    const QDateTime utc(QDate(2024, 3, 5), QTime(14, 30, 59), QTimeZone::utc());
    // Seconds are cut, not rounded, so 14:30:59 stays 14:30.
    EXPECT_EQ(meta::timestampFormat().format(utc.toLocalTime()), "2024-03-05 14:30");
    EXPECT_EQ(meta::timestampFormat().format(meta::dateTimeToTimestamp(utc)), "2024-03-05 14:30");
}

TEST(DateFormatTest, TimestampsKeepMillisecondsBeforeTheEpochToo)
{
    const QDateTime before(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc());
    const auto stamp = meta::dateTimeToTimestamp(before);
    // Nanos count forward from the second below: half a second before the epoch is -1 s plus
    // 500,000,000 ns.
    EXPECT_EQ(stamp.seconds(), -1);
    EXPECT_EQ(stamp.nanos(), 500'000'000);
    EXPECT_EQ(meta::timestampToDateTime(stamp), before);
}

} // namespace
