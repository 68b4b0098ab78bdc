/*
 * Builds, starts and follows up the financial tools, one record command per tool. Each public
 * factory passes an object type and an enabling test to financialToolsCommandBuilder; when the
 * command is created, the filter is remembered and buildToolCommand turns the record's fields into
 * the matching parameter message. prepareRun then starts financialToolsProcessCall directly, or
 * first opens the postings dialog for posting. The call reports failures itself, hands a job to
 * the monitor, or clears the record state when no job came back. loadPostings separately fetches
 * the list of postings as plain items.
 */
#include "commands/run_financial_tools_command.h"

#include "commands/command_store.h"
#include "commands/financial_tool_fields.h"
#include "commands/record_command_spec.h"

#include "api/financial_utilities_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/log/console.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"
#include "query/context_query.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QPointer>
#include <QString>

namespace commands {

namespace financial_tools_detail {

using miravolt_api::FinancialToolsProcessCommand;
using miravolt_api::FinancialToolsProcessResult;
using miravolt_api::ObjectType;
namespace fields = financial_fields;

using RecordTest = std::function<bool(const meta::Record &record)>;

meta::Icon fontAwesomeSolid(std::int32_t codePoint, double size)
{
    return meta::Icon{.glyph = meta::IconGlyph{.codePoint = codePoint, .fontFamily = "FontAwesomeSolid"}, .size = size};
}

// Availability depends on the API version alone; the caller is not consulted. Whether the fields
// are filled in well enough is left to each tool's enabling test.
bool supportFinancialTools(const CallerParameters &)
{
    return api::equalOrNewerThanApiVersion("4.4.2");
}

bool validFilter(const meta::Record &record)
{
    return fields::hasValidObjectKey(record["FilterObjectKey"]);
}

// The real fields are tested as they are sent: a value of another kind disables the tool.
bool positiveReal(const meta::Record &record, const std::string &name)
{
    // Zero and negative numbers fail the comparison. The exception has to be caught here because
    // this runs inside the enabling test, where it should mean a disabled tool and not an error.
    try {
        return fields::realOrZero(record, name) > 0;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

bool valuedAtDate(const meta::Record &record)
{
    return fields::notBlank(record, "ValuedBy") && fields::present(record, "ValuationDate");
}

// A template, because the parameter messages are separate generated types that merely share
// accessor names. Without a key the filter stays unset in the message.
template <typename Parameters>
void setCommon(Parameters &parameters, const meta::Record &record)
{
    if (const auto key = fields::objectKey(record, "FilterObjectKey"))
        *parameters.mutable_filterobjectkey() = *key;
}

// Fills the valuation fields shared by the indexation, depreciation and revaluation messages, and
// the filter as well through setCommon, so those builders do not call setCommon themselves. Fields
// without a value are left unset.
template <typename Parameters>
void setValuation(Parameters &parameters, const meta::Record &record)
{
    if (const auto date = fields::timestamp(record, "ValuationDate"))
        *parameters.mutable_valuationdate() = *date;
    if (const auto valuer = fields::text(record, "ValuedBy"))
        parameters.set_valuedby(*valuer);
    if (const auto description = fields::text(record, "BatchDescription"))
        parameters.set_batchdescription(*description);
    setCommon(parameters, record);
}

FinancialToolsProcessCommand buildExpiryDateCommand(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    auto &parameters = *command.mutable_expirydaterecalculationprocessparameters();
    // The number is checked before the cast, so only 0 to 3 become an enum value. With a 4 or a -1
    // the method stays unset and the rest of the command is still built.
    if (const auto method = fields::integer(record, "ExpiryDateRecalculationMethods"); method && *method >= 0 && *method <= 3)
        parameters.set_expirydaterecalculationmethods(miravolt_api::ExpiryDateRecalculationMethods(*method));
    if (const auto date = fields::timestamp(record, "TransactionDate"))
        *parameters.mutable_transactiondate() = *date;
    if (const auto date = fields::timestamp(record, "ConditionDate"))
        *parameters.mutable_conditiondate() = *date;
    setCommon(parameters, record);
    return command;
}

FinancialToolsProcessCommand buildReplacementCostCommand(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    auto &parameters = *command.mutable_replacementcostmodificationprocessparameters();
    // The tool's enabling test reads the same field through positiveReal, so a record that passes
    // it delivers a number above zero here.
    parameters.mutable_percentageincrease()->set_value(fields::realOrZero(record, "PercentageIncrease"));
    setCommon(parameters, record);
    return command;
}

FinancialToolsProcessCommand buildBatchIndexationCommand(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    auto &parameters = *command.mutable_indexationupdateprocessparameters();
    parameters.mutable_indexationamount()->set_value(fields::realOrZero(record, "IndexationAmount"));
    // The condition tests whether there is a value, not whether it is true: an explicit false is
    // also written to the command.
    if (const auto first = fields::boolean(record, "ProcessOutstandingDepreciationFirst"))
        parameters.set_processoutstandingdepreciationfirst(*first);
    setValuation(parameters, record);
    return command;
}

FinancialToolsProcessCommand buildBatchDepreciationCommand(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    // Calling the mutable accessor marks the depreciation parameters as present even if the record
    // supplies no field, so the command still shows which tool is meant.
    setValuation(*command.mutable_depreciationrecalculationprocessparameters(), record);
    return command;
}

// The revaluation method by its wire number: Age is -1.
std::optional<miravolt_api::BatchRevaluationMethod> revaluationMethod(std::int64_t number)
{
    // The switch works on the full 64-bit number, so an oversized value cannot be cut down to a
    // valid method: 4294967297 would become 1 in 32 bits, but here it ends in the default branch.
    switch (number) {
    case 0:
        return miravolt_api::BatchRevaluationMethod(0);
    case -1:
    case 1:
    case 2:
        return miravolt_api::BatchRevaluationMethod(number);
    default:
        return std::nullopt;
    }
}

FinancialToolsProcessCommand buildBatchValuationCommand(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    auto &parameters = *command.mutable_revaluationprocessparameters();
    // A missing number and an unknown one are treated alike: the method stays unset and building
    // continues.
    if (const auto number = fields::integer(record, "BatchRevaluationMethod"))
        if (const auto method = revaluationMethod(*number))
            parameters.set_batchrevaluationmethod(*method);
    if (const auto options = fields::message<miravolt_api::BatchRevaluationOptionsValues>(record, "BatchRevaluationOptionsValues"))
        *parameters.mutable_batchrevaluationoptionsvalues() = *options;
    setValuation(parameters, record);
    return command;
}

// A rollback is aimed at a batch and not at a filter, so setCommon is not used and the batch key
// takes the filter's place.
FinancialToolsProcessCommand buildBatchRollBackCommand(const meta::Record &record)
{
    FinancialToolsProcessCommand command;
    auto &parameters = *command.mutable_batchrollbackprocessparameters();
    if (const auto key = fields::objectKey(record, "BatchObjectKey"))
        *parameters.mutable_batchobjectkey() = *key;
    if (const auto reverse = fields::boolean(record, "ReverseExpiry"))
        parameters.set_reverseexpiry(*reverse);
    if (const auto reverse = fields::boolean(record, "ReverseFunction"))
        parameters.set_reversefunction(*reverse);
    return command;
}

// The empty parameter message serves as a marker. Touching the mutable accessor makes
// has_posttransactionsprocessparameters() true, which prepareRun takes as the sign to open the
// postings dialog. The command that is finally sent is built anew in choosePosting.
FinancialToolsProcessCommand buildPostTransactionsPostingParameters()
{
    FinancialToolsProcessCommand command;
    command.mutable_posttransactionsprocessparameters();
    return command;
}

// The posting dialog; after "Clear" or "Accept" the chosen posting is accepted or cleared.
QCoro::Task<void> choosePosting(QObject *context, meta::RecordKey key)
{
    // The dialog and this coroutine share the state: the dialog records the pressed button and the
    // selection, and they are read here once it has closed.
    auto state = std::make_shared<PostingsDialogState>();
    QCoro::Task<void> showing = FinancialToolsViews::current().postingsDialog(context, state);
    co_await std::move(showing);
    // Both a button press and a selected posting are required; with either one missing nothing is
    // sent.
    if (!state->pressed() || !state->selected())
        co_return;
    FinancialToolsProcessCommand command;
    auto &postOrClear = *command.mutable_posttransactionsprocessparameters()->mutable_postorclear();
    postOrClear.set_postid(state->selected()->postId);
    postOrClear.set_acceptpostings(state->acceptPostings());
    // Started, not awaited: the call reports its own outcome.
    static_cast<void>(financial_tools::financialToolsProcessCall(std::move(command), std::move(key)));
}

QCoro::Task<void> prepareRun(QObject *context, FormState form, SendFunction)
{
    // This is a reference into the form, but financialToolsProcessCall takes its arguments by
    // value. The started call therefore keeps its own copies and can go on after this coroutine
    // and its form are gone.
    const FinancialToolsProcessCommand &command = commandOf<FinancialToolsProcessCommand>(form);
    if (!command.has_posttransactionsprocessparameters()) {
        // Started at once without a question and not awaited: the call reports its own outcome.
        static_cast<void>(financial_tools::financialToolsProcessCall(command, form.recordKey()));
        co_return;
    }
    QCoro::Task<void> choosing = choosePosting(context, form.recordKey());
    co_await std::move(choosing);
}

// A factory of one tool's command.
std::function<RecordCommandPtr()> financialToolsCommandBuilder(std::string caption, ObjectType type, CallerTest available,
                                                               RecordTest enabled,
                                                               std::optional<meta::Icon> icon = std::nullopt)
{
    // Everything is captured by copy, since the returned function is kept in a static variable and
    // outlives the arguments of this builder.
    return [=] {
        // The tools share one id and are told apart by object type. An empty enabling test counts
        // as enabled, and a missing icon falls back to the default glyph.
        return makeRecordCommand(RecordCommandSpec<FinancialToolsProcessCommand, FinancialToolsProcessResult>{
            .caption = caption,
            .objectTypes = {type},
            .id = "run_financial_tools",
            .createCommand = [](meta::RecordKey key, CallerParameters caller) -> QCoro::Task<FinancialToolsProcessCommand> {
                // The filter is stored before the command is built. rememberFilterKey catches
                // standard exceptions from the write, so a preference that cannot be saved does
                // not stop the tool. Key and caller are taken by value and stay valid across the
                // wait.
                QCoro::Task<void> remembering = financial_tools::rememberFilter(caller.record);
                co_await std::move(remembering);
                co_return financial_tools::buildToolCommand(key.objectKey().objecttype(), caller.record);
            },
            .prepareCommand = prepareRun,
            .icon = {.glyph = icon.value_or(fontAwesomeSolid(0xF04B, 15))},
            .commandSupportsMultipleSelection = commandNeverMatches,
            .commandAvailable = available,
            .commandEnabled = [enabled](const CallerParameters &caller) { return !enabled || enabled(caller.record); },
        });
    };
}

} // namespace financial_tools_detail

namespace financial_tools {

using namespace financial_tools_detail;

// Maps the record's object type to its builder. A type without a builder gives a command with no
// parameters set. A new tool needs a case here as well as a factory below.
FinancialToolsProcessCommand buildToolCommand(ObjectType type, const meta::Record &record)
{
    switch (type) {
    case miravolt_api::ObjectType_ExpiryDateCalculator:
        return buildExpiryDateCommand(record);
    case miravolt_api::ObjectType_ReplacementCostModification:
        return buildReplacementCostCommand(record);
    case miravolt_api::ObjectType_BatchIndexation:
        return buildBatchIndexationCommand(record);
    case miravolt_api::ObjectType_BatchDepreciation:
        return buildBatchDepreciationCommand(record);
    case miravolt_api::ObjectType_BatchValuation:
        return buildBatchValuationCommand(record);
    case miravolt_api::ObjectType_BatchRollBack:
        return buildBatchRollBackCommand(record);
    case miravolt_api::ObjectType_PostTransactions:
        return buildPostTransactionsPostingParameters();
    default:
        return {};
    }
}

// Sets alwaysShow on the notification before it is sent. The process call uses this because its
// callers here do not await it, so the notification is how a failure reaches the user.
void postAlwaysShown(const meta::FailurePtr &error)
{
    meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(error);
    notification.alwaysShow = true;
    meta::sendNotification(notification);
}

QCoro::Task<void> rememberFilter(const meta::Record &record)
{
    // Without a usable key nothing is written, so an empty filter does not overwrite a remembered
    // one.
    const std::optional<miravolt_api::ObjectKey> key = fields::objectKeyOf(record["FilterObjectKey"]);
    if (!key)
        co_return;
    QCoro::Task<void> remembering = rememberFilterKey(*key);
    co_await std::move(remembering);
}

// Stores the filter under the context that belongs to the key's object type. Only the number is
// written: a key with number 42 is saved as 42, and the type is implied by the context name.
QCoro::Task<void> rememberFilterKey(miravolt_api::ObjectKey key)
{
    const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(key.objecttype());
    // Trimming makes a context name of nothing but spaces count as missing, so no preference is
    // written under a blank name.
    if (!context || QString::fromStdString(*context).trimmed().isEmpty())
        co_return;
    try {
        QCoro::Task<void> writing = FinancialToolsViews::current().writeUserPreference(*context, key.int32value());
        co_await std::move(writing);
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("the filter was not remembered: ") + error.what());
    }
}

// Runs one tool on the server and deals with every outcome itself, so it can be started without
// being awaited. The command and the key are taken by value because the caller may have finished
// before the reply arrives.
QCoro::Task<void> financialToolsProcessCall(FinancialToolsProcessCommand command, meta::RecordKey key,
                                            QObject *scopeContext)
{
    // The scope object may be destroyed during the call. The QPointer then turns null and the job
    // key is not handed to it.
    const QPointer<QObject> scope = scopeContext;
    QCoro::Task<meta::Result<FinancialToolsProcessResult>> calling = api::currentApiClient().call(
        [command](const api::Api &api) { return api.financialUtilities().runFinancialToolsProcess(command); });
    const meta::Result<FinancialToolsProcessResult> result = co_await std::move(calling);
    if (result.isFailure()) {
        financial_tools::postAlwaysShown(result.error());
        co_return;
    }
    // A job key means the work continues on the server. The job is monitored and the function
    // returns early, so the record state is not cleared on this path.
    if (result.value() && result.value()->has_jobkey()) {
        const miravolt_api::JobKey &job = result.value()->jobkey();
        // The monitor gets a key rebuilt from the object key alone with the Object record type,
        // not the key the call was started with.
        record::monitorJob(job, meta::RecordKey(meta::RecordType::Object, key.objectKey()));
        if (scope)
            FinancialToolsViews::current().setJobKeyValue(scope.data(), job);
        co_return;
    }
    // Reached by each success without a job key, including one that carries no result value.
    QCoro::Task<void> clearing = commandStore().clearRecordState(key);
    co_await std::move(clearing);
}

// Runs the Postings query and turns its rows into items. A failed query passes its error on, while
// a reply without a record set is a success with an empty list, so callers can tell the two apart.
QCoro::Task<meta::Result<std::vector<PostingItem>>> loadPostings()
{
    const miravolt_api::FindQuery query = query::ContextQuery::forContext("Postings").findQuery();
    QCoro::Task<meta::Result<miravolt_api::FindResult>> finding =
        api::currentApiClient().call([query](const api::Api &api) { return api.view().find(query); });
    const meta::Result<miravolt_api::FindResult> found = co_await std::move(finding);
    if (found.isFailure())
        co_return meta::Result<std::vector<PostingItem>>(found.error());
    std::vector<PostingItem> postings;
    if (!found.value() || !found.value()->has_recordset())
        co_return meta::Result<std::vector<PostingItem>>::success(std::move(postings));
    for (const miravolt_api::RecordRow &row : found.value()->recordset().rows()) {
        // Columns are read by position: key, date, description. Each is guarded by the row's size,
        // so a short row still yields an item whose remaining members keep their defaults.
        PostingItem item;
        if (row.columns_size() > 0) {
            const miravolt_api::AnyValue &key = row.columns(0);
            // The key may arrive in the nullable wrapper or as a plain value. If neither is set,
            // the protobuf getter returns a default message and the id becomes 0.
            const miravolt_api::ObjectKey &objectKey =
                key.has_nobjectkeyvalue() ? key.nobjectkeyvalue().value() : key.objectkeyvalue();
            item.postId = objectKey.int32value();
            item.objectType = objectKey.objecttype();
        }
        if (row.columns_size() > 1) {
            const miravolt_api::AnyValue &date = row.columns(1);
            // Both forms of the date are converted to local time. If neither carries a value,
            // item.date is left untouched.
            if (date.has_datetimevalue())
                item.date = meta::timestampToDateTime(date.datetimevalue()).toLocalTime();
            else if (date.has_ndatetimevalue() && date.ndatetimevalue().has_value())
                item.date = meta::timestampToDateTime(date.ndatetimevalue().value()).toLocalTime();
        }
        // The description follows the same pattern as the key; with neither form set it is an
        // empty string.
        if (row.columns_size() > 2)
            item.description = row.columns(2).has_nstringvalue() ? row.columns(2).nstringvalue().value()
                                                                 : row.columns(2).stringvalue();
        postings.push_back(std::move(item));
    }
    co_return meta::Result<std::vector<PostingItem>>::success(std::move(postings));
}

} // namespace financial_tools

RecordCommandPtr runExpiryDateCalculator()
{
    using namespace financial_tools_detail;
    // The builder is created once, on the first call, and reused; every call to make() still
    // produces a new command. The other factories below work the same way.
    static const auto make =
        financialToolsCommandBuilder("Run", miravolt_api::ObjectType_ExpiryDateCalculator, supportFinancialTools, validFilter);
    return make();
}

RecordCommandPtr runReplacementCostModification()
{
    using namespace financial_tools_detail;
    // The percentage must be above zero as well as the filter valid, so a change of 0 percent
    // cannot be run.
    static const auto make = financialToolsCommandBuilder(
        "Run", miravolt_api::ObjectType_ReplacementCostModification, supportFinancialTools,
        [](const meta::Record &record) { return positiveReal(record, "PercentageIncrease") && validFilter(record); });
    return make();
}

RecordCommandPtr runBatchIndexation()
{
    using namespace financial_tools_detail;
    static const auto make = financialToolsCommandBuilder(
        "Run", miravolt_api::ObjectType_BatchIndexation, supportFinancialTools, [](const meta::Record &record) {
            // Indexation needs an amount above zero, a valuer with a valuation date, and a filter;
            // one missing part disables the tool.
            return positiveReal(record, "IndexationAmount") && valuedAtDate(record) && validFilter(record);
        });
    return make();
}

RecordCommandPtr runBatchDepreciation()
{
    using namespace financial_tools_detail;
    static const auto make = financialToolsCommandBuilder(
        "Run", miravolt_api::ObjectType_BatchDepreciation, supportFinancialTools,
        [](const meta::Record &record) { return valuedAtDate(record) && validFilter(record); });
    return make();
}

RecordCommandPtr runBatchValuation()
{
    using namespace financial_tools_detail;
    static const auto make = financialToolsCommandBuilder(
        "Run", miravolt_api::ObjectType_BatchValuation, supportFinancialTools, [](const meta::Record &record) {
            // The method only has to have a value here. Which numbers are passed on is decided by
            // revaluationMethod when the command is built.
            return valuedAtDate(record) && fields::present(record, "BatchRevaluationMethod") && validFilter(record);
        });
    return make();
}

RecordCommandPtr runBatchRollBack()
{
    using namespace financial_tools_detail;
    // The batch key is the one requirement, matching buildBatchRollBackCommand, which sends no
    // filter.
    static const auto make = financialToolsCommandBuilder(
        "Run", miravolt_api::ObjectType_BatchRollBack, supportFinancialTools,
        [](const meta::Record &record) { return fields::objectKeyOf(record["BatchObjectKey"]).has_value(); });
    return make();
}

RecordCommandPtr runPostTransPosting()
{
    using namespace financial_tools_detail;
    // The empty braces pass no enabling test, so the command is enabled wherever it is available;
    // the posting is chosen later in the dialog.
    static const auto make = financialToolsCommandBuilder("Postings", miravolt_api::ObjectType_PostTransactions,
                                                          supportFinancialTools, {}, fontAwesomeSolid(0xF03A, 16));
    return make();
}

} // namespace commands
