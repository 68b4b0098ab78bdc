/*
 * Builds the download command and takes it from the first question to the started job.
 * `newDownloadData` fills the message with a context and, for lists, a filter id.
 * `handleDataDownload` then adds the query of the list or map, counts its records to estimate the
 * duration, asks the user where needed and sends. The job key in the answer goes to
 * `processJobKey`, which either starts the monitoring or clears the command record and posts an
 * error. Every wait can outlive the page, so the context is held through a QPointer.
 */
#include "commands/offline_task_command.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/client/miravolt_api_client.h"
#include "api/helpers/offline_mode.h"
#include "api/offline_data_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/results/err.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/context_query.h"
#include "record/controller_seams.h"
#include "record/offline_data.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QPointer>

#include <cmath>
#include <memory>

namespace commands {

namespace offline_download {

namespace {

using miravolt_api::DownloadOfflineViewDataCommand;
using miravolt_api::DownloadOfflineViewDataResult;
using miravolt_api::FindQuery;
using miravolt_api::ObjectType;

constexpr const char *commandId = "offline_data_download";
constexpr const char *caption = "Download Offline Data";
constexpr const char *confirmationText = "Are you sure you want to download the data?";
// The limit itself still counts as quiet: 900 s asks nothing, 901 s asks.
constexpr std::chrono::seconds longestQuietDownload{900};

// Serves both as the availability check and as the multiple-selection check, so the two cannot
// disagree. The caller plays no part; only the session model does.
bool offlineFunctionalityAvailable(const CallerParameters &)
{
    return api::isOfflineFunctionalityAvailable(api::sessionStore().model());
}

// `alwaysShow` stays false for a failed send; `processJobKey` sets it when no job was started.
void postError(meta::FailurePtr error, bool alwaysShow = false)
{
    meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(std::move(error));
    notification.alwaysShow = alwaysShow;
    meta::sendNotification(notification);
}

// The common options dialog with "Cancel" and "Confirm": true only for "Confirm".
QCoro::Task<bool> confirmAction(QObject *context, std::string message)
{
    // Shared with the "Confirm" callback, so the flag stays valid however long the dialog request
    // keeps that callback. It starts false, so a dialog that ends without a choice counts as
    // "Cancel".
    auto confirmed = std::make_shared<bool>(false);
    MessageDialogRequest request{.message = std::move(message)};
    request.actions.emplace_back("Cancel", [] {});
    request.actions.emplace_back("Confirm", [confirmed] { *confirmed = true; });
    QCoro::Task<void> shown = CommandDependencies::current().displayOptions(context, std::move(request));
    co_await std::move(shown);
    co_return *confirmed;
}

// `filterId` decides how the records are counted: none means map objects, any value, 0 included,
// means a list.
QCoro::Task<std::optional<std::string>> calculateEstimatedTime(ObjectType type, FindQuery query,
                                                               std::optional<std::int32_t> filterId)
{
    QCoro::Task<int> counting = totalRecordCount(filterId, std::move(query));
    const int count = co_await std::move(counting);
    // A failed count arrives here as 0 and gives no text, so the download goes on without the
    // second question.
    co_return estimateText(count, type);
}

// The page's filter: the caller's filter, else the filter its key lies under; 0 without one.
std::int32_t pageFilterId(const CallerParameters &caller)
{
    // The caller's own filter wins, but only if its id is set; otherwise the parent key is tried.
    if (caller.filter && caller.filter->has_filterid())
        return caller.filter->filterid();
    const std::optional<miravolt_api::ObjectKey> &parent = caller.recordKey.parentObjectKey();
    // The key's number is a filter id only when the key is of the filter type, so the type is
    // checked first.
    if (parent && parent->objecttype() == miravolt_api::ObjectType_Filter)
        return parent->int32value();
    return 0;
}

// The query of the list the command runs on, without its paging: the results to take offline.
std::optional<FindQuery> listQueryAbove(QObject *context)
{
    const auto *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    // Holding the shared pointer keeps the query alive while it is copied. A missing context,
    // selection source or query all lead to no query.
    const std::shared_ptr<const FindQuery> current = selection ? selection->currentFindQuery() : nullptr;
    if (!current)
        return std::nullopt;
    // A copy, since the list's own query is const and must keep its paging. With page number and
    // limit left in, the download would cover just one page.
    FindQuery query = *current;
    query.clear_pageno();
    query.clear_limit();
    return query;
}

// What the count of a list without a known query asks: its saved filter, else its context.
FindQuery contextCountQuery(const DownloadOfflineViewDataCommand &command)
{
    FindQuery query;
    // 0 stands for no filter, so only a positive id is used.
    if (command.viewfilterid() > 0)
        query.set_filterid(command.viewfilterid());
    else
        query.set_context(command.context());
    return query;
}

// The send; a failure (which the framework also records on the command) is posted.
QCoro::Task<std::optional<DownloadOfflineViewDataResult>> sendCommandResult(SendFunction send, FormState form)
{
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    // An empty optional means the failure has already been posted, and the caller stops there.
    if (result.isFailure()) {
        postError(result.error());
        co_return std::nullopt;
    }
    // Checks both the optional and the pointer inside it before the cast. A success without a
    // usable answer becomes a default result, whose empty job id makes `processJobKey` report that
    // no job started.
    const auto *answer = result.value() && *result.value()
                             ? dynamic_cast<const DownloadOfflineViewDataResult *>(result.value()->get())
                             : nullptr;
    co_return answer ? std::optional<DownloadOfflineViewDataResult>(*answer) : DownloadOfflineViewDataResult();
}

// Runs as the command's prepare step: it completes the message, asks the user and sends. Each
// early return ends the command before anything is sent.
QCoro::Task<void> handleDataDownload(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    DownloadOfflineViewDataCommand command = commandOf<DownloadOfflineViewDataCommand>(form);
    const ObjectType type = query::ContextQuery::selectObjectTypeForContext(command.context());
    const CommandDependencies &dependencies = CommandDependencies::current();
    std::optional<std::string> estimate;
    if (type == miravolt_api::ObjectType_MapView) {
        // The map view page remembered the map's query under the map view's key.
        const FindQuery query =
            dependencies.rememberedFindQuery(context, form.recordKey().objectKey()).value_or(FindQuery());
        // With no remembered query at all, the message goes out without one and no estimate is
        // made. If there is one but not under this key, an empty query is used.
        if (dependencies.anyRememberedFindQuery(context)) {
            *command.mutable_findquery() = query;
            QCoro::Task<std::optional<std::string>> estimating = calculateEstimatedTime(type, query, std::nullopt);
            estimate = co_await std::move(estimating);
        }
    } else {
        QCoro::Task<bool> asking = confirmAction(guarded.data(), confirmationText);
        // The page may have closed while the dialog was open, so the guard is tested after the
        // answer and before the context is searched for the list's query.
        if (!co_await std::move(asking) || !guarded)
            co_return;
        // The query of this list only: another list's remembered query would download other records.
        const std::optional<FindQuery> listQuery = listQueryAbove(guarded.data());
        if (listQuery)
            *command.mutable_findquery() = *listQuery;
        // Always sent, 0 for a page without a filter.
        command.set_viewfilterid(command.viewfilterid());
        // The filter id is passed even when it is 0, which keeps a list on the `find` count
        // instead of the map count.
        QCoro::Task<std::optional<std::string>> estimating =
            calculateEstimatedTime(type, listQuery.value_or(contextCountQuery(command)), command.viewfilterid());
        estimate = co_await std::move(estimating);
    }
    // Only a download over the limit has a text here, so a short one on a map view is sent without
    // any question.
    if (estimate && !estimate->empty()) {
        if (!guarded)
            co_return;
        QCoro::Task<bool> asking = confirmAction(guarded.data(), *estimate);
        if (!co_await std::move(asking))
            co_return;
    }
    // `send` takes its command from the form, so the edited copy has to be put back; otherwise the
    // query added above would be lost.
    const FormState sent = form.update(std::make_shared<const DownloadOfflineViewDataCommand>(command));
    QCoro::Task<std::optional<DownloadOfflineViewDataResult>> sending = sendCommandResult(std::move(send), sent);
    const std::optional<DownloadOfflineViewDataResult> result = co_await std::move(sending);
    // There is no result after a failed send, so only an answered one reaches the job handling.
    if (result)
        processJobKey(guarded.data(), result->job_key(), sent.recordKey());
}

} // namespace

double timePerObject(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Action:
        return 4;
    case miravolt_api::ObjectType_Defect:
        return 3;
    case miravolt_api::ObjectType_Request:
        return 1.5;
    default:
        return 5;
    }
}

// Rounds the product, not the time per record: 3 requests at 1.5 s give 4.5 s, which becomes 5 s.
std::chrono::seconds totalDownloadTime(int count, double secondsPerRecord)
{
    return std::chrono::seconds(static_cast<std::int64_t>(std::round(count * secondsPerRecord)));
}

// For example, 1000 actions at 4 s make 4000 s, shown as "1h 6m 40s": 4000 / 3600 = 1, 4000 / 60 %
// 60 = 6 and 4000 % 60 = 40.
std::optional<std::string> estimateText(int count, ObjectType type)
{
    if (count <= 0)
        return std::nullopt;
    const std::chrono::seconds duration = totalDownloadTime(count, timePerObject(type));
    // 225 actions take exactly 900 s and return nothing; 226 take 904 s and return the question.
    if (duration <= longestQuietDownload)
        return std::nullopt;
    const std::int64_t seconds = duration.count();
    return "You've selected " + std::to_string(count) + " records, which may take around " +
           std::to_string(seconds / 3600) + "h " + std::to_string(seconds / 60 % 60) + "m " +
           std::to_string(seconds % 60) + "s" +
           " to process. For a faster experience, we recommend choosing a smaller dataset. Would you still like to "
           "proceed with the download?";
}

QCoro::Task<int> totalRecordCount(std::optional<std::int32_t> filterId, FindQuery query)
{
    // Only the presence of the id matters here. Its value is not read, so the query itself must
    // already carry the filter.
    if (!filterId) {
        QCoro::Task<meta::Result<miravolt_api::FindMapObjectsResult>> calling =
            api::currentApiClient().call([query](const api::Api &api) { return api.view().findMapObjects(query); });
        const meta::Result<miravolt_api::FindMapObjectsResult> found = co_await std::move(calling);
        co_return found.value() ? found.value()->mapobjectsrecordset().count() : 0;
    }
    QCoro::Task<meta::Result<miravolt_api::FindResult>> calling =
        api::currentApiClient().call([query](const api::Api &api) { return api.view().find(query); });
    const meta::Result<miravolt_api::FindResult> found = co_await std::move(calling);
    if (!found.value())
        co_return 0;
    // The count of a paged answer is its page's rows; the total counts every record found.
    const miravolt_api::RecordSet &records = found.value()->recordset();
    co_return records.has_totalcount() ? records.totalcount() : records.count();
}

void processJobKey(QObject *context, const miravolt_api::JobKey &job, const meta::RecordKey &key)
{
    // An empty job id is the sign that no job was started.
    if (!job.job_id().empty()) {
        record::monitorJob(job, key);
        CommandDependencies::current().setJobKeyValue(context, job);
        return;
    }
    // Nothing will follow: the command record goes, and the user hears that nothing started.
    [](meta::RecordKey cleared) -> QCoro::Task<void> {
        // The key is a parameter, not a capture: a coroutine keeps its parameters in its own
        // frame, while captures would die with the temporary lambda. The task is not awaited, so
        // the error below does not wait for the clearing.
        QCoro::Task<void> clearing = commandStore().clearRecordState(std::move(cleared));
        co_await std::move(clearing);
    }(key);
    postError(std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled,
                                                "The server started no download job for this data."),
              true);
}

} // namespace offline_download

