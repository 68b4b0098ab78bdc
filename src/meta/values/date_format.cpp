/*
 * Formats instants with a pattern and a zone, and converts between protobuf time stamps and
 * QDateTime. Time stamps are first turned into a UTC QDateTime, then moved to the format's zone.
 * The three shared formats are built on first use and live until the program ends.
 */
#include "meta/values/date_format.h"

#include <QLocale>
#include <QTimeZone>

namespace meta {

DateFormat::DateFormat(QString pattern, Zone zone) : m_pattern(std::move(pattern)), m_zone(zone) {}

QString DateFormat::format(const QDateTime &instant) const
{
    // A fixed locale keeps day and month names English whatever the system language.
    static const QLocale english(QLocale::English);
    const QDateTime shown = m_zone == Zone::utc ? instant.toUTC() : instant.toLocalTime();
    return english.toString(shown, m_pattern);
}

QString DateFormat::format(const google::protobuf::Timestamp &instant) const
{
    return format(timestampToDateTime(instant));
}

const DateFormat &dateFormat()
{
    static const DateFormat format(QStringLiteral("ddd, MMM d yyyy"), DateFormat::Zone::local);
    return format;
}

const DateFormat &timestampFormat()
{
    static const DateFormat format(QStringLiteral("yyyy-MM-dd HH:mm"), DateFormat::Zone::utc);
    return format;
}

const DateFormat &dateFormatForTitle()
{
    static const DateFormat format(QStringLiteral("dddd, d MMMM yyyy HH:mm AP"), DateFormat::Zone::local);
    return format;
}

QDateTime timestampToDateTime(const google::protobuf::Timestamp &instant)
{
    // Nanoseconds below a whole millisecond are cut off.
    const qint64 milliseconds = instant.seconds() * 1000 + instant.nanos() / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
}

google::protobuf::Timestamp dateTimeToTimestamp(const QDateTime &instant)
{
    const qint64 milliseconds = instant.toMSecsSinceEpoch();
    qint64 seconds = milliseconds / 1000;
    qint64 rest = milliseconds % 1000;
    // Division truncates towards zero, but a Timestamp's nanos must not be negative, so a second
    // is borrowed: -1 ms becomes seconds -1 and nanos 999000000.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(seconds);
    stamp.set_nanos(static_cast<std::int32_t>(rest * 1'000'000));
    return stamp;
}

} // namespace meta
