/*
 * Exports the rows of a list to an Excel workbook. prepareExport takes the selection and filter
 * from the objects above its context, gets the rows from one of three sources, and hands them to
 * performExportToExcel. That builds the workbook, asks the installed dialog for a path, then
 * writes and opens the file. The work runs in coroutines, so pages can close while one waits;
 * objects used after a wait are therefore held through QPointer or copied beforehand. The save
 * dialog is a replaceable function shared by the whole program.
 */
#include "commands/export_to_excel_command.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"
#include "commands/workbook_writer.h"

#include "api/export_to_excel_client.h"
#include "api/helpers/info_notification.h"
#include "api/helpers/page_text.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "platform/url_launcher.h"
#include "query/context_query.h"
#include "query/view_editor_controller.h"
#include "record/controller_seams.h"
#include "record/record_controller.h"

#include "miravolt_software/api_v4/export_to_excel.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>

namespace commands {

namespace export_to_excel_detail {

using miravolt_api::ObjectType;

// Where the system documents which characters a file name may hold.
constexpr const char *fileNamingAddress = "https://learn.microsoft.com/windows/win32/fileio/naming-a-file";

// Built on first use and returned by reference, so that installSaveFileDialog can replace it in
// place. The initial dialog answers a success without a path, which callers treat as a cancelled
// dialog, not as a failure.
SaveFileDialog &installedDialog()
{
    static SaveFileDialog dialog = [](QObject *, SaveFileRequest request)
        -> QCoro::Task<meta::Result<std::optional<QString>>> {
        meta::consolePrint("no save dialog: " + request.title + " " + request.proposedName);
        co_return meta::Result<std::optional<QString>>::success(std::nullopt);
    };
    return dialog;
}

record::SelectionSource *selectionAbove(const QObject *context)
{
    return context ? meta::find<record::SelectionSource>(context) : nullptr;
}

query::ViewEditorController *queryBuilderAbove(const QObject *context)
{
    return context ? meta::find<query::ViewEditorController>(context) : nullptr;
}

// The context wins over the controller when the caller has both. The result is null when neither
// is set or still alive, and the look-ups above accept that.
const QObject *callerPlace(const CallerParameters &caller)
{
    if (caller.context)
        return caller.context.data();
    return caller.controller.data();
}

void postError(const std::string &message)
{
    api::sendInfoNotification({QString::fromStdString(message), true});
}

void showError(QObject *context, const std::string &message)
{
    CommandDependencies::current().showError(
        context, std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, message));
}

// Prefers the failure's own message and falls back to its full text form; a null failure gives an
// empty string.
std::string failureText(const meta::FailurePtr &failure)
{
    if (!failure)
        return {};
    if (const auto message = failure->message())
        return *message;
    return failure->toString();
}

// A missing filter counts as not being a query filter, which sends such lists to the server export
// when the API is new enough.
bool isQueryFilter(const std::optional<miravolt_api::Filter> &filter)
{
    return filter && filter->filtertype() == miravolt_api::QueryBuilderFilter;
}

// The record set a streamed export brings, gathered message by message.
template <typename Call>
QCoro::Task<meta::Result<miravolt_api::RecordSet>> gathered(Call call)
{
    // Lives in this coroutine's frame because unifiedCall is given a reference to it, and the
    // frame outlasts the awaited call. Creating the record set up front means an export that
    // brings no messages still answers an empty set instead of an error.
    miravolt_api::FindResult accumulator;
    accumulator.mutable_recordset();
    QCoro::Task<meta::Result<>> calling = api::currentApiClient().unifiedCall(std::move(call), accumulator);
    const meta::Result<> result = co_await std::move(calling);
    if (result.isFailure())
        co_return meta::Result<miravolt_api::RecordSet>(result.error());
    co_return meta::Result<miravolt_api::RecordSet>::success(accumulator.recordset());
}

// The rows of the server's export of the page's filter, or of the selected ids.
QCoro::Task<std::optional<miravolt_api::RecordSet>> serverExport(const record::SelectionSource &selection,
                                                                 std::vector<std::string> ids)
{
    miravolt_api::GetDataForExportToExcelCommand command;
    const std::optional<miravolt_api::Filter> filter = selection.currentFilter();
    command.set_filterid(filter && filter->has_filterid() ? filter->filterid() : 0);
    // The page's query is shared and const, so a copy goes into the command. Only the copy has its
    // limit replaced by -1; the page's own limit neither reaches the server nor changes.
    if (const std::shared_ptr<const miravolt_api::FindQuery> query = selection.currentFindQuery()) {
        *command.mutable_findquery() = *query;
        command.mutable_findquery()->set_limit(-1);
    }
    for (std::string &id : ids)
        command.add_selectedids(std::move(id));
    QCoro::Task<meta::Result<miravolt_api::RecordSet>> calling = gathered(
        [command](const api::Api &api) { return api.exportToExcel().getDataForExportToExcel(command); });
    const meta::Result<miravolt_api::RecordSet> result = co_await std::move(calling);
    // The failure is reported here, so the caller takes nullopt as "already told the user" and
    // just stops.
    if (result.isFailure()) {
        postError(failureText(result.error()));
        co_return std::nullopt;
    }
    co_return *result.value();
}

// The rows of the query builder's SQL; none when the export ends here.
QCoro::Task<std::optional<miravolt_api::RecordSet>> queryExport(QObject *context, QPointer<query::ViewEditorController> builder)
{
    // With view fields selected, the SQL is generated anew before it is read. Without them,
    // whatever SQL the builder already holds is used as it stands.
    if (!builder->selectedViewFields.empty()) {
        QCoro::Task<bool> regenerating = builder->getSqlForQuery(true);
        // The builder may be destroyed while the SQL is being generated. The QPointer is tested
        // after the wait, before builder is used again below.
        if (!co_await std::move(regenerating) || !builder)
            co_return std::nullopt;
    }
    // Trimming makes SQL of blanks and line breaks alone count as empty, so it ends in the message
    // below and is not sent.
    const std::string sql = QString::fromStdString(builder->querySQL()).trimmed().toStdString();
    if (sql.empty()) {
        showError(context, "You have not selected any output fields for this query");
        co_return std::nullopt;
    }
    api::sendInfoNotification({QStringLiteral("Preparing data for export..")});
    miravolt_api::RunSQLRequest request;
    request.set_sql(sql);
    request.set_pageno(-1);
    request.set_usefieldnamesinsql(builder->useFieldNames());
    QCoro::Task<meta::Result<miravolt_api::RecordSet>> calling =
        gathered([request](const api::Api &api) { return api.exportToExcel().exportSQLResult(request); });
    const meta::Result<miravolt_api::RecordSet> result = co_await std::move(calling);
    if (result.isFailure()) {
        CommandDependencies::current().showError(context, result.error());
        co_return std::nullopt;
    }
    co_return *result.value();
}

// Does the whole export itself and ignores the send function, as the command is an Empty with
// nothing to send. Without a SelectionSource above the context there is no list to export, and it
// ends silently.
QCoro::Task<void> prepareExport(QObject *context, FormState form, SendFunction)
{
    const QPointer<QObject> guarded = context;
    record::SelectionSource *selection = selectionAbove(context);
    if (!selection)
        co_return;
    const QPointer<record::SelectionSource> source = selection;
    const miravolt_api::ObjectKey &commandKey = form.recordKey().objectKey();
    const ObjectType type = commandKey.objecttype();
    std::vector<std::string> ids =
        export_to_excel::selectedIds(type == miravolt_api::ObjectType_CyclicAction, selection, commandKey);
    // A copy, taken before the first wait: the file name is still derived from it after the rows
    // have arrived, whatever the page shows by then.
    const std::optional<miravolt_api::Filter> filter = selection->currentFilter();
    query::ViewEditorController *builder = queryBuilderAbove(context);

    std::optional<miravolt_api::RecordSet> records;
    bool queryData = false;
    // The order of the branches decides the source. A list without a query filter goes to the
    // server export from API 4.2.8 on. A query filter with a builder above runs the builder's SQL.
    // What remains, an older API or a query filter without a builder, exports only the rows the
    // list has loaded; for example, an asset list against 4.2.7 takes that last branch.
    if (api::equalOrNewerThanApiVersion("4.2.8") && !isQueryFilter(filter)) {
        QCoro::Task<std::optional<miravolt_api::RecordSet>> exporting = serverExport(*selection, std::move(ids));
        records = co_await std::move(exporting);
        if (!records)
            co_return;
    } else if (isQueryFilter(filter) && builder) {
        queryData = true;
        QCoro::Task<std::optional<miravolt_api::RecordSet>> exporting = queryExport(context, builder);
        records = co_await std::move(exporting);
        if (!records)
            co_return;
    } else if (const std::shared_ptr<const miravolt_api::RecordSet> loaded = selection->recordSet()) {
        records = *loaded;
    }
    // Covers both a list that has loaded nothing, where records was never set, and a source that
    // answered zero rows.
    if (!records || records->rows_size() == 0) {
        postError("No data available");
        co_return;
    }
    const std::string name = export_to_excel::proposedFileName(filter ? &*filter : nullptr, type);
    // Awaited in this frame because the record set is passed by reference and records must stay
    // alive meanwhile. The guarded context becomes null if the page has gone.
    QCoro::Task<void> performing = export_to_excel::performExportToExcel(guarded.data(), *records, name, queryData);
    co_await std::move(performing);
}

} // namespace export_to_excel_detail

