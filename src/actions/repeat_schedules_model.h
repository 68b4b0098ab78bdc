#pragma once

// The rules of the repeat-schedules grid of a repeatable action, free of widgets: the next
// date of a schedule, the grid's own copy of the action's schedules with its edits, the
// same-day check, the selection, the sorting, the two copy flags, and the writes into the
// record through field states. RepeatableActionsDataTable only shows it.

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include "meta/results/failure.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace actions {

// The date of the next action of `schedule` counted from `start`, compared by local calendar
// day with `now`: a start of today moves on one cycle; an earlier one moves on by whole
// cycles until it is not before today (a limited schedule at most `Cycles` times, so it may
// stay in the past). Days and weeks are calendar days in local time, so the time of day
// stays across a change of daylight saving; months and years clamp the day to the month's
// length. A Duration of 0 or less, or an unknown unit, answers `start`.
QDateTime computeNextActionDate(const miravolt_api::ActionSchedule &schedule, const QDateTime &start,
                                const QDateTime &now);
// The same, against the clock in force.
QDateTime computeNextActionDate(const miravolt_api::ActionSchedule &schedule, const QDateTime &start);

// "Limited", "Unlimited From Start", "Unlimited From Completion".
QString getActionScheduleTypeName(miravolt_api::ActionScheduleType type);
// "Day", "Week", "Month", "Year".
QString repeatCycleUnitName(miravolt_api::RepeatCycleUnits unit);
bool areCyclesUnlimited(const miravolt_api::ActionSchedule &schedule);

// The number a Duration or Cycles cell holds: empty or unparsable gives 0; a number beyond the
// 32-bit range gives none (the cell refuses it).
std::optional<std::int32_t> scheduleCellNumber(const QString &text);

class RepeatSchedulesModel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char *sameDayMessage = "You cannot have two action schedules commencing on the same date";

    // Finds the schedules field and "CopyRepeatableUF" and "CopyRepeatableDocs" among the
    // controller's form items, loads the schedules and listens to the controller.
    explicit RepeatSchedulesModel(std::shared_ptr<meta::RecordController> controller, QObject *parent = nullptr);
    ~RepeatSchedulesModel() override;

    const std::vector<miravolt_api::ActionSchedule> &schedules() const { return m_schedules; }
    int rowCount() const { return int(m_schedules.size()); }
    bool hasSchedulesField() const { return bool(m_schedulesField); }
    // Whether the grid holds edits the same-day check keeps from the record.
    bool hasUnwrittenEdits() const { return m_unwritten; }

    // Cell texts and locks.
    QString typeText(int row) const;
    QString unitText(int row) const;
    QString durationText(int row) const;
    // Empty for an unlimited schedule.
    QString cyclesText(int row) const;
    bool cyclesLocked(int row) const;
    bool dateLocked(int row) const;
    // The date of next action in local time.
    QDateTime actionDate(int row) const;

    // The edits; each validates and writes when valid.
    void addSchedule();
    void setScheduleType(int row, miravolt_api::ActionScheduleType type);
    void setUnit(int row, miravolt_api::RepeatCycleUnits unit);
    // False when the text is refused (beyond the 32-bit range); nothing changes then.
    bool setDurationText(int row, const QString &text);
    bool setCyclesText(int row, const QString &text);
    // A picked date, stored as it is.
    void setActionDate(int row, const QDateTime &date);
    // Removes the row and writes at once, without the same-day check.
    void deleteSchedule(int row);

    // The table's heading tap: the order changes, the record does not.
    void sort(int column, bool flag);
    int sortColumnIndex() const { return m_sortColumn; }
    bool sortFlag() const { return m_sortFlag; }

    bool isRowSelected(int row) const;
    void changeSelectedRow(int row);
    std::optional<miravolt_api::ActionSchedule> selected() const { return m_selected; }

    bool copyUserFields() const { return m_copyUserFields; }
    bool copyDocumentLinks() const { return m_copyDocumentLinks; }
    void setCopyUserFields(bool on);
    void setCopyDocumentLinks(bool on);

    // Pull-to-refresh: the controller reloads the record.
    void reloadRecord();

Q_SIGNALS:
    void changed();
    // Two schedules share a day: the error to show (status invalid_argument).
    void sameDayRefused(meta::FailurePtr error);

private:
    void loadSchedules();
    void onControllerChanged();
    void setNextActionDate(miravolt_api::ActionSchedule &schedule) const;
    bool validate();
    void write();
    void editDone(int row, bool recompute);
    bool inRange(int row) const { return row >= 0 && row < rowCount(); }
    std::optional<bool> fieldFlag(const meta::FieldState *state) const;

    std::shared_ptr<meta::RecordController> m_controller;
    std::unique_ptr<meta::FieldState> m_schedulesField;
    std::unique_ptr<meta::FieldState> m_copyUserFieldsField;
    std::unique_ptr<meta::FieldState> m_copyDocumentLinksField;
    std::vector<miravolt_api::ActionSchedule> m_schedules;
    std::optional<miravolt_api::ActionSchedule> m_selected;
    int m_sortColumn = 0;
    bool m_sortFlag = true;
    bool m_copyUserFields = false;
    bool m_copyDocumentLinks = false;
    bool m_unwritten = false;
    int m_subscription = -1;
};

} // namespace actions
