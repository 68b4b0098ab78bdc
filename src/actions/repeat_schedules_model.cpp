/*
 * Holds the repeat schedules of a record as editable rows and writes them back as one list through
 * the record controller. Rows are loaded from the schedules field at construction and again when
 * the controller reports a change. An edit changes m_schedules first, may recompute the row's next
 * date, and then passes the same-day check in editDone(): if it passes the list is written,
 * otherwise m_unwritten keeps the rows from being reloaded over. The selection is a copy of a
 * schedule, not a row number, so it survives sorting and reloading. Listeners redraw on changed().
 */
#include "actions/repeat_schedules_model.h"

#include "form/combo_display_text.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record_controller.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/object_value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <set>

namespace actions {

using miravolt_api::ActionSchedule;
using miravolt_api::ActionScheduleList;
using miravolt_api::ActionScheduleType;

namespace {

constexpr const char *scheduleCopyUserFieldsName = "CopyRepeatableUF";
constexpr const char *scheduleCopyDocumentLinksName = "CopyRepeatableDocs";

// Relies on the units being numbered without gaps from Day to Year.
bool scheduleUnitKnown(int unit)
{
    return unit >= miravolt_api::Day && unit <= miravolt_api::Year;
}

// Months of one cycle for "Month" and "Year".
int scheduleCycleMonths(const ActionSchedule &schedule)
{
    return schedule.repeatcycleunits() == miravolt_api::Year ? schedule.duration() * 12 : schedule.duration();
}

// Local time, because the rules below compare calendar days as the user sees them.
QDateTime scheduleDate(const google::protobuf::Timestamp &stamp)
{
    return meta::timestampToDateTime(stamp).toLocalTime();
}

// A date-time out of a record's loose value: a date-time, a Timestamp or a TimestampValue.
std::optional<QDateTime> scheduleLooseDate(const meta::LooseValue &value)
{
    if (const auto *date = std::get_if<QDateTime>(&value); date && date->isValid())
        return date->toLocalTime();
    if (const auto *message = std::get_if<meta::WireMessage>(&value); message && *message) {
        // A Timestamp of zero seconds and nanos counts as no date, so the caller falls back to now
        // instead of counting from 1970. In the wrapped form has_value() decides this.
        if (const auto *stamp = dynamic_cast<const google::protobuf::Timestamp *>(message->get()))
            return stamp->seconds() == 0 && stamp->nanos() == 0 ? std::nullopt
                                                                 : std::optional<QDateTime>(scheduleDate(*stamp));
        if (const auto *wrapped = dynamic_cast<const miravolt_api::TimestampValue *>(message->get());
            wrapped && wrapped->has_value())
            return scheduleDate(wrapped->value());
    }
    return std::nullopt;
}

// The cast shares ownership of the message, so the list stays valid after the payload is gone.
// Another kind of value gives null.
std::shared_ptr<const ActionScheduleList> scheduleListOf(const meta::ValuePtr &value)
{
    if (!value)
        return nullptr;
    const meta::LooseValue payload = value->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    return message ? std::dynamic_pointer_cast<const ActionScheduleList>(*message) : nullptr;
}

bool sameSchedule(const ActionSchedule &a, const ActionSchedule &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

} // namespace

// Gives the first date on or after today that lies a whole number of cycles from the start, as far
// as the cycles reach. A start of today moves one cycle on whatever the cycle count, a future
// start is returned as it is, and so is a past one with no cycles left. A duration of 0 or less,
// an unknown unit or an invalid start also returns the start.
QDateTime computeNextActionDate(const ActionSchedule &schedule, const QDateTime &start, const QDateTime &now)
{
    const int duration = schedule.duration();
    const int unit = schedule.repeatcycleunits();
    if (duration <= 0 || !scheduleUnitKnown(unit) || !start.isValid())
        return start;
    const QDateTime local = start.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const bool days = unit == miravolt_api::Day || unit == miravolt_api::Week;
    const qint64 dayStep = unit == miravolt_api::Week ? qint64(duration) * 7 : qint64(duration);
    const int monthStep = scheduleCycleMonths(schedule);
    const auto advance = [&](const QDateTime &from, qint64 cycles) {
        return days ? from.addDays(dayStep * cycles) : from.addMonths(int(monthStep * cycles));
    };
    if (local.date() == today)
        return advance(local, 1);
    const bool unlimited = areCyclesUnlimited(schedule);
    // Unlimited schedules store -1 as their count, so they are told apart by type; a negative
    // count of another type is taken as 0.
    qint64 left = unlimited ? std::numeric_limits<qint64>::max() : std::max<qint64>(schedule.cycles(), 0);
    if (local.date() >= today || left == 0)
        return local;
    if (days) {
        // The whole cycles from the start to today, at once.
        const qint64 behind = local.date().daysTo(today);
        // Rounds up. Every 3 days from 1 March with today 9 March: 8 days behind gives (8 + 2) / 3
        // = 3 cycles, so 10 March. With 2 cycles left it stops at 7 March, which is still past.
        const qint64 cycles = std::min((behind + dayStep - 1) / dayStep, left);
        return advance(local, cycles);
    }
    // Months step one cycle at a time: the clamped day carries on from step to step.
    QDateTime next = local;
    // From 31 January by single months the dates are 28 February, then 28 March in a common year;
    // adding two months at once would give 31 March.
    while (left > 0 && next.date() < today) {
        const QDateTime stepped = advance(next, 1);
        // Ends with the last valid date when a step leaves the range of dates.
        if (!stepped.isValid())
            break;
        next = stepped;
        if (!unlimited)
            --left;
    }
    return next;
}

QDateTime computeNextActionDate(const ActionSchedule &schedule, const QDateTime &start)
{
    return computeNextActionDate(schedule, start, meta::clock().now());
}

QString getActionScheduleTypeName(ActionScheduleType type)
{
    return form::comboDisplayText(type);
}

QString repeatCycleUnitName(miravolt_api::RepeatCycleUnits unit)
{
    return form::comboDisplayText(unit);
}

bool areCyclesUnlimited(const ActionSchedule &schedule)
{
    return schedule.scheduletype() == miravolt_api::ActionScheduleType_UnlimitedFromStart ||
           schedule.scheduletype() == miravolt_api::ActionScheduleType_UnlimitedFromCompletion;
}

// Reads a typed cell: empty or non-numeric text counts as 0, so "12a" gives 0. A number outside 32
// bits, such as 3000000000, gives no value, which the setters take as a refusal.
std::optional<std::int32_t> scheduleCellNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong number = trimmed.toLongLong(&ok);
    if (!ok) {
        // Digits beyond what a 64-bit number holds are out of range too.
        const bool digits = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); });
        return digits ? std::nullopt : std::optional<std::int32_t>(0);
    }
    if (number > std::numeric_limits<std::int32_t>::max() || number < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return std::int32_t(number);
}

