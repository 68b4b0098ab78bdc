#pragma once

// The forecast date above the fleet forecast list: it opens the stored forecast period ahead
// of today and hands the list a new query for each date the user picks.

#include "form/local_date_time.h"
#include "query/context_query.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

namespace actions {

// What the picker shows and sends, without a display.
class FleetForecastDatePickerState final : public QObject {
    Q_OBJECT

public:
    // Opens `daysAhead(periodWeeks)` days after now.
    explicit FleetForecastDatePickerState(std::optional<double> periodWeeks, QObject *parent = nullptr);

    // Whole days ahead of now: the period's weeks (4 when none is stored) times 7, the
    // fraction cut off.
    static int daysAhead(std::optional<double> periodWeeks);

    const form::LocalDateTime &date() const { return m_date; }
    // Stores the picked date and announces the query for it.
    void pick(const form::LocalDateTime &date);
    // The forecast query for the stored date, nothing added to it.
    query::ContextQuery buildQuery() const;

Q_SIGNALS:
    void changed();
    void queryPicked(const query::ContextQuery &query);

private:
    form::LocalDateTime m_date;
};

class FleetForecastDatePickerView final : public QWidget {
    Q_OBJECT

public:
    // Opens on the stored forecast period (the system setting FleetForecastPeriod).
    FleetForecastDatePickerView(std::function<void(query::ContextQuery)> onQuery, QWidget *parent = nullptr);

    FleetForecastDatePickerState &state() const { return *m_state; }

private:
    void rebuild();

    FleetForecastDatePickerState *m_state = nullptr;
    std::function<void(query::ContextQuery)> m_onQuery;
    QWidget *m_input = nullptr;
};

// Installs the picker as the fleet forecast list's (lists::ListDependencies).
void installFleetForecastDatePicker();

} // namespace actions
