#pragma once

// The queries and rules behind the app drawer's entries, without widgets.

#include "meta/keys/record_key.h"
#include "query/context_query.h"
#include "widgets/icons/icon_spec.h"

#include <QCoroTask>
#include <QString>

#include <QDateTime>

#include <optional>
#include <vector>

class QWidget;

namespace shell {

// Weeks ahead the fleet forecast looks when the system setting is not set.
inline constexpr double defaultFleetForecastWeeks = 4.0;

// The query of the "Fleet Forecast" entry: the forecast date `periodWeeks` ahead of `now`
// (whole days), as the one condition "FleetForeCastDate" of the forecast context.
query::ContextQuery buildFleetForecastQuery(std::optional<double> periodWeeks, const QDateTime &now);
// The same with the system setting FleetForecastPeriod and the clock in force.
query::ContextQuery buildFleetForecastQuery();

// One item of the system tools and the financial utilities; the title names its object type.
struct UtilityItem {
    QString title;
    widgets::IconSpec icon;
};

std::vector<UtilityItem> systemToolItems();
std::vector<UtilityItem> financialUtilityItems();

// The singleton object an item's title stands for; none for a title not in the tables.
std::optional<meta::RecordKey> utilityRecordKey(const QString &title);
// Opens the item's object titled with its title and its icon on the tab; nothing for a title
// not in the tables.
QCoro::Task<void> openUtilityItem(QWidget *context, UtilityItem item);

} // namespace shell