// Finds its fields among the form's items, the first match of a kind winning. The schedules field
// is recognised by a list value or by its name, since a field without a value has no list to
// recognise. The rows and flags are read before subscribing, so the callback meets a filled model.
RepeatSchedulesModel::RepeatSchedulesModel(std::shared_ptr<meta::RecordController> controller, QObject *parent)
    : QObject(parent), m_controller(std::move(controller))
{
    if (const auto items = m_controller ? m_controller->formItems() : std::nullopt) {
        for (const meta::FormFieldData &item : *items) {
            if (!m_schedulesField && (scheduleListOf(item.value) || item.name == "Schedules"))
                m_schedulesField = std::make_unique<meta::FieldState>(item.field, m_controller);
            else if (item.name == scheduleCopyUserFieldsName && !m_copyUserFieldsField)
                m_copyUserFieldsField = std::make_unique<meta::FieldState>(item.field, m_controller);
            else if (item.name == scheduleCopyDocumentLinksName && !m_copyDocumentLinksField)
                m_copyDocumentLinksField = std::make_unique<meta::FieldState>(item.field, m_controller);
        }
    }
    loadSchedules();
    m_copyUserFields = fieldFlag(m_copyUserFieldsField.get()).value_or(false);
    m_copyDocumentLinks = fieldFlag(m_copyDocumentLinksField.get()).value_or(false);
    if (m_controller)
        m_subscription = m_controller->subscribe([this] { onControllerChanged(); });
}

