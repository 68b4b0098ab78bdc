/*
 * Provides two commands for a fleet forecast: one edits its options, the other creates logbook
 * actions for the selected ids. The options path shows an installed dialog, collects its answer
 * through a callback, then updates the settings cache and sends the settings to the server. The
 * create path sends the selected ids and then either hands a returned job to monitoring or clears
 * the record's state. The dialog is a process-wide function that is empty until it is installed.
 */
#include "commands/fleet_forecast_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/create_logbook_action_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/system_settings_api.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>
#include <QString>

#include <algorithm>

namespace commands {

namespace {

using miravolt_api::CreateLogBookActionsCommand;
using miravolt_api::CreateLogBookActionsResult;

FleetForecastOptionsDialog &installedFleetForecastOptionsDialog()
{
    static FleetForecastOptionsDialog dialog;
    return dialog;
}

bool isFleetForecast(const CallerParameters &caller)
{
    return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_FleetForecast;
}

// The command is enabled only with at least one selected id, so it isn't sent with an empty list
// from here.
bool holdsSelectedLogbookIds(const CallerParameters &caller)
{
    return isFleetForecast(caller) && !meta::getSelectedIds(caller.recordKey.objectKey()).empty();
}

// The callback writes into a local of this coroutine, which stays alive across the await. The
// dialog must therefore not call it after its own task has completed.
QCoro::Task<void> prepareFleetForecastOptions(QObject *context, FormState form, SendFunction)
{
    std::optional<FleetForecastOptions> chosen;
    QCoro::Task<void> showing = showFleetForecastOptionsDialog(
        context, form.recordKey().objectKey(), [&chosen](std::optional<FleetForecastOptions> options) {
            // The first answer that carries options wins and later calls are ignored. If the
            // dialog closes without one, chosen stays empty and saving does nothing.
            if (!chosen)
                chosen = std::move(options);
        });
    co_await std::move(showing);
    QCoro::Task<void> saving = saveFleetForecastOptions(std::move(chosen));
    co_await std::move(saving);
}

// Sends the command and decides by the answer what happens to the form. With a job id the work
// goes on under monitoring and the record state is kept; without one the state is cleared at once.
QCoro::Task<void> prepareLogbookActionsCreate(QObject *context, FormState form, SendFunction send)
{
    // The context may be destroyed while the send is awaited. The QPointer then turns null, where
    // a raw pointer would dangle.
    QPointer<QObject> guard(context);
    // Copied before the form is moved into send, since the key is needed afterwards.
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return; // the recording send has posted it
    // The value may be absent, or present but hold a null message, so both are tested before the
    // cast. A result of another type gives null and is handled like one without a job.
    const auto *created = result.value() && *result.value()
                              ? dynamic_cast<const CreateLogBookActionsResult *>(result.value()->get())
                              : nullptr;
    if (created && created->has_jobkey() && !created->jobkey().job_id().empty()) {
        record::monitorJob(created->jobkey(), key);
        CommandDependencies::current().setJobKeyValue(guard.data(), created->jobkey());
        co_return;
    }
    QCoro::Task<void> clearing = commandStore().clearRecordState(key);
    co_await std::move(clearing);
}

} // namespace

// Hands back the previous dialog so that a caller can reinstall it later. Installing an empty
// function brings back the printing fallback.
FleetForecastOptionsDialog installFleetForecastOptionsDialog(FleetForecastOptionsDialog dialog)
{
    FleetForecastOptionsDialog previous = std::move(installedFleetForecastOptionsDialog());
    installedFleetForecastOptionsDialog() = std::move(dialog);
    return previous;
}

QCoro::Task<void> showFleetForecastOptionsDialog(QObject *context, miravolt_api::ObjectKey key,
                                                 std::function<void(std::optional<FleetForecastOptions>)> save)
{
    // A copy, so installing another dialog while this one is open does not destroy the function
    // being run.
    const FleetForecastOptionsDialog dialog = installedFleetForecastOptionsDialog();
    if (!dialog) {
        meta::consolePrint("showFleetForecastOptionsDialog " + key.ShortDebugString());
        // Without a dialog the callback still runs, with no options, which the save step treats as
        // a dismissal.
        save(std::nullopt);
        co_return;
    }
    QCoro::Task<void> showing = dialog(context, std::move(key), std::move(save));
    co_await std::move(showing);
}

// None means dismissed and sends nothing. Options that are given but empty still send a command
// without settings.
QCoro::Task<void> saveFleetForecastOptions(std::optional<FleetForecastOptions> options)
{
    if (!options)
        co_return;
    miravolt_api::UpdateSystemSettingsCommand command;
    // Each entry goes two ways: into the one command sent after the loop, and into the cache right
    // away. A failed update posts an error and doesn't roll the cache back.
    for (const auto &[key, value] : *options) {
        miravolt_api::SystemSetting setting;
        setting.set_key(key);
        setting.set_value(value);
        *command.add_settings() = setting;
        // The cache holds the new value at once, whatever the server then answers.
        meta::SettingsService::futureValue({}).replaceState([&setting](std::optional<meta::SettingsState> previous) {
            // An empty cache starts from a default state. The old entry is erased before the new
            // one is appended, so a key is held once: with A=1 and B=2, saving A=5 gives B=2, A=5.
            meta::SettingsState next = previous.value_or(meta::SettingsState{});
            std::erase_if(next.settings,
                          [&](const miravolt_api::SystemSetting &held) { return held.key() == setting.key(); });
            next.settings.push_back(setting);
            return std::optional<meta::SettingsState>(std::move(next));
        });
    }
    QCoro::Task<meta::Result<std::monostate>> updating = meta::systemSettingsApi().updateSystemSettings(command);
    const meta::Result<std::monostate> result = co_await std::move(updating);
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    api::sendInfoNotification({QStringLiteral("System settings updated")});
}

// The command message is Empty because the prepare step does all the work and never calls send. It
// needs only the record key and the context.
RecordCommandPtr UpdateFleetForecastOptionsCommand()
{
    using google::protobuf::Empty;
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Options",
        .objectTypes = {miravolt_api::ObjectType_FleetForecast},
        .id = "fleet_forecast_option",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return Empty{}; },
        .prepareCommand = prepareFleetForecastOptions,
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = isFleetForecast,
    });
}

// The selection travels inside the object key, and createAtOnce unpacks it into the command. The
// result type named here is the one prepareLogbookActionsCreate casts the answer to when it looks
// for a job.
RecordCommandPtr CreateLogbookActionsCommand()
{
    return makeRecordCommand(RecordCommandSpec<CreateLogBookActionsCommand, CreateLogBookActionsResult>{
        .caption = "Create",
        .objectTypes = {miravolt_api::ObjectType_FleetForecast},
        .id = "fleet_forecast_create",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> CreateLogBookActionsCommand {
            CreateLogBookActionsCommand command;
            // The selected ids are 64-bit and are narrowed to 32 bits for the command. Ids 7 and 9
            // give logbookids 7, 9 in the order getSelectedIds returns them.
            for (const std::int64_t id : meta::getSelectedIds(key.objectKey()))
                command.add_logbookids(std::int32_t(id));
            return command;
        },
        .prepareCommand = prepareLogbookActionsCreate,
        .sendCommand = [](FormState, CreateLogBookActionsCommand command) {
            // The inner lambda holds its own copy of the command, so it doesn't depend on this
            // function's parameter, which is gone once the call returns.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.createLogbookAction().createLogBookAction(command); });
        },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = isFleetForecast,
        .commandEnabled = holdsSelectedLogbookIds,
    });
}

} // namespace commands
