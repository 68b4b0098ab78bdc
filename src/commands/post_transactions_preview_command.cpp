/*
 * Fills a mark-as-posting message from the caller's record, fetches a preview of the transactions
 * from the server and asks the user to confirm it in a dialog. The message built by
 * buildPreviewParameters comes back to preparePreview inside the form, and the same copy serves
 * the preview call and the posting. On confirmation the previewed rows are exported to a CSV file
 * while the posting runs. The helpers for the file name, the grouping and the cells hold no state.
 */
#include "commands/post_transactions_preview_command.h"

#include "commands/export_to_excel_command.h"
#include "commands/financial_tool_fields.h"
#include "commands/financial_tools_views.h"
#include "commands/record_command_spec.h"
#include "commands/run_financial_tools_command.h"
#include "commands/workbook_writer.h"

#include "api/financial_utilities_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_time_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/string_value.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/financial_utilities.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>
#include <QString>

#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace commands {

namespace post_transactions_detail {

using miravolt_api::FinancialToolsProcessCommand;
using miravolt_api::PostTransactionsProcessParametersMarkAsPosting;
using miravolt_api::RecordSet;
namespace fields = financial_fields;

// The file name proposed now, the microseconds from the system clock.
std::string proposedNameNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    // One clock reading feeds both parts, so they cannot disagree: a count ending in 123456
    // microseconds gives 123 as the milliseconds of the QDateTime and 456 as the remainder.
    const auto sinceEpoch = duration_cast<microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(sinceEpoch / 1000).toLocalTime();
    return post_transactions::proposedFileName(local, int(sinceEpoch % 1000));
}

// The shared pointer is a by-value parameter, so it lives in the coroutine frame and keeps the
// rows alive until the export ends, even after preparePreview has returned.
QCoro::Task<void> exportToCsv(QObject *context, std::shared_ptr<const RecordSet> recordSet)
{
    QCoro::Task<void> exporting = export_to_excel::performWorkbookExport(
        context, *recordSet,
        {.proposedName = proposedNameNow(), .extensions = {"csv"}, .convert = post_transactions::postingWorkbookCell});
    co_await std::move(exporting);
}

QCoro::Task<void> preparePreview(QObject *context, FormState form, SendFunction)
{
    // The context can be destroyed during an await below; the QPointer then reads null instead of
    // dangling.
    const QPointer<QObject> guarded = context;
    const FinancialToolsProcessCommand command = commandOf<FinancialToolsProcessCommand>(form);
    const PostTransactionsProcessParametersMarkAsPosting &posting = command.posttransactionsprocessparameters().markasposting();
    if (posting.has_filterobjectkey()) {
        QCoro::Task<void> remembering = financial_tools::rememberFilterKey(posting.filterobjectkey());
        co_await std::move(remembering);
    }
    QCoro::Task<meta::Result<miravolt_api::PreviewResultSet>> previewing = api::currentApiClient().call(
        [command](const api::Api &api) { return api.financialUtilities().previewPostTransactions(command); });
    const meta::Result<miravolt_api::PreviewResultSet> preview = co_await std::move(previewing);
    if (preview.isFailure()) {
        // The coroutine ends normally after this, so RecordCommand::init sees a success and the
        // failure is not posted a second time.
        financial_tools::postAlwaysShown(preview.error());
        co_return;
    }
    // A reply without a value or a record set becomes an empty set, which the row count below
    // handles; the const shared set then serves both the dialog and the export.
    auto recordSet = std::make_shared<const RecordSet>(preview.value() && preview.value()->has_recordset()
                                                           ? preview.value()->recordset()
                                                           : RecordSet());
    if (recordSet->rows_size() == 0) {
        api::sendInfoNotification({QStringLiteral("There are no transactions to preview.")});
        co_return;
    }
    // Throws when a summary field has no matching column; that ends the command before the dialog
    // opens, and init turns the exception into a failure.
    std::vector<std::string> grouping = post_transactions::groupingColumns(*recordSet, posting.summaryviewfieldsdata());
    QCoro::Task<bool> asking = FinancialToolsViews::current().previewDialog(
        guarded.data(), PostingPreviewRequest{.recordSet = recordSet, .groupingColumns = std::move(grouping)});
    if (!co_await std::move(asking))
        co_return;
    // Started together and not awaited: the export and the posting report their own outcomes,
    // and cancelling the save dialog leaves the posting going.
    static_cast<void>(exportToCsv(guarded.data(), recordSet));
    static_cast<void>(financial_tools::financialToolsProcessCall(command, form.recordKey(), guarded.data()));
}

} // namespace post_transactions_detail