// The callback captures this, and the shared controller may outlive the model.
RepeatSchedulesModel::~RepeatSchedulesModel()
{
    if (m_controller && m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
}

// No field, no value and a value that is not a bool give nullopt, which the callers turn into
// false.
std::optional<bool> RepeatSchedulesModel::fieldFlag(const meta::FieldState *state) const
{
    if (!state)
        return std::nullopt;
    const meta::ValuePtr value = state->getCurrentValue();
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *flag = std::get_if<bool>(&payload))
        return *flag;
    return std::nullopt;
}

// A field without a list leaves the grid empty.
void RepeatSchedulesModel::loadSchedules()
{
    m_schedules.clear();
    if (!m_schedulesField)
        return;
    if (const auto list = scheduleListOf(m_schedulesField->getCurrentValue()))
        m_schedules.assign(list->items().begin(), list->items().end());
}

void RepeatSchedulesModel::onControllerChanged()
{
    // Edits the same-day check keeps back stay in the grid until they are written.
    if (!m_unwritten)
        loadSchedules();
    m_copyDocumentLinks = fieldFlag(m_copyDocumentLinksField.get()).value_or(false);
    Q_EMIT changed();
}

QString RepeatSchedulesModel::typeText(int row) const
{
    return inRange(row) ? getActionScheduleTypeName(m_schedules[row].scheduletype()) : QString();
}

QString RepeatSchedulesModel::unitText(int row) const
{
    return inRange(row) ? repeatCycleUnitName(m_schedules[row].repeatcycleunits()) : QString();
}

QString RepeatSchedulesModel::durationText(int row) const
{
    return inRange(row) ? QString::number(m_schedules[row].duration()) : QString();
}

// Unlimited schedules show an empty cell, not the -1 they store.
QString RepeatSchedulesModel::cyclesText(int row) const
{
    return inRange(row) && !areCyclesUnlimited(m_schedules[row]) ? QString::number(m_schedules[row].cycles()) : QString();
}

bool RepeatSchedulesModel::cyclesLocked(int row) const
{
    return inRange(row) && areCyclesUnlimited(m_schedules[row]);
}

bool RepeatSchedulesModel::dateLocked(int row) const
{
    return cyclesLocked(row);
}

QDateTime RepeatSchedulesModel::actionDate(int row) const
{
    if (!inRange(row) || !m_schedules[row].has_actiondate())
        return {};
    return scheduleDate(m_schedules[row].actiondate());
}

// Moves the schedule's date to its next occurrence, counted from the record's CompletionDate for
// the type that repeats from completion and from StartDate for the others. A duration of 0 or less
// leaves the date alone, so clearing the cell does not lose it. The clock is read once: when the
// start falls back to now, it is on today's date and the result is one cycle ahead, tomorrow for a
// daily schedule.
void RepeatSchedulesModel::setNextActionDate(ActionSchedule &schedule) const
{
    if (schedule.duration() <= 0)
        return;
    const QDateTime now = meta::clock().now().toLocalTime();
    std::optional<QDateTime> start;
    if (m_controller && m_controller->currentState()) {
        const meta::Record &record = m_controller->currentState()->objectRecord();
        start = scheduleLooseDate(record[schedule.scheduletype() == miravolt_api::ActionScheduleType_UnlimitedFromCompletion
                                             ? "CompletionDate"
                                             : "StartDate"]);
    }
    // Without the date the schedule counts from now.
    const QDateTime next = computeNextActionDate(schedule, start.value_or(now), now);
    *schedule.mutable_actiondate() = meta::dateTimeToTimestamp(next);
}

