/*
 * Runs the query builder's statement with two server calls of the same method: one with limit 1 to
 * learn the row count, then one through the command's send step for the rows. prepareRun sets the
 * order: old rows out, statement regenerated where view fields are selected, row count confirmed,
 * command sent, answer stored in the builder. The hooks are one set for the whole process, and
 * withDefaults keeps each of them callable. The builder may be destroyed while a step is awaited,
 * so it is held by a QPointer and tested again before later use.
 */
#include "commands/run_query_command.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/helpers/financial_utilities.h"
#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "query/context_query.h"
#include "query/view_editor_controller.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>
#include <QString>

namespace commands {

namespace run_query_detail {

using miravolt_api::FindResult;
using miravolt_api::RunSQLRequest;

// Fills only the empty members, so a caller may install one hook and leave the other to its
// default. The code below calls both hooks without a test, and calling an empty std::function
// throws.
RunQueryHooks withDefaults(RunQueryHooks hooks)
{
    if (!hooks.clearUnknownErrorsBefore)
        hooks.clearUnknownErrorsBefore = [](std::int64_t timeMs) {
            meta::consolePrint("no notification store to clear before " + std::to_string(timeMs));
        };
    if (!hooks.confirmRowCount)
        hooks.confirmRowCount = [](QObject *, int rowCount) -> QCoro::Task<bool> {
            meta::consolePrint("no row-limit warning for " + std::to_string(rowCount) + " rows");
            co_return true;
        };
    return hooks;
}

// Built with the defaults on first use, so the hooks can be called before anything is installed.
RunQueryHooks &installedHooks()
{
    static RunQueryHooks hooks = withDefaults({});
    return hooks;
}

// Needs a stored filter with an id above 0, built by the query builder, and API 4.4.2 or later.
bool queryRunnable(const CallerParameters &caller)
{
    if (!caller.filter || caller.filter->filterid() <= 0 || !api::equalOrNewerThanApiVersion("4.4.2"))
        return false;
    if (caller.filter->filtertype() != miravolt_api::QueryBuilderFilter)
        return false;
    // The filter's context is mapped to its object type; the types of financial utilities are
    // refused.
    return !api::isTypeFinancialUtility(query::ContextQuery::selectObjectTypeForContext(caller.filter->context()));
}

std::string trimmed(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Asks the server how many rows the statement gives and, when they are many, the user whether
// to go on. A failed count goes on.
QCoro::Task<bool> confirmLargeResultSet(QObject *context, RunSQLRequest request)
{
    // `request` is a copy, so the caller's limit stays as it was.
    request.set_limit(1);
    QCoro::Task<meta::Result<FindResult>> counting =
        api::currentApiClient().call([request](const api::Api &api) { return api.view().runSQLForQuery(request); });
    const meta::Result<FindResult> counted = co_await std::move(counting);
    if (counted.isFailure()) {
        meta::consolePrint("Error occurred while fetching result count: " + counted.error()->toString());
        co_return true;
    }
    // The number comes from the record set's own count, not from the rows returned. An answer
    // without a record set counts as 0, and the hook is still asked.
    const int count = counted.value() && counted.value()->has_recordset() ? counted.value()->recordset().count() : 0;
    QCoro::Task<bool> asking = installedHooks().confirmRowCount(context, count);
    co_return co_await std::move(asking);
}

QCoro::Task<void> prepareRun(QObject *context, FormState form, SendFunction send)
{
    QPointer<query::ViewEditorController> builder = context ? meta::find<query::ViewEditorController>(context) : nullptr;
    if (!builder) {
        meta::consolePrint("no query builder to run " + form.recordKey().toString());
        co_return;
    }
    RunSQLRequest request = commandOf<RunSQLRequest>(form);
    // With a selection source the old rows go before the run and the page number starts over.
    // Without one the old rows stay until the answer arrives.
    if (record::SelectionSource *selection = meta::find<record::SelectionSource>(context)) {
        builder->setRecordSet(std::nullopt);
        request.set_pageno(selection->restartPaging());
    }
    std::string sql = trimmed(builder->querySQL());
    api::sendInfoNotification({QStringLiteral("Executing Query..")});
    if (!builder->selectedViewFields.empty()) {
        QCoro::Task<bool> regenerating = builder->getSqlForQuery(true);
        // The builder is tested after the await, since it may have gone while the statement was
        // regenerated.
        if (!co_await std::move(regenerating) || !builder)
            co_return;
        // Regenerating may have changed the statement, so the text read above is replaced.
        sql = trimmed(builder->querySQL());
    }
    // Trimming comes first, so a statement of blanks alone ends here too, before the server is
    // asked.
    if (sql.empty()) {
        CommandDependencies::current().showError(
            context, std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled,
                                                       "You have not selected any output fields for this query"));
        co_return;
    }
    request.set_sql(sql);
    QCoro::Task<bool> confirming = confirmLargeResultSet(context, request);
    if (!co_await std::move(confirming))
        co_return;
    // The form must take the finished request back, because `send` gets only the form; otherwise
    // the statement and the page number set here would not reach it.
    request.set_limit(0);
    form = form.update(std::make_shared<const RunSQLRequest>(request));
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    if (result.isFailure() || !builder)
        co_return;
    // A missing value and a message of another type both give a null pointer here, and the
    // builder's rows are then cleared.
    const auto *answer = dynamic_cast<const FindResult *>(result.value() ? result.value()->get() : nullptr);
    builder->setRecordSet(answer && answer->has_recordset() ? std::optional(answer->recordset()) : std::nullopt);
}

} // namespace run_query_detail

// The old hooks are moved out before the new ones go in, so passing the answer back to this
// function restores them.
RunQueryHooks installRunQueryHooks(RunQueryHooks hooks)
{
    RunQueryHooks previous = std::move(run_query_detail::installedHooks());
    run_query_detail::installedHooks() = run_query_detail::withDefaults(std::move(hooks));
    return previous;
}

RecordCommandPtr runQueryCommand()
{
    using namespace run_query_detail;
    return makeRecordCommand(RecordCommandSpec<RunSQLRequest, FindResult>{
        .caption = "Run",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "run_sql",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> RunSQLRequest {
            // Runs when the command is created, ahead of prepareRun, so errors that this run posts
            // later are not cleared.
            installedHooks().clearUnknownErrorsBefore(meta::clock().now().toMSecsSinceEpoch());
            return {};
        },
        .prepareCommand = prepareRun,
        .sendCommand = [](FormState, RunSQLRequest request) {
            return api::currentApiClient().call([request](const api::Api &api) { return api.view().runSQLForQuery(request); });
        },
        .icon = {.materialName = "play_arrow"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = queryRunnable,
    });
}

RecordCommandPtr loadSQLScriptCommand()
{
    return makeRecordCommand(RecordCommandSpec<google::protobuf::Empty, google::protobuf::Empty>{
        .caption = "Load Script",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "load_script",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> google::protobuf::Empty { return {}; },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = commandNeverMatches,
    });
}

} // namespace commands
