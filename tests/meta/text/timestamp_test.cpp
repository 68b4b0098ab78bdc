/*
 * Pins the text and JSON forms of protobuf timestamps: the plain date is taken in UTC while the
 * date with time follows the local zone, and the JSON form uses field numbers as keys.
 */
#include "meta/text/timestamp_format.h"
#include "meta/json/timestamp_json_converter.h"
#include "support/local_zone.h"
#include "wire/json_text.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <optional>

using namespace meta;
using google::protobuf::Timestamp;

namespace {

using testing_support::LocalZone;

Timestamp at(std::int64_t seconds, int nanos = 0)
{
    Timestamp t;
    t.set_seconds(seconds);
    t.set_nanos(nanos);
    return t;
}

TEST(Timestamp, DateInUtcAndDateTimeInLocalTime)
{
    // Auckland is 13 hours ahead of UTC in December, so 23:30 UTC is already 12:30 on the next day
    // there and the two formatters must disagree on the date.
    LocalZone auckland("Pacific/Auckland");
    const Timestamp newYearsEve = at(QDateTime(QDate(2023, 12, 31), QTime(23, 30), QTimeZone::utc()).toSecsSinceEpoch());
    EXPECT_EQ(formatTimestamp(newYearsEve), QStringLiteral("2023-12-31"));
    EXPECT_EQ(formatTimestampWithTime(newYearsEve), QStringLiteral("01/01/2024 12:30:00"));
}

TEST(Timestamp, JsonConverterRoundTrip)
{
    EXPECT_EQ(TimestampJsonConverter::toJson(at(1700000000, 5)).dump(), R"({"1":"1700000000","2":5})");
    // A zero field is left out, so a default timestamp becomes an empty object.
    EXPECT_EQ(TimestampJsonConverter::toJson(at(1700000000)).dump(), R"({"1":"1700000000"})");
    EXPECT_EQ(TimestampJsonConverter::toJson(Timestamp()).dump(), "{}");

    const std::shared_ptr<const Timestamp> read =
        TimestampJsonConverter::fromJson(wire::parseJsonText(R"({"1":"1700000000","2":5})"));
    EXPECT_EQ(read->seconds(), 1700000000);
    EXPECT_EQ(read->nanos(), 5);
    // Seconds are read from a JSON number as well as from a string; this one is the start of year
    // 1 in UTC.
    EXPECT_EQ(TimestampJsonConverter::fromJson(wire::parseJsonText(R"({"1":-62135596800})"))->seconds(),
              -62135596800);
    EXPECT_EQ(TimestampJsonConverter::fromNullableJson(nullptr), nullptr);
    EXPECT_TRUE(TimestampJsonConverter::toNullableJson(nullptr).is_null());
    // Digits followed by other text and a root that is not an object both throw.
    EXPECT_THROW(TimestampJsonConverter::fromJson(wire::parseJsonText(R"({"1":"12x"})")), std::invalid_argument);
    EXPECT_THROW(TimestampJsonConverter::fromJson(wire::parseJsonText("[1]")), std::invalid_argument);
}

} // namespace