namespace post_transactions {

using namespace post_transactions_detail;

FinancialToolsProcessCommand buildPreviewParameters(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    // The mutable_ accessors create the nested messages, so markasposting is present even when
    // none of the fields below is set.
    PostTransactionsProcessParametersMarkAsPosting &posting =
        *command.mutable_posttransactionsprocessparameters()->mutable_markasposting();
    // Each field is copied only when the record holds it, so has_filterobjectkey() in
    // preparePreview can tell a missing filter from a given one.
    if (const auto description = fields::text(record, "Description"))
        posting.set_description(*description);
    if (const auto key = fields::objectKey(record, "FilterObjectKey"))
        *posting.mutable_filterobjectkey() = *key;
    if (const auto date = fields::timestamp(record, "PostDate"))
        *posting.mutable_postdate() = *date;
    if (const auto date = fields::timestamp(record, "ClosingTransactionDate"))
        *posting.mutable_closingtransactiondate() = *date;
    if (const auto date = fields::timestamp(record, "OpeningTransactionDate"))
        *posting.mutable_openingtransactiondate() = *date;
    if (const auto types = fields::message<miravolt_api::ValueTransactionTypes>(record, "ValueTransactionTypes"))
        *posting.mutable_valuetransactiontypes() = *types;
    if (const auto summary = fields::message<miravolt_api::SummaryViewFieldsData>(record, "SummaryViewFieldsData"))
        *posting.mutable_summaryviewfieldsdata() = *summary;
    return command;
}

bool previewEnabled(const meta::Record &record)
{
    if (!fields::notBlank(record, "Description"))
        return false;
    for (const char *name : {"PostDate", "OpeningTransactionDate", "ClosingTransactionDate", "FilterObjectKey",
                             "SummaryViewFieldsData"})
        if (!fields::present(record, name))
            return false;
    const meta::LooseValue summary = record["SummaryViewFieldsData"];
    // Presence alone is not enough for the summary: a message that lists no summary fields keeps
    // the command disabled.
    if (const auto *message = std::get_if<meta::WireMessage>(&summary))
        if (const auto *data = dynamic_cast<const miravolt_api::SummaryViewFieldsData *>(message->get()))
            return data->summaryfields_size() > 0;
    return true;
}

std::vector<std::string> groupingColumns(const RecordSet &recordSet, const miravolt_api::SummaryViewFieldsData &summary)
{
    std::vector<std::string> captions;
    for (const miravolt_api::SummaryField &field : summary.summaryfields()) {
        // Captions are compared exactly, including case and spaces, and the result keeps one entry
        // per summary field, so a repeated field repeats its column.
        const auto column = std::find_if(recordSet.columns().begin(), recordSet.columns().end(),
                                         [&](const miravolt_api::RecordColumn &c) { return c.caption() == field.caption(); });
        if (column == recordSet.columns().end())
            throw std::runtime_error("Column not found for summary field: " + wire::textForm(field));
        captions.push_back(column->caption());
    }
    return captions;
}

WorkbookCell postingWorkbookCell(const meta::Value &value)
{
    // Integers, texts and date-times as the lists' exports write them; key values are not
    // numbers here.
    if (dynamic_cast<const meta::IntegerValue *>(&value) || dynamic_cast<const meta::StringValue *>(&value) ||
        dynamic_cast<const meta::DateTimeValue *>(&value))
        return workbookCell(value);
    const std::string formatted = value.formattedValue();
    if (formatted.empty())
        return {};
    double number = 0;
    const char *end = formatted.data() + formatted.size();
    const auto [stop, error] = std::from_chars(formatted.data(), end, number);
    // The whole text must parse, as a finite number: 1234.5 becomes the text 1234.50, while
    // 1,234.5 stops at the comma and stays as it is. from_chars also accepts inf and nan, which
    // isfinite keeps as text, and a leading plus sign or space fails the parse.
    if (error == std::errc() && stop == end && std::isfinite(number))
        return WorkbookCell::ofText(QString::number(number, 'f', 2).toStdString());
    return WorkbookCell::ofText(formatted);
}

std::string proposedFileName(const QDateTime &local, int microseconds)
{
    QString name = QStringLiteral("PostTransactions") + local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Padded to three digits so that they continue the milliseconds: 14:07:09.123 with 45
    // microseconds ends as 140709.123045.csv once the colons are gone.
    if (microseconds != 0)
        name += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    name += QStringLiteral(".csv");
    std::string text = name.toStdString();
    std::erase_if(text, [](char c) { return std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos; });
    return text;
}

} // namespace post_transactions

RecordCommandPtr postTransactionsPreviewCommand()
{
    using namespace post_transactions_detail;
    // preparePreview ignores the send function it is given, so the posting goes through
    // financialToolsProcessCall and not through sendCommand.
    return makeRecordCommand(RecordCommandSpec<FinancialToolsProcessCommand, google::protobuf::Empty>{
        .caption = "Preview and Post",
        .objectTypes = {miravolt_api::ObjectType_PostTransactions},
        .id = "post_transactions_preview_command",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> FinancialToolsProcessCommand {
            return post_transactions::buildPreviewParameters(caller.record);
        },
        .prepareCommand = preparePreview,
        .icon = {.materialName = "remove_red_eye"},
        .commandAvailable = [](const CallerParameters &caller) {
            // availableOption exposes this test without the type rule of
            // RecordCommand::commandAvailable, so the type is tested here as well.
            return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_PostTransactions;
        },
        .commandEnabled = [](const CallerParameters &caller) { return post_transactions::previewEnabled(caller.record); },
    });
}

} // namespace commands