// The session decides whether the command is available; an active offline mode only disables it.
RecordCommandPtr newDownloadData()
{
    using namespace offline_download;
    return makeRecordCommand(RecordCommandSpec<DownloadOfflineViewDataCommand, DownloadOfflineViewDataResult>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Action,
                        miravolt_api::ObjectType_AssetInspection, miravolt_api::ObjectType_Defect,
                        miravolt_api::ObjectType_Request, miravolt_api::ObjectType_MapView},
        .id = commandId,
        .initKey = initEntityKey,
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &caller) -> DownloadOfflineViewDataCommand {
            DownloadOfflineViewDataCommand command;
            // The type selects the context and also decides whether a filter id is set; a type
            // without a context sends an empty one.
            const ObjectType type = key.objectKey().objecttype();
            command.set_context(query::ContextQuery::selectContextForObjectType(type).value_or(""));
            // A list's page filter, 0 without one; a map view sends none.
            if (type != miravolt_api::ObjectType_MapView)
                command.set_viewfilterid(pageFilterId(caller));
            return command;
        },
        .prepareCommand = handleDataDownload,
        .sendCommand = [](FormState, DownloadOfflineViewDataCommand command)
            -> QCoro::Task<meta::Result<DownloadOfflineViewDataResult>> {
            QCoro::Task<meta::Result<DownloadOfflineViewDataResult>> calling = api::currentApiClient().call(
                [command](const api::Api &api) { return api.offLineData().saveQueryResultsToFileForOffline(command); });
            co_return co_await std::move(calling);
        },
        .icon = {.materialName = "download"},
        .commandSupportsMultipleSelection = offlineFunctionalityAvailable,
        .commandAvailable = offlineFunctionalityAvailable,
        .commandEnabled = [](const CallerParameters &) { return !record::offlineModeActive(); },
    });
}

} // namespace commands
