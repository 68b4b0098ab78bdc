/*
 * Turns protobuf timestamps into date texts, going through a UTC QDateTime that
 * formatTimestampWithTime then shifts to local time.
 */
#include "meta/text/timestamp_format.h"

#include <QDateTime>
#include <QTimeZone>

namespace meta {

namespace {

QDateTime instantOf(const google::protobuf::Timestamp &timestamp)
{
    // Anything below a millisecond is cut off: 1 second and 250900000 nanos make 1250 ms.
    return QDateTime::fromMSecsSinceEpoch(timestamp.seconds() * 1000 + timestamp.nanos() / 1000000, QTimeZone::utc());
}

} // namespace

QString formatTimestamp(const google::protobuf::Timestamp &timestamp)
{
    return instantOf(timestamp).toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatTimestampWithTime(const google::protobuf::Timestamp &timestamp)
{
    return instantOf(timestamp).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace meta