// Two schedules may not fall on the same local day, whatever their times: 08:00 and 17:00 on one
// date clash. The loop runs to the end and reports once, however many days clash.
bool RepeatSchedulesModel::validate()
{
    std::set<QString> days;
    bool valid = true;
    for (const ActionSchedule &schedule : m_schedules) {
        const QString day = scheduleDate(schedule.actiondate()).date().toString(Qt::ISODate);
        if (!days.insert(day).second)
            valid = false;
    }
    if (!valid)
        Q_EMIT sameDayRefused(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, std::string(sameDayMessage)));
    return valid;
}

// Replaces the whole list in one update instead of changing single items.
void RepeatSchedulesModel::write()
{
    // Cleared before the update, so a controller notification that follows it reloads the rows
    // from the record.
    m_unwritten = false;
    if (!m_schedulesField)
        return;
    auto list = std::make_shared<ActionScheduleList>();
    for (const ActionSchedule &schedule : m_schedules)
        *list->add_items() = schedule;
    m_schedulesField->performUpdate(meta::makeUpdate(meta::ObjectValue::of<ActionScheduleList>(std::move(list))));
}

// The last step of the edits that go through the same-day check. The date is recomputed before the
// check because the new date can be the one that clashes. changed() is sent even when nothing is
// written, since the grid shows the held-back edit.
void RepeatSchedulesModel::editDone(int row, bool recompute)
{
    if (recompute && inRange(row))
        setNextActionDate(m_schedules[row]);
    if (validate())
        write();
    else
        m_unwritten = true;
    Q_EMIT changed();
}

// Starts with a limited schedule of one cycle of one day. The original date is set too, because
// isRowSelected() tells rows apart by it. Two rows added one after the other normally get the same
// next date, so the second is held back until one of them is changed or deleted.
void RepeatSchedulesModel::addSchedule()
{
    ActionSchedule schedule;
    schedule.set_scheduletype(miravolt_api::ActionScheduleType_Limited);
    schedule.set_repeatcycleunits(miravolt_api::Day);
    schedule.set_duration(1);
    schedule.set_cycles(1);
    const google::protobuf::Timestamp now = meta::dateTimeToTimestamp(meta::clock().now());
    *schedule.mutable_actiondate() = now;
    *schedule.mutable_originalactiondate() = now;
    m_schedules.push_back(schedule);
    setNextActionDate(m_schedules.back());
    // Copied after the date is computed, so that the copy equals the row.
    m_selected = m_schedules.back();
    // Row -1 asks for no recomputation: the date has just been set.
    editDone(-1, false);
}

// A count of -1 marks an unlimited schedule. Going from 5 cycles to unlimited stores -1, and going
// back gives 1, not 5; between two limited types the count is kept. The date is recomputed because
// the type decides both the start date used and the cycle limit.
void RepeatSchedulesModel::setScheduleType(int row, ActionScheduleType type)
{
    if (!inRange(row))
        return;
    ActionSchedule &schedule = m_schedules[row];
    schedule.set_scheduletype(type);
    if (areCyclesUnlimited(schedule))
        schedule.set_cycles(-1);
    else if (schedule.cycles() == -1)
        schedule.set_cycles(1);
    editDone(row, true);
}

void RepeatSchedulesModel::setUnit(int row, miravolt_api::RepeatCycleUnits unit)
{
    if (!inRange(row))
        return;
    m_schedules[row].set_repeatcycleunits(unit);
    editDone(row, true);
}

// Returns false, with the row untouched, when the row does not exist or the number does not fit.
// Empty text is accepted as 0.
bool RepeatSchedulesModel::setDurationText(int row, const QString &text)
{
    const std::optional<std::int32_t> number = scheduleCellNumber(text);
    if (!inRange(row) || !number)
        return false;
    m_schedules[row].set_duration(*number);
    editDone(row, true);
    return true;
}

