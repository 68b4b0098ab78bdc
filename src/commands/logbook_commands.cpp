/*
 * Supplies the steps shared by the logbook commands: a common availability test, the posting of
 * failures and the opening of an object page. Each command brings its own test of the logbook id,
 * and `logBookEnabled` adds the conditions that hold for all of them.
 */
#include "commands/logbook_commands.h"

#include "commands/command_dependencies.h"
#include "commands/creation_dependencies.h"

#include "api/helpers/command_helpers.h"
#include "api/session/version_gates.h"
#include "meta/settings/unknown_error_notification.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <variant>

namespace commands::logbook_detail {

CallerTest logBookEnabled(LogBookIdTest test)
{
    return [test](const CallerParameters &caller) {
        // Only a 64-bit integer counts as an id; a missing value or another type reaches `test` as
        // an empty optional, so each test must decide what that means.
        const meta::LooseValue value = caller.record["LogBookID"];
        std::optional<std::int64_t> id;
        if (const auto *number = std::get_if<std::int64_t>(&value))
            id = *number;
        return test(id) && api::equalOrNewerThanApiVersion("4.3.7") && CreationDependencies::current().isDesktop() &&
               api::hasObjectEditPermission(caller.record);
    };
}

void postAlwaysShown(meta::FailurePtr error)
{
    meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(std::move(error));
    // Set after the notification is built from the error, so it overrides whatever `of` chose.
    notification.alwaysShow = true;
    meta::sendNotification(notification);
}

QCoro::Task<void> showObjectPage(QObject *context, miravolt_api::ObjectKey key)
{
    QCoro::Task<void> showing = CommandDependencies::current().showObject(
        context, ObjectRouteRequest{.title = "", .key = meta::RecordKey(meta::RecordType::Object, std::move(key))});
    co_await std::move(showing);
}

} // namespace commands::logbook_detail
