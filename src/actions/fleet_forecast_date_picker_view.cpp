/*
 * Keeps a forecast date and turns each pick into a query for the list. A pick goes from the date
 * input to the state, which stores it, then signals the view to rebuild its input and finally
 * sends the query to the callback. Opening the view only shows the starting date; no query is sent
 * until the user picks.
 */
#include "actions/fleet_forecast_date_picker_view.h"

#include "form/date_inputs.h"
#include "lists/list_dependencies.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "shell/models/drawer_entries.h"
#include "widgets/display/elided_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace actions {

FleetForecastDatePickerState::FleetForecastDatePickerState(std::optional<double> period, QObject *parent)
    : QObject(parent), m_date(form::LocalDateTime::now())
{
    // If the current time has no UTC form, the date simply stays at now.
    if (const std::optional<QDateTime> now = m_date.utc())
        m_date = form::LocalDateTime::fromDateTime(now->addDays(daysAhead(period)));
}

int FleetForecastDatePickerState::daysAhead(std::optional<double> periodWeeks)
{
    // A missing, NaN or infinite period falls back to 4 weeks, 28 days; a stored 0 is kept and
    // means today. For 1.5 weeks, 10.5 is cut to 10 days.
    const double weeks = periodWeeks && std::isfinite(*periodWeeks) ? *periodWeeks : 4.0;
    return static_cast<int>(std::trunc(weeks * 7));
}

void FleetForecastDatePickerState::pick(const form::LocalDateTime &date)
{
    // The date must be stored before the signals, since both the rebuilt input and buildQuery read
    // it.
    m_date = date;
    Q_EMIT changed();
    Q_EMIT queryPicked(buildQuery());
}

query::ContextQuery FleetForecastDatePickerState::buildQuery() const
{
    const QDateTime date = m_date.utc().value_or(form::LocalDateTime::now().utc().value_or(QDateTime()));
    // The period was already added when the state was created, so 0.0 keeps the picked date from
    // being moved again.
    return shell::buildFleetForecastQuery(0.0, date);
}

FleetForecastDatePickerView::FleetForecastDatePickerView(std::function<void(query::ContextQuery)> onQuery, QWidget *parent)
    : QWidget(parent), m_state(new FleetForecastDatePickerState(meta::getSetting(&meta::SystemPreference::fleetForecastPeriod), this)), m_onQuery(std::move(onQuery))
{
    setObjectName("fleetForecastDatePicker");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto *caption = new widgets::ElidedLabel("Show Plant Items With Log Action Due Before:", this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    // Ignored lets the long text shrink below its natural width in a narrow window, while the
    // minimum below holds the caption at half of it.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    caption->setMinimumWidth(caption->sizeHint().width() / 2);
    auto *hint = new widgets::ElidedLabel("this forecast date must occur after the usage date", this);
    hint->setObjectName("fleetForecastHint");
    hint->setStyleSheet("color: grey;");
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(caption, 1);
    row->addStretch(0);
    row->addWidget(hint, 1);
    connect(m_state, &FleetForecastDatePickerState::changed, this, &FleetForecastDatePickerView::rebuild);
    connect(m_state, &FleetForecastDatePickerState::queryPicked, this, [this](const query::ContextQuery &picked) {
        if (m_onQuery)
            m_onQuery(picked);
    });
    // Runs once the caption and hint are in the row, because rebuild inserts the input by
    // position.
    rebuild();
}

void FleetForecastDatePickerView::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (m_input) {
        row->removeWidget(m_input);
        // A pick reaches this point from inside the old input's own callback, so deleting it
        // directly would destroy a widget whose code is still running.
        m_input->deleteLater();
    }
    m_input = new form::SimpleDateInput(
        m_state->date(), [state = m_state](const form::LocalDateTime &picked) { state->pick(picked); }, this);
    m_input->setObjectName("fleetForecastDate");
    m_input->setFixedWidth(200);
    // Index 1 is right after the caption, ahead of the stretch and the hint; with the old input
    // removed first, the new one takes the same place.
    row->insertWidget(1, m_input);
}

void installFleetForecastDatePicker()
{
    lists::ListDependencies dependencies = lists::ListDependencies::current();
    dependencies.fleetForecastDatePicker = [](QWidget *parent, std::function<void(query::ContextQuery)> onQuery) -> QWidget * {
        return new FleetForecastDatePickerView(std::move(onQuery), parent);
    };
    lists::ListDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_fleet_forecast_date_picker_view.cpp"
