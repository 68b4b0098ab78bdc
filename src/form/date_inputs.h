#pragma once

#include "form/local_date_time.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace meta {
class FieldState;
}
namespace miravolt_api {
class AnyValue;
}

namespace form {

class DateTimePicker;

using DateChangeCallback = std::function<void(const LocalDateTime &)>;

// A date with its picker. Inside a find condition (`conditionValue`, the chosen value of
// the condition) a date choice of the server shows in place of the date: the relative date
// text for the choice "1", else the choice's name.
class SimpleDateInput final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false;
        // The value is a date (not the date part of a date-time).
        bool dateField = true;
        miravolt_api::AnyValue *conditionValue = nullptr;
        std::function<void()> onFilterEdited;
    };

    SimpleDateInput(LocalDateTime value, DateChangeCallback onChanged, Options options, QWidget *parent = nullptr);
    SimpleDateInput(LocalDateTime value, DateChangeCallback onChanged, QWidget *parent = nullptr)
        : SimpleDateInput(std::move(value), std::move(onChanged), Options{}, parent)
    {
    }

    // None while a date choice is shown.
    DateTimePicker *picker() const { return m_picker; }
    // Opens the date picker and reports the confirmed day as 00:00:00 UTC.
    void openPicker();

private:
    LocalDateTime m_value;
    DateChangeCallback m_onChanged;
    Options m_options;
    DateTimePicker *m_picker = nullptr;
};

// A time (hour and minute) with its picker.
class TimeInput final : public QWidget {
    Q_OBJECT
public:
    TimeInput(QTime time, std::function<void(const QTime &)> onChanged, bool readOnly, QWidget *parent = nullptr);

    DateTimePicker *picker() const { return m_picker; }
    void openPicker();

private:
    QTime m_time;
    std::function<void(const QTime &)> m_onChanged;
    DateTimePicker *m_picker;
};

// A date and a time side by side. The owner rebuilds it with each reported value.
class SimpleDateTimeInput final : public QWidget {
    Q_OBJECT
public:
    SimpleDateTimeInput(LocalDateTime value, DateChangeCallback onChanged, bool readOnly, QWidget *parent = nullptr);

    SimpleDateInput *dateInput() const { return m_date; }
    TimeInput *timeInput() const { return m_time; }

private:
    SimpleDateInput *m_date;
    TimeInput *m_time;
};

// The record-form input of a date field (or, with `withTime`, of a date-time field): shows
// the field's value and writes each new one, or hands it to the change callback. A date holds
// its picker itself (a form holds many of them, and each widget costs in showing, laying out
// and destroying it); a date-time holds a `SimpleDateTimeInput`. The input is made anew only
// when the value or the read-only state it shows changes.
class DateInput final : public QWidget {
    Q_OBJECT
public:
    DateInput(meta::FieldState &fieldState, DateChangeCallback onChanged = {}, QWidget *parent = nullptr,
              bool withTime = false);
    ~DateInput() override;

    // The field's current value as a date.
    static LocalDateTime valueOf(const meta::FieldState &fieldState);
    // The picker of a date; none for a date-time.
    DateTimePicker *picker() const;
    // Opens the date picker of a date and writes the confirmed day (as 00:00:00 UTC).
    void openPicker();
    SimpleDateTimeInput *dateTimeInput() const;

private:
    void rebuild();
    void write(const LocalDateTime &value);

    meta::FieldState &m_fieldState;
    DateChangeCallback m_onChanged;
    bool m_withTime;
    int m_listener = -1;
    // The value and read-only state the present input shows.
    LocalDateTime m_value;
    bool m_readOnly = false;
    QPointer<QWidget> m_input;
};

// The record-form input of a date-time field.
class DateTimeInput final : public QWidget {
    Q_OBJECT
public:
    DateTimeInput(meta::FieldState &fieldState, DateChangeCallback onChanged = {}, QWidget *parent = nullptr);

    DateInput *input() const { return m_input; }

private:
    DateInput *m_input;
};

} // namespace form
