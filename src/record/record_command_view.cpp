/*
 * Answers what a drawer asks about a command by combining the entry's object types with its view's
 * own options. The types are checked first, so a view is not asked for its availability by a
 * caller of a type it does not serve. Entries without a view get a fixed answer instead of a null
 * access.
 */
#include "record/record_command_view.h"

#include "record/record_command_registry.h"

#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <algorithm>

namespace record {

namespace {

bool servesEveryType(const RecordCommandEntry &command)
{
    return std::ranges::find(command.objectTypes, miravolt_api::ObjectType_None) != command.objectTypes.end();
}

miravolt_api::ObjectType callerType(const CallerParameters &parameters)
{
    return parameters.recordKey.objectKey().objecttype();
}

} // namespace

std::string getCaption(const RecordCommandEntry &command, const CallerParameters &parameters)
{
    if (!command.view)
        return command.id;
    // An empty string still counts as a dynamic caption; only nullopt leads to the fixed one.
    if (std::optional<std::string> dynamic = command.view->dynamicCaption(parameters))
        return *dynamic;
    return command.view->caption();
}

RecordCommandIcon commandIcon(const RecordCommandEntry &command)
{
    return command.view ? command.view->icon() : RecordCommandIcon{};
}

bool commandHidden(const RecordCommandEntry &command, const CallerParameters &parameters)
{
    return !command.view || command.view->commandHidden(parameters);
}

bool commandSupportsMultipleSelection(const RecordCommandEntry &command, const CallerParameters &parameters)
{
    return command.view && command.view->commandSupportsMultipleSelection(parameters);
}

bool isCommandAvailableOnRecordTab(const RecordCommandEntry &command, miravolt_api::ObjectType type)
{
    return command.view && command.view->isCommandAvailableOnRecordTab(type);
}

bool commandServesType(const RecordCommandEntry &command, miravolt_api::ObjectType type)
{
    // ObjectType_None is ruled out first; otherwise a caller without a type would match the
    // entries that list it as their marker for every type.
    return type != miravolt_api::ObjectType_None &&
           std::ranges::find(command.objectTypes, type) != command.objectTypes.end();
}

bool commandAvailable(const RecordCommandEntry &command, const CallerParameters &parameters)
{
    // The view is not consulted here. An entry for every type that has no view is thus available,
    // yet commandEnabled answers false for it and commandHidden true.
    if (servesEveryType(command))
        return true;
    return commandServesType(command, callerType(parameters)) && command.view &&
           command.view->availableOption(parameters);
}

bool commandEnabled(const RecordCommandEntry &command, const CallerParameters &parameters)
{
    if (!command.view)
        return false;
    // For an entry serving every type the availability option is skipped, as in commandAvailable,
    // and only the enabled option decides.
    if (!servesEveryType(command) &&
        (!commandServesType(command, callerType(parameters)) || !command.view->availableOption(parameters)))
        return false;
    return command.view->enabledOption(parameters);
}

// Matches commandEnabled only after commandAvailable answered true for the same parameters, since
// neither the type nor the availability is checked here.
bool commandEnabledOnceAvailable(const RecordCommandEntry &command, const CallerParameters &parameters)
{
    return command.view && command.view->enabledOption(parameters);
}

QCoro::Task<void> runCommand(const RecordCommandEntry &command, QObject *context, CallerParameters parameters,
                             RecordController *controller)
{
    // The user asked for it: a command that cannot run says so.
    if (!command.view) {
        meta::sendRecordErrorAlwaysShown(
            parameters.recordKey, std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition,
                                                                    "The command " + command.id + " cannot be run"));
        // Callers await the result either way, so this branch returns a task that does nothing.
        // The lambda captures nothing, so its coroutine does not depend on the temporary lambda
        // object.
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return command.view->run(context, std::move(parameters), controller);
}

} // namespace record
