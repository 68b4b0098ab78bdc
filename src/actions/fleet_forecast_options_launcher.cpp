/*
 * Connects the fleet forecast options command to its dialog: a coroutine finds the navigator above
 * the caller's context, pushes the dialog on it and turns the returned settings into command
 * options. The answer goes from the dialog's callback through a once-only wrapper to `save`.
 * Nothing here runs until installFleetForecastOptionsLauncher has registered the coroutine.
 */
#include "actions/fleet_forecast_options_launcher.h"

#include "actions/fleet_forecast_system_setting_dialog.h"
#include "commands/fleet_forecast_commands.h"
#include "meta/log/console.h"
#include "widgets/navigation/navigator.h"

#include <QPointer>

#include <memory>

namespace actions {

namespace {

// The first widget at or above `context`.
QWidget *fleetForecastOptionsHost(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

QCoro::Task<void> openFleetForecastOptions(QObject *context, miravolt_api::ObjectKey key,
                                           std::function<void(std::optional<commands::FleetForecastOptions>)> save)
{
    QWidget *above = fleetForecastOptionsHost(context);
    widgets::Navigator *navigator = above ? widgets::Navigator::of(above) : nullptr;
    if (!navigator) {
        meta::consolePrint("The fleet forecast options have no window to open in.");
        save(std::nullopt);
        co_return;
    }
    // Called once: by the dialog's Save or Cancel, or with none when it goes otherwise.
    auto answered = std::make_shared<bool>(false);
    // The dialog's callback and the coroutine hold separate copies of this lambda; the shared flag
    // makes the first answer count for both, which a bool captured by value would not.
    auto answer = [answered, save](std::optional<commands::FleetForecastOptions> options) {
        if (*answered)
            return;
        *answered = true;
        save(std::move(options));
    };
    QPointer<widgets::Navigator> guarded = navigator;
    auto *state = new FleetForecastOptionsState(FleetForecastOptionsState::currentUserTextFields(),
                                                FleetForecastStoredSettings::current());
    auto *dialog = new FleetForecastOptionsDialog(
        std::move(key),
        [answer](std::optional<FleetForecastSettings> settings) {
            if (!settings) {
                answer(std::nullopt);
                return;
            }
            commands::FleetForecastOptions options;
            for (const auto &[id, value] : *settings)
                options.emplace_back(id.toStdString(), value.toStdString());
            answer(std::move(options));
        },
        state, navigator);
    state->setParent(dialog);
    dialog->setMinimumWidth(int(navigator->window()->width() * 0.6));
    // Pops only while the dialog is the top route, so a late request cannot close another route;
    // `guarded` turns null if the navigator is destroyed first.
    QObject::connect(dialog, &FleetForecastOptionsDialog::closeRequested, navigator, [guarded, dialog] {
        if (guarded && guarded->topRoute() == dialog)
            guarded->pop();
    });
    meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    // Covers a route that closed without the dialog's callback, and does nothing when an answer
    // was already given.
    answer(std::nullopt);
}

} // namespace

void installFleetForecastOptionsLauncher()
{
    commands::installFleetForecastOptionsDialog(openFleetForecastOptions);
}

} // namespace actions