SaveFileDialog installSaveFileDialog(SaveFileDialog dialog)
{
    // Moving leaves the stored function in an unspecified state, so the new dialog must be
    // assigned before anyone asks for a path.
    SaveFileDialog previous = std::move(export_to_excel_detail::installedDialog());
    export_to_excel_detail::installedDialog() = std::move(dialog);
    return previous;
}

QCoro::Task<meta::Result<std::optional<QString>>> showSaveFileDialog(QObject *context, SaveFileRequest request)
{
    // Calls a copy, so installing another dialog while this one is still open does not destroy the
    // function being run.
    const SaveFileDialog dialog = export_to_excel_detail::installedDialog();
    co_return co_await dialog(context, std::move(request));
}

namespace export_to_excel {

using namespace export_to_excel_detail;

bool isCommandAvailable(const CallerParameters &caller)
{
    const QObject *place = callerPlace(caller);
    // A caller without a filter leaves this empty. An empty optional equals no filter type, so
    // such a caller passes both comparisons below and the command is available.
    const std::optional<miravolt_api::FilterType> type =
        caller.filter ? std::optional(caller.filter->filtertype()) : std::nullopt;
    if (type == miravolt_api::FilterType_UserView && queryBuilderAbove(place))
        return false;
    if (type != miravolt_api::QueryBuilderFilter)
        return true;
    // Only query filters get here. With no selection source above there is nothing to check and
    // the command is offered; with one, its record set must have loaded.
    const record::SelectionSource *selection = selectionAbove(place);
    return !selection || selection->recordSet() != nullptr;
}

std::vector<std::string> selectedIds(bool cyclicActions, const record::SelectionSource *selection,
                                     const miravolt_api::ObjectKey &commandKey)
{
    std::vector<std::string> ids;
    const std::vector<miravolt_api::ObjectKey> selected =
        selection ? selection->selectedObjectKeys() : std::vector<miravolt_api::ObjectKey>{};
    // Cyclic actions are identified by the text of their keys, so the ids in the command key are
    // not consulted and the selection alone counts.
    if (cyclicActions) {
        for (const miravolt_api::ObjectKey &key : selected)
            ids.push_back(key.stringvalue());
        return ids;
    }
    for (const std::int64_t id : meta::getSelectedIds(commandKey))
        ids.push_back(std::to_string(id));
    // Ids in the command key win over the selection: a key listing 4 and 7 gives "4" and "7"
    // whatever rows are selected. The selection is used only when the key lists none, and with no
    // selection either the result is empty.
    if (!ids.empty())
        return ids;
    for (const miravolt_api::ObjectKey &key : selected)
        ids.push_back(std::to_string(key.int32value()));
    return ids;
}

// Reserved characters are dropped, not replaced, and the extension's dot is not among them. A
// filter named "Q1/Q2: costs" becomes "Q1Q2 costs.xlsx". An empty filter name falls through to the
// list context, just as a missing filter does.
std::string proposedFileName(const miravolt_api::Filter *filter, miravolt_api::ObjectType type)
{
    std::string base;
    if (filter && !filter->filtername().empty())
        base = filter->filtername();
    else if (const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(type))
        base = *context;
    if (base.empty())
        base = "document";
    base += ".xlsx";
    std::erase_if(base, [](char c) { return std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos; });
    return base;
}

QCoro::Task<void> performExportToExcel(QObject *context, const miravolt_api::RecordSet &recordSet,
                                       std::string proposedName, bool queryData)
{
    return performWorkbookExport(context, recordSet, {.proposedName = std::move(proposedName), .queryData = queryData});
}

QCoro::Task<void> performWorkbookExport(QObject *context, const miravolt_api::RecordSet &recordSet,
                                        WorkbookExportOptions options)
{
    const QPointer<QObject> guarded = context;
    // Columns and workbook are settled before the dialog opens, so a record set that cannot be
    // exported fails before the user is asked for a path. It also means recordSet is not read
    // again after the wait for the dialog.
    const std::vector<int> columns = exportedColumns(recordSet, options.queryData);
    if (columns.empty()) {
        postError("No columns available to export");
        co_return;
    }
    const meta::Result<QByteArray> workbook = recordSetWorkbook(recordSet, columns, options.convert);
    if (workbook.isFailure()) {
        postError(failureText(workbook.error()));
        co_return;
    }
    SaveFileRequest request{"Please select an output file:", std::move(options.extensions), std::move(options.proposedName),
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
    QCoro::Task<meta::Result<std::optional<QString>>> asking = installedDialog()(context, std::move(request));
    const meta::Result<std::optional<QString>> picked = co_await std::move(asking);
    // A failed dialog is shown as an error that points to the naming rules and quotes the
    // failure's text. A cancelled one is a success without a path and ends quietly below.
    if (picked.isFailure()) {
        showError(guarded.data(), std::string("Reserved characters should not be used in file names. See: ") +
                                      fileNamingAddress + " '" + failureText(picked.error()) + "'");
        co_return;
    }
    // The result's value is itself a pointer to an optional, hence two tests here and the double
    // dereference on the next step.
    if (!picked.value() || !*picked.value())
        co_return;
    const QString path = api::ensureExcelExtension(**picked.value());
    meta::runAfter(std::chrono::seconds(1), nullptr,
                   [] { api::sendInfoNotification({QStringLiteral("Exporting data... Please wait.")}); });
    QCoro::Task<void> saving = saveAndLaunchFile(*workbook.value(), path);
    co_await std::move(saving);
}

// Takes bytes and path by value so that the coroutine owns them; the path is still needed after
// the launch has been awaited.
QCoro::Task<void> saveAndLaunchFile(QByteArray bytes, QString path)
{
    QFile file(path);
    // The steps run left to right and stop at the first that fails; a short write counts as
    // failure. QFile buffers its writes, so the flush brings out errors, such as a full disk, that
    // write alone may not report.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        postError(file.errorString().toStdString());
        co_return;
    }
    // Closed before the launch, so the program that opens the file finds it complete and no longer
    // held open here.
    file.close();
    QCoro::Task<bool> launching = platform::urlLauncher().launch(QUrl::fromLocalFile(path));
    // By now the file is saved, so failing to open it is only logged and not reported to the user
    // as a failed export.
    if (!co_await std::move(launching))
        meta::consolePrint("no program opened " + path.toStdString());
}

} // namespace export_to_excel

RecordCommandPtr exportToExcelCommand()
{
    using namespace miravolt_api;
    // Static, so the capture-free lambda for the record tab can use the same list as objectTypes
    // after this function has returned.
    static const std::vector<ObjectType> types = {
        ObjectType_Asset,     ObjectType_Action,          ObjectType_Request,   ObjectType_Defect,      ObjectType_LogBook,
        ObjectType_AssetInspection, ObjectType_AssetType, ObjectType_CyclicAction, ObjectType_Filter};
    return makeRecordCommand(RecordCommandSpec<google::protobuf::Empty, google::protobuf::Empty>{
        .caption = "Export to Excel",
        .objectTypes = types,
        .id = "export_to_excel",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> google::protobuf::Empty { return {}; },
        .prepareCommand = export_to_excel_detail::prepareExport,
        .icon = {.materialName = "folder_copy"},
        .isCommandAvailableOnRecordTab = [](ObjectType type) {
            return std::find(types.begin(), types.end(), type) != types.end();
        },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = export_to_excel::isCommandAvailable,
    });
}

} // namespace commands
