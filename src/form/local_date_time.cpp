/*
 * Converts a wire timestamp to and from UTC and local time, and derives from it the texts and
 * starting values of date and time inputs. The zero timestamp stands for no value, so the
 * conversions test for it before they read the instant. An edit reads the current value in local
 * time, replaces its day or its time, and builds a new instant from the result.
 */
#include "form/local_date_time.h"

#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QTimeZone>

namespace form {

LocalDateTime LocalDateTime::now() { return fromDateTime(meta::clock().now()); }

LocalDateTime LocalDateTime::fromDateTime(const QDateTime &instant)
{
    return LocalDateTime(meta::dateTimeToTimestamp(instant));
}

LocalDateTime LocalDateTime::fromTimestampValue(const miravolt_api::TimestampValue &value)
{
    return value.has_value() ? LocalDateTime(value.value()) : LocalDateTime();
}

LocalDateTime LocalDateTime::utcMidnight(const QDate &day)
{
    return fromDateTime(QDateTime(day, QTime(0, 0), QTimeZone::utc()));
}

std::optional<google::protobuf::Timestamp> LocalDateTime::timestamp() const
{
    if (!hasValue())
        return std::nullopt;
    return m_timestamp;
}

std::optional<QDateTime> LocalDateTime::utc() const
{
    if (!hasValue())
        return std::nullopt;
    return meta::timestampToDateTime(m_timestamp).toUTC();
}

std::optional<QDateTime> LocalDateTime::dateTime() const
{
    if (!hasValue())
        return std::nullopt;
    return meta::timestampToDateTime(m_timestamp).toLocalTime();
}

miravolt_api::TimestampValue LocalDateTime::timestampValue() const
{
    miravolt_api::TimestampValue value;
    if (hasValue())
        *value.mutable_value() = m_timestamp;
    return value;
}

bool LocalDateTime::isUtcMidnight() const
{
    // A day has 86400 seconds: 1704067200, the start of 1 January 2024 UTC, leaves remainder 0,
    // while an hour later leaves 3600.
    return hasValue() && m_timestamp.seconds() % 86400 == 0 && m_timestamp.nanos() == 0;
}

std::optional<LocalDateTime> LocalDateTime::withTime(int hour, int minute) const
{
    const auto local = dateTime();
    if (!local)
        return std::nullopt;
    return fromDateTime(QDateTime(local->date(), QTime(hour, minute), Qt::LocalTime));
}

std::optional<QDate> DateInputRules::shownDay(const LocalDateTime &value, bool dateField)
{
    if (!value.hasValue())
        return std::nullopt;
    // Local reading would move such a day west of Greenwich: 5 March 00:00 UTC is still 4 March,
    // 19:00, at UTC-5.
    if (dateField && value.isUtcMidnight())
        return value.utc()->date();
    return value.dateTime()->date();
}

QString DateInputRules::dateText(const LocalDateTime &value, bool dateField)
{
    const auto day = shownDay(value, dateField);
    return day ? day->toString(QStringLiteral("dd/MM/yyyy")) : selectDate;
}

QDate DateInputRules::pickerInitialDate(const LocalDateTime &value, bool dateField)
{
    return shownDay(value, dateField).value_or(meta::clock().now().toLocalTime().date());
}

QTime DateInputRules::shownTime(const LocalDateTime &value)
{
    const auto local = value.dateTime();
    // Seconds are dropped, so 14:35:50 gives 14:35 and combineDay then stores 14:35:00.
    return local ? QTime(local->time().hour(), local->time().minute()) : QTime(0, 0);
}

QString DateInputRules::timeText(const QTime &time)
{
    // A real local midnight gets the same prompt as an unset time, because shownTime answers 00:00
    // for both.
    if (time.hour() == 0 && time.minute() == 0)
        return selectTime;
    return pad(time.hour()) + QLatin1Char(':') + pad(time.minute());
}

QString DateInputRules::pad(int number) { return QString::number(number).rightJustified(2, QLatin1Char('0')); }

LocalDateTime DateInputRules::combineDay(const LocalDateTime &value, const QDate &pickedDay)
{
    const QTime time = shownTime(value);
    return LocalDateTime::fromDateTime(QDateTime(pickedDay, time, Qt::LocalTime));
}

std::optional<LocalDateTime> DateInputRules::combineTime(const LocalDateTime &value, const QTime &picked)
{
    // Without a value there is no day to attach the time to, so the result is empty.
    return value.withTime(picked.hour(), picked.minute());
}

} // namespace form
