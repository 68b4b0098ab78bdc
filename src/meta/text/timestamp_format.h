#pragma once

// The two date texts of titles and descriptive texts.

#include <google/protobuf/timestamp.pb.h>

#include <QString>

namespace meta {

// The date in UTC, "yyyy-MM-dd".
QString formatTimestamp(const google::protobuf::Timestamp &timestamp);

// The date and time in the local time zone, "dd/MM/yyyy HH:mm:ss".
QString formatTimestampWithTime(const google::protobuf::Timestamp &timestamp);

} // namespace meta