// Also refuses unlimited schedules, whose -1 must stay in place.
bool RepeatSchedulesModel::setCyclesText(int row, const QString &text)
{
    const std::optional<std::int32_t> number = scheduleCellNumber(text);
    if (!inRange(row) || !number || areCyclesUnlimited(m_schedules[row]))
        return false;
    m_schedules[row].set_cycles(*number);
    editDone(row, true);
    return true;
}

// Selects the row before changing it. The copy keeps the old date, but the row still counts as
// selected because isRowSelected() does not compare action dates.
void RepeatSchedulesModel::setActionDate(int row, const QDateTime &date)
{
    if (!inRange(row) || !date.isValid())
        return;
    changeSelectedRow(row);
    *m_schedules[row].mutable_actiondate() = meta::dateTimeToTimestamp(date);
    // No recomputation, which would overwrite the date just chosen.
    editDone(row, false);
}

// Drops the selection whichever row it was on.
void RepeatSchedulesModel::deleteSchedule(int row)
{
    if (!inRange(row))
        return;
    m_selected.reset();
    m_schedules.erase(m_schedules.begin() + row);
    write();
    Q_EMIT changed();
}

// Compares one number per row, with larger ones first when flag is true. The descending order
// swaps the operands instead of negating the result, which keeps the comparison strict as
// std::stable_sort requires, and rows with equal keys keep their order. An unknown column gives
// equal keys and moves nothing. The record's own order does not change until a later write.
void RepeatSchedulesModel::sort(int column, bool flag)
{
    const auto key = [column](const ActionSchedule &s) -> qint64 {
        switch (column) {
        case 0:
            return getActionScheduleTypeName(s.scheduletype()).size();
        case 1:
            return s.repeatcycleunits();
        case 2:
            return s.duration();
        case 3:
            return s.cycles();
        case 4:
            return s.actiondate().seconds();
        default:
            return 0;
        }
    };
    std::stable_sort(m_schedules.begin(), m_schedules.end(), [&](const ActionSchedule &a, const ActionSchedule &b) {
        return flag ? key(b) < key(a) : key(a) < key(b);
    });
    m_sortColumn = column;
    m_sortFlag = flag;
    Q_EMIT changed();
}

// Compares the action id and the original date, not the whole message, so a row stays selected
// while its duration, unit or type is edited.
bool RepeatSchedulesModel::isRowSelected(int row) const
{
    if (!inRange(row) || !m_selected)
        return false;
    const ActionSchedule &schedule = m_schedules[row];
    return schedule.actionid() == m_selected->actionid() &&
           google::protobuf::util::MessageDifferencer::Equals(schedule.originalactiondate(),
                                                              m_selected->originalactiondate());
}

// A row out of range clears the selection. The check for the same row compares whole messages, so
// selecting an edited row again refreshes the copy, while an unchanged one sends no signal.
void RepeatSchedulesModel::changeSelectedRow(int row)
{
    if (!inRange(row)) {
        if (m_selected) {
            m_selected.reset();
            Q_EMIT changed();
        }
        return;
    }
    if (m_selected && sameSchedule(m_schedules[row], *m_selected))
        return;
    m_selected = m_schedules[row];
    Q_EMIT changed();
}

// Without a matching form field the choice is kept in the model alone.
void RepeatSchedulesModel::setCopyUserFields(bool on)
{
    m_copyUserFields = on;
    if (m_copyUserFieldsField)
        m_copyUserFieldsField->performUpdate(meta::makeUpdate(std::make_shared<const meta::BooleanValue>(on)));
    Q_EMIT changed();
}

void RepeatSchedulesModel::setCopyDocumentLinks(bool on)
{
    m_copyDocumentLinks = on;
    if (m_copyDocumentLinksField)
        m_copyDocumentLinksField->performUpdate(meta::makeUpdate(std::make_shared<const meta::BooleanValue>(on)));
    Q_EMIT changed();
}

// Edits held back by the same-day check outlast this, because onControllerChanged() does not
// reload the rows while m_unwritten is set.
void RepeatSchedulesModel::reloadRecord()
{
    if (m_controller)
        m_controller->refresh();
}

} // namespace actions

#include "moc_repeat_schedules_model.cpp"
