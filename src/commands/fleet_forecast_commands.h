#pragma once

// The fleet forecast's two commands of its selection bar: "Options" edits the fleet forecast
// system settings in the options dialog and stores them, "Create" has the server create the
// due actions of the selected logbooks (as a job when the server chooses so). Free of widgets:
// the options dialog is reached through the seam below, which src/app installs.

#include "commands/record_command.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace miravolt_api {
class ObjectKey;
}

namespace commands {

// System setting key to text, in the order the dialog gives them.
using FleetForecastOptions = std::vector<std::pair<std::string, std::string>>;
// Opens the options dialog for the fleet forecast's key over `context` and completes when it
// has closed; it calls `save` once: with the settings when the user saves, none when he cancels.
using FleetForecastOptionsDialog = std::function<QCoro::Task<void>(
    QObject *context, miravolt_api::ObjectKey key, std::function<void(std::optional<FleetForecastOptions>)> save)>;

// Installs the dialog (none: a default that prints and answers none) and returns the previous.
FleetForecastOptionsDialog installFleetForecastOptionsDialog(FleetForecastOptionsDialog dialog);
QCoro::Task<void> showFleetForecastOptionsDialog(QObject *context, miravolt_api::ObjectKey key,
                                                 std::function<void(std::optional<FleetForecastOptions>)> save);

// The save of the options: each entry replaces the cached system settings of its key at once,
// then all go to the server in one update; "System settings updated" on success, the failure
// posted (shown only for a business-rule error) otherwise. Nothing for none.
QCoro::Task<void> saveFleetForecastOptions(std::optional<FleetForecastOptions> options);

// "Options" ("fleet_forecast_option") and "Create" ("fleet_forecast_create").
RecordCommandPtr UpdateFleetForecastOptionsCommand();
RecordCommandPtr CreateLogbookActionsCommand();

} // namespace commands
