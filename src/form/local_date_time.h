#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace miravolt_api {
class TimestampValue;
}

namespace form {

// One instant as a wire Timestamp, read in the local time zone. Holds no value when neither
// seconds nor nanoseconds are set.
class LocalDateTime {
public:
    LocalDateTime() = default;
    explicit LocalDateTime(const google::protobuf::Timestamp &timestamp) : m_timestamp(timestamp) {}

    // The current instant of the clock in force.
    static LocalDateTime now();
    static LocalDateTime fromDateTime(const QDateTime &instant);
    // A copy of the value's timestamp when its `value` is set, else no value.
    static LocalDateTime fromTimestampValue(const miravolt_api::TimestampValue &value);
    // 00:00:00 UTC of `day`: how a date picked in a picker is stored.
    static LocalDateTime utcMidnight(const QDate &day);

    bool hasValue() const { return m_timestamp.seconds() != 0 || m_timestamp.nanos() != 0; }
    std::optional<google::protobuf::Timestamp> timestamp() const;
    std::optional<QDateTime> utc() const;
    std::optional<QDateTime> dateTime() const;
    miravolt_api::TimestampValue timestampValue() const;
    // Exactly 00:00:00 UTC of some day.
    bool isUtcMidnight() const;

    // `hour`:`minute`:00 local time of this value's local day; none without a value.
    std::optional<LocalDateTime> withTime(int hour, int minute) const;
    // The local midnight of the value's local day.
    std::optional<LocalDateTime> date() const { return withTime(0, 0); }

    friend bool operator==(const LocalDateTime &a, const LocalDateTime &b)
    {
        return a.m_timestamp.seconds() == b.m_timestamp.seconds() && a.m_timestamp.nanos() == b.m_timestamp.nanos();
    }

private:
    google::protobuf::Timestamp m_timestamp;
};

// The texts and picker rules of the date and time inputs.
struct DateInputRules {
    static inline const QString selectDate = QStringLiteral("Select date");
    static inline const QString selectTime = QStringLiteral("Select time");
    static QDate minimumDate() { return QDate(1500, 1, 1); }
    static QDate maximumDate() { return QDate(2500, 1, 1); }
    static QLocale pickerLocale() { return QLocale(QLocale::English, QLocale::UnitedKingdom); }

    // The calendar day a value shows. A date field's value at exactly 00:00:00 UTC is that
    // UTC day (the picker stored it so); any other instant is read in local time.
    static std::optional<QDate> shownDay(const LocalDateTime &value, bool dateField);
    // "Select date", or the shown day as "dd/MM/yyyy".
    static QString dateText(const LocalDateTime &value, bool dateField);
    // The shown day, or today (local) without a value.
    static QDate pickerInitialDate(const LocalDateTime &value, bool dateField);

    // The local hour and minute of a value; 00:00 without one.
    static QTime shownTime(const LocalDateTime &value);
    // "Select time" for 00:00, else "HH:mm".
    static QString timeText(const QTime &time);
    // The decimal text, left-padded with "0" to two characters.
    static QString pad(int number);
    static bool timeReadOnly(const LocalDateTime &value, bool readOnly) { return readOnly || !value.hasValue(); }

    // The picked day with the time the value has now (00:00 without one), in local time.
    static LocalDateTime combineDay(const LocalDateTime &value, const QDate &pickedDay);
    // The value's local day at the picked time; none without a value.
    static std::optional<LocalDateTime> combineTime(const LocalDateTime &value, const QTime &picked);
};

} // namespace form
