/*
 * Shows dates and times as boxes that open a picker, and passes on what the user confirms. A tap
 * starts a coroutine that awaits the picker and calls back if the widget it was opened from still
 * exists. The simple inputs keep the value they were made with and only report a new one, so their
 * owner has to build them again. DateInput does this for a record field: a picked value goes to
 * its callback or into the field, and a notice from the field makes it compare and, on a change,
 * replace its inner input.
 */
#include "form/date_inputs.h"

#include "form/date_time_picker.h"
#include "form/today_calculation.h"
#include "form/field_write.h"
#include "meta/records/field_state.h"
#include "meta/values/date_time_value.h"
#include "meta/values/date_value.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>


namespace form {

namespace {

// The arguments are taken by value because they live on in the coroutine while the picker is open,
// after the caller has returned. `from` turns null if its widget is destroyed meanwhile, and the
// result is then dropped, which is what lets `report` capture a widget's `this`.
QCoro::Task<void> pickDay(QPointer<QWidget> from, DateTimePickerService::DateRequest request, DateChangeCallback report)
{
    const std::optional<QDate> day = co_await dateTimePickers(from).pickDate(from, request);
    if (from && day)
        report(LocalDateTime::utcMidnight(*day));
}

QCoro::Task<void> pickTime(QPointer<QWidget> from, QTime initial, std::function<void(const QTime &)> report)
{
    const std::optional<QTime> time = co_await dateTimePickers(from).pickTime(from, initial);
    if (from && time)
        report(*time);
}

// Opens the date picker over `from` for `value`; a day confirmed while `from` is still there
// is reported as 00:00:00 UTC.
void openDatePicker(QWidget *from, const LocalDateTime &value, bool dateField, const DateChangeCallback &onChanged)
{
    DateTimePickerService::DateRequest request{DateInputRules::pickerInitialDate(value, dateField),
                                               DateInputRules::minimumDate(), DateInputRules::maximumDate(),
                                               DateInputRules::pickerLocale()};
    // The task is not kept, as QCoro runs it on without its handle. The callback is copied into
    // the closure because the reference may be stale by the time a day is confirmed.
    pickDay(from, request, [onChanged](const LocalDateTime &picked) {
        if (onChanged)
            onChanged(picked);
    });
}

// The name of a date choice, tappable to open the picker.
class ChoiceLabel final : public QLabel {
public:
    ChoiceLabel(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QLabel(text, parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("dateChoice"));
        setContentsMargins(5, 5, 5, 5);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

SimpleDateInput::SimpleDateInput(LocalDateTime value, DateChangeCallback onChanged, Options options, QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_onChanged(std::move(onChanged)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("SimpleDateInput"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The condition value is not owned, and the closure below keeps the bare pointer, so it has to
    // outlive this widget.
    miravolt_api::AnyValue *condition = m_options.conditionValue;
    if (condition && condition->has_datechoice()) {
        const miravolt_api::DateChoice &choice = condition->datechoice();
        if (choice.id() == "1") {
            auto *relative = new TodayCalculationInput(
                QString::fromStdString(choice.name()),
                [condition](const QString &text) {
                    // The choice is replaced in place in the condition's value.
                    miravolt_api::DateChoice next;
                    // Only the id and the name are carried over; anything else in the choice is
                    // reset. With the id still "1", an input built again from this condition shows
                    // the relative text once more.
                    next.set_id(condition->datechoice().id());
                    next.set_name(text.toStdString());
                    *condition->mutable_datechoice() = next;
                },
                m_options.onFilterEdited, this);
            layout->addWidget(relative);
            setFocusProxy(relative);
        } else {
            layout->addWidget(new ChoiceLabel(QString::fromStdString(choice.name()), [this] { openPicker(); }, this));
        }
        return;
    }
    m_picker = new DateTimePicker(DateInputRules::dateText(m_value, m_options.dateField), QStringLiteral("calendar"),
                                  m_options.readOnly, this);
    connect(m_picker, &DateTimePicker::tapped, this, &SimpleDateInput::openPicker);
    layout->addWidget(m_picker);
    setFocusProxy(m_picker);
}

void SimpleDateInput::openPicker()
{
    // ChoiceLabel reports taps whatever the read-only state, so the check has to be made here as
    // well as in the picker box.
    if (m_options.readOnly)
        return;
    openDatePicker(this, m_value, m_options.dateField, m_onChanged);
}

TimeInput::TimeInput(QTime time, std::function<void(const QTime &)> onChanged, bool readOnly, QWidget *parent)
    : QWidget(parent), m_time(time), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("TimeInput"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker = new DateTimePicker(DateInputRules::timeText(time), QStringLiteral("access_time"), readOnly, this);
    connect(m_picker, &DateTimePicker::tapped, this, &TimeInput::openPicker);
    layout->addWidget(m_picker);
    setFocusProxy(m_picker);
}

void TimeInput::openPicker()
{
    if (m_picker->readOnly())
        return;
    // The callback is copied instead of reached through `this`. A pick does not change m_time, so
    // the box shows the old time until the owner makes a new input.
    pickTime(this, m_time, [onChanged = m_onChanged](const QTime &picked) {
        if (onChanged)
            onChanged(picked);
    });
}

SimpleDateTimeInput::SimpleDateTimeInput(LocalDateTime value, DateChangeCallback onChanged, bool readOnly,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SimpleDateTimeInput"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // The picked day arrives as midnight UTC and has to be read back in UTC: 9 March 00:00 UTC is
    // still 8 March 19:00 in a zone five hours behind, so a local reading would give the wrong
    // day.
    m_date = new SimpleDateInput(
        value,
        [value, onChanged](const LocalDateTime &picked) {
            // The picked calendar day itself (stored as 00:00 UTC) with the time held now.
            if (onChanged)
                onChanged(DateInputRules::combineDay(value, picked.utc()->date()));
        },
        SimpleDateInput::Options{.readOnly = readOnly, .dateField = false}, this);
    // Both closures combine with the value given at construction. If the owner did not rebuild
    // after a new day was reported, picking a time would bring the old day back.
    m_time = new TimeInput(
        DateInputRules::shownTime(value),
        [value, onChanged](const QTime &picked) {
            if (const auto next = DateInputRules::combineTime(value, picked); next && onChanged)
                onChanged(*next);
        },
        DateInputRules::timeReadOnly(value, readOnly), this);
    row->addWidget(m_date, 1);
    row->addWidget(m_time, 1);
}

DateInput::DateInput(meta::FieldState &fieldState, DateChangeCallback onChanged, QWidget *parent, bool withTime)
    : QWidget(parent), m_fieldState(fieldState), m_onChanged(std::move(onChanged)), m_withTime(withTime)
{
    setObjectName(withTime ? QStringLiteral("DateTimeInput") : QStringLiteral("DateInput"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    m_listener = m_fieldState.addListener([this] { rebuild(); });
}

// The listener captures `this` and must be gone before the object is. The field state is held by
// reference, so it has to outlive the input.
DateInput::~DateInput() { m_fieldState.removeListener(m_listener); }

// Any payload but a Timestamp message, a null message included, gives a default LocalDateTime.
LocalDateTime DateInput::valueOf(const meta::FieldState &fieldState)
{
    const meta::LooseValue payload = fieldState.getCurrentValue()->loosePayload();
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *timestamp = dynamic_cast<const google::protobuf::Timestamp *>(message->get()))
            return LocalDateTime(*timestamp);
    }
    return LocalDateTime();
}

DateTimePicker *DateInput::picker() const { return qobject_cast<DateTimePicker *>(m_input.data()); }

void DateInput::openPicker()
{
    DateTimePicker *shown = picker();
    if (!shown || m_readOnly)
        return;
    // Over the picker: a day confirmed once the input shows a new value (and a new picker) is
    // dropped.
    openDatePicker(shown, m_value, true, [this](const LocalDateTime &next) { write(next); });
}

SimpleDateTimeInput *DateInput::dateTimeInput() const { return qobject_cast<SimpleDateTimeInput *>(m_input.data()); }

void DateInput::rebuild()
{
    const LocalDateTime value = valueOf(m_fieldState);
    const bool readOnly = m_fieldState.readOnly();
    // Each notice of the record comes here (another field's edit, a check-in): an input that
    // shows the value and the read-only state it shows already is kept, with its focus and its
    // place in the Tab order.
    if (m_input && value == m_value && readOnly == m_readOnly)
        return;
    if (m_input) {
        // The old input may be the one reporting right now.
        m_input->hide();
        // Until the event loop deletes it, the old input is still in the layout, but a hidden
        // widget takes no space there, so the new one gets the whole row.
        m_input->deleteLater();
    }
    m_value = value;
    m_readOnly = readOnly;
    if (m_withTime) {
        m_input = new SimpleDateTimeInput(m_value, [this](const LocalDateTime &next) { write(next); }, m_readOnly, this);
    } else {
        auto *picker = new DateTimePicker(DateInputRules::dateText(m_value, true), QStringLiteral("calendar"), m_readOnly,
                                          this);
        connect(picker, &DateTimePicker::tapped, this, &DateInput::openPicker);
        m_input = picker;
    }
    layout()->addWidget(m_input);
    setFocusProxy(m_input);
}

// With a callback set, the field itself is left alone and the callback decides what happens to the
// value.
void DateInput::write(const LocalDateTime &value)
{
    if (m_onChanged) {
        m_onChanged(value);
        return;
    }
    // Stays null for a value with no timestamp; the field is then given a value object that holds
    // none.
    std::shared_ptr<const google::protobuf::Timestamp> timestamp;
    if (const auto held = value.timestamp())
        timestamp = std::make_shared<const google::protobuf::Timestamp>(*held);
    const meta::ValuePtr next = m_withTime ? meta::ValuePtr(std::make_shared<const meta::DateTimeValue>(timestamp))
                                           : meta::ValuePtr(std::make_shared<const meta::DateValue>(timestamp));
    writeField(m_fieldState, next);
}

DateTimeInput::DateTimeInput(meta::FieldState &fieldState, DateChangeCallback onChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The object name "DateTimeInput" is set on this inner input; the wrapper sets none of its
    // own.
    m_input = new DateInput(fieldState, std::move(onChanged), this, true);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
}

} // namespace form

#include "moc_date_inputs.cpp"
