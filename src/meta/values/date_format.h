#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <QDateTime>
#include <QString>

namespace meta {

// A date pattern in the English locale, with the time zone it shows instants in.
class DateFormat {
public:
    enum class Zone { local, utc };

    DateFormat(QString pattern, Zone zone);

    const QString &pattern() const { return m_pattern; }
    Zone zone() const { return m_zone; }

    QString format(const QDateTime &instant) const;
    QString format(const google::protobuf::Timestamp &instant) const;

private:
    QString m_pattern;
    Zone m_zone;
};

// "Tue, Mar 5 2024", local time: values and the current-inspector field.
const DateFormat &dateFormat();
// "2024-03-05 14:30", UTC: debug text of date values.
const DateFormat &timestampFormat();
// "Tuesday, 5 March 2024 14:30 PM", local time (HH stays 00-23): the title of a condition-history entry.
const DateFormat &dateFormatForTitle();

// The instant of a time stamp (milliseconds kept), in UTC.
QDateTime timestampToDateTime(const google::protobuf::Timestamp &instant);
// The time stamp of an instant.
google::protobuf::Timestamp dateTimeToTimestamp(const QDateTime &instant);

} // namespace meta
