/*
 * Supplies the single-action completion form: it loads the details of an action and turns them
 * into a list of form fields. loadImpl renews the list of details from the server; buildRecord
 * then finds the entry of the command's action and builds the fields around its position. Run in
 * that order, buildRecord can also report the failure that loadImpl kept. Server figures are read
 * from the detail, while the user's entries belong to the command's completion options; both
 * halves live in the one message m_details. The action type, the cost type and the API version
 * decide which fields are added or shown.
 */
#include "commands/complete_action_record_model.h"

#include "commands/caller_rules.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"
#include "record/offline_data.h"
#include "record/record_form_description.h"

#include "miravolt_software/api_v4/action_completion.pb.h"

#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <QDateTime>

#include <string>
#include <vector>

namespace commands {

namespace {

using meta::FormAttribute;
using meta::FormAttributeInlineOptions;
using miravolt_api::ActionCompletionDetails;
using miravolt_api::GetActionCompletionDetailsResponse;
using Attributes = std::vector<std::shared_ptr<const meta::MiravoltAttribute>>;

// The log-book and disposal fields are shown from this API version on.
constexpr const char *kProcessFieldsVersion = "4.3.7";

// A message of the working copy as a form value.
meta::ProtoData messageData(const google::protobuf::Message &message)
{
    // New() creates a message of the same concrete type, so the copy keeps its type although just
    // the base class is known here. As a copy, the value is independent of later changes to the
    // working copy.
    std::shared_ptr<google::protobuf::Message> copy(message.New());
    copy->CopyFrom(message);
    return std::shared_ptr<const google::protobuf::Message>(std::move(copy));
}

// Hides a cost field unless the record's cost type is `shown`.
meta::RecordRule notCostType(miravolt_api::CostType shown)
{
    // The rule answers true for "hide", also when there is no record. Cost, Actual Cost and
    // Estimated Cost each name a different type, so at most one of them is visible: type Actual
    // shows Actual Cost alone, and an unset type hides all three.
    return [shown](const meta::Record *record) {
        if (!record)
            return true;
        return integerOf((*record)["Command.CompletionOptions.CostType"]) != static_cast<int>(shown);
    };
}

// A read-only field whose value comes from the detail at `position` through `read`.
std::shared_ptr<const FormAttribute> fromDetail(const std::string &path, miravolt_api::ValueType type,
                                                const std::string &caption, int position,
                                                std::function<meta::ProtoData(const ActionCompletionDetails &)> read,
                                                FormAttributeInlineOptions options = {})
{
    // Set here whatever the caller passed in, and the accessor below comes without a setter: these
    // values come from the detail and are not meant for entry.
    options.readOnly = true;
    // The position is captured and not the detail, because a load replaces the list and a
    // reference to an old entry would dangle. The range test covers a list that has become
    // shorter: the field is then empty. The reference cast throws std::bad_cast for a message of
    // another type.
    options.accessor = meta::FieldAccessor([position, read = std::move(read)](const google::protobuf::Message &message) {
        const auto &details = dynamic_cast<const GetActionCompletionDetailsResponse &>(message);
        if (position < 0 || position >= details.details_size())
            return std::any(meta::ProtoData());
        return std::any(read(details.details(position)));
    });
    return FormAttribute::makeInline(path, type, caption, std::move(options));
}

// The presence flag is needed because a protobuf getter returns a default message for an unset
// field, which would otherwise be shown as if it were a value.
meta::ProtoData decimalOrNothing(bool has, const google::protobuf::Message &decimal)
{
    return has ? messageData(decimal) : meta::ProtoData();
}

// "Next Action Due": a cleared date (neither seconds nor nanoseconds) becomes now.
void writeNextActionDue(google::protobuf::Message &message, const std::any &value)
{
    auto &details = dynamic_cast<GetActionCompletionDetailsResponse &>(message);
    // Starts at zero and stays there unless the value holds a Timestamp. An empty value and one of
    // another type therefore both count as cleared.
    google::protobuf::Timestamp stamp;
    if (const auto *data = std::any_cast<meta::ProtoData>(&value))
        if (const auto *held = std::get_if<std::shared_ptr<const google::protobuf::Message>>(data))
            if (*held && (*held)->GetDescriptor() == google::protobuf::Timestamp::descriptor())
                stamp.CopyFrom(**held);
    // The epoch itself, 1970-01-01 00:00 UTC, is zero in both parts and so is replaced by the
    // current time as well. With 0 seconds and 1 nanosecond the entered value is kept.
    if (stamp.seconds() == 0 && stamp.nanos() == 0)
        stamp = meta::dateTimeToTimestamp(meta::clock().now());
    *details.mutable_command()->mutable_completionoptions()->mutable_logbookprocess()->mutable_nextlogactionduedate() = stamp;
}

// "Next Action Reading": a new DoubleValue with the entered number; a cleared one is unset.
void writeNextActionReading(google::protobuf::Message &message, const std::any &value)
{
    auto &details = dynamic_cast<GetActionCompletionDetailsResponse &>(message);
    // The mutable_ calls create nested messages that do not exist yet, so even clearing the
    // reading leaves a log-book process in the command, though an empty one.
    auto *process = details.mutable_command()->mutable_completionoptions()->mutable_logbookprocess();
    const auto *data = std::any_cast<meta::ProtoData>(&value);
    // The number is accepted as a double or as a 32-bit or 64-bit integer. Other content leaves
    // this unset and is handled like a cleared field.
    std::optional<double> number;
    if (data) {
        if (const auto *d = std::get_if<double>(data))
            number = *d;
        else if (const auto *i = std::get_if<std::int32_t>(data))
            number = *i;
        else if (const auto *l = std::get_if<std::int64_t>(data))
            number = static_cast<double>(*l);
    }
    // Unsetting the wrapper keeps "no reading" apart from a reading of 0: the field's getter tests
    // for presence and shows an empty field after this, whereas a stored 0 would be shown as 0.
    if (!number) {
        process->clear_nextlogmeterreading();
        return;
    }
    google::protobuf::DoubleValue reading;
    reading.set_value(*number);
    *process->mutable_nextlogmeterreading() = reading;
}

Attributes logBookFields(bool hidden)
{
    const std::string base = "Command.CompletionOptions.LogBookProcess.";
    // Protobuf getters return default messages for unset parts, so this chain needs no presence
    // test; the accessors test the last field themselves. They capture this lambda by copy, since
    // they outlive the function.
    const auto &options = [](const GetActionCompletionDetailsResponse &d) -> const miravolt_api::LogBookActionCompletionProcess & {
        return d.command().completionoptions().logbookprocess();
    };
    // These fields read from the command and so need no position, unlike those of disposalFields.
    // Due date and reading have setters of their own, because a cleared date must become the
    // current time and a cleared reading must unset its wrapper.
    return {
        FormAttribute::makeInline(base + "CurrentMeterReading", miravolt_api::ValueType_Number, "Current Meter Reading",
                                  {.accessor = meta::FieldAccessor([options](const google::protobuf::Message &message) {
                                       const auto &process = options(dynamic_cast<const GetActionCompletionDetailsResponse &>(message));
                                       // An unset reading is passed on as an empty value, so it is
                                       // not mistaken for a meter standing at 0.
                                       return std::any(process.has_currentmeterreading()
                                                           ? meta::ProtoData(process.currentmeterreading().value())
                                                           : meta::ProtoData());
                                   }),
                                   .hidden = hidden,
                                   .readOnly = true}),
        FormAttribute::makeInline(base + "NextLogStdActionID", miravolt_api::ValueType_Int32, "Next Action",
                                  {.hidden = hidden, .objectType = miravolt_api::ObjectType_Action}),
        FormAttribute::makeInline(
            base + "NextLogActionDueDate", miravolt_api::ValueType_Date, "Next Action Due",
            {.accessor = meta::FieldAccessor(
                 [options](const google::protobuf::Message &message) {
                     const auto &process = options(dynamic_cast<const GetActionCompletionDetailsResponse &>(message));
                     // The date is handed out as a copy, so editing it in the form reaches the
                     // command through writeNextActionDue and not through the message itself.
                     return std::any(process.has_nextlogactionduedate() ? messageData(process.nextlogactionduedate())
                                                                         : meta::ProtoData());
                 },
                 meta::FieldAccessor::Setter(&writeNextActionDue)),
             .hidden = hidden}),
        FormAttribute::makeInline(
            base + "NextLogMeterReading", miravolt_api::ValueType_Number, "Next Action Reading",
            {.accessor = meta::FieldAccessor(
                 [options](const google::protobuf::Message &message) {
                     const auto &process = options(dynamic_cast<const GetActionCompletionDetailsResponse &>(message));
                     return std::any(process.has_nextlogmeterreading() ? meta::ProtoData(process.nextlogmeterreading().value())
                                                                       : meta::ProtoData());
                 },
                 meta::FieldAccessor::Setter(&writeNextActionReading)),
             .hidden = hidden}),
    };
}

Attributes disposalFields(bool hidden, int position)
{
    using Process = miravolt_api::DisposalActionCompletionProcess;
    using Decimal = miravolt_api::Decimal;
    const std::string base = "Command.CompletionOptions.DisposalProcess.";
    // Capturing by reference works here because the lambda runs before this function returns and
    // is not stored.
    const auto editable = [&](const std::string &name, const std::string &caption) {
        return FormAttribute::makeInline(base + name, miravolt_api::ValueType_Decimal, caption, {.hidden = hidden});
    };
    // The two member pointers must belong to the same field. If they were mixed, a value could be
    // shown as empty because some other field is unset.
    const auto shown = [&](const std::string &name, const std::string &caption, bool (Process::*has)() const,
                           const Decimal &(Process::*get)() const) {
        // The path names the command's disposal process, but the value is read from the process of
        // the detail at `position`. The path identifies the field here; it does not say where the
        // figure comes from.
        return fromDetail(base + name, miravolt_api::ValueType_Decimal, caption, position,
                          [has, get](const ActionCompletionDetails &detail) {
                              // Both pointers are captured by value, since the accessor is kept by
                              // the field and runs after this function has returned.
                              const Process &process = detail.disposalprocess();
                              return decimalOrNothing((process.*has)(), (process.*get)());
                          },
                          {.hidden = hidden});
    };
    // Two of these fields take input, the measurement after the disposal and the proceeds. The
    // others show figures of the detail, and those stay as loaded while the user types.
    return {
        editable("MeasurementAfterDisposal", "Measurement After Disposal"),
        shown("CurrentMeasurement", "Current Measurement", &Process::has_currentmeasurement, &Process::currentmeasurement),
        shown("CurrentValuation", "Current Valuation", &Process::has_currentvaluation, &Process::currentvaluation),
        shown("CurrentValuationAtCost", "Current Valuation (At Cost)", &Process::has_currentvaluationatcost,
              &Process::currentvaluationatcost),
        shown("CurrentAccumulatedDepreciation", "Current Accumulated Depreciation",
              &Process::has_currentaccumulateddepreciation, &Process::currentaccumulateddepreciation),
        shown("CurrentWrittenDownValue", "Current Written Down Value", &Process::has_currentwrittendownvalue,
              &Process::currentwrittendownvalue),
        shown("ValuationAfterDisposal", "Valuation After Disposal", &Process::has_valuationafterdisposal,
              &Process::valuationafterdisposal),
        shown("ValuationAtCostAfterDisposal", "Valuation (At Cost) After Disposal",
              &Process::has_valuationatcostafterdisposal, &Process::valuationatcostafterdisposal),
        shown("AccumulatedDepreciationAfterDisposal", "Accumulated Depreciation After Disposal",
              &Process::has_accumulateddepreciationafterdisposal, &Process::accumulateddepreciationafterdisposal),
        shown("WrittenDownValueAfterDisposal", "Written Down Value After Disposal",
              &Process::has_writtendownvalueafterdisposal, &Process::writtendownvalueafterdisposal),
        editable("ProceedsFromDisposal", "Proceeds From Disposal"),
        shown("ProfitOrLoss", "Profit/(Loss)", &Process::has_profitorloss, &Process::profitorloss),
    };
}

} // namespace

// A null argument is replaced by an empty message, so the methods can dereference m_details
// without a test. A given message is shared and not copied: loadImpl changes it for whoever else
// holds it.
CompleteActionRecordModel::CompleteActionRecordModel(meta::RecordKey key,
                                                     std::shared_ptr<GetActionCompletionDetailsResponse> details)
    : m_key(std::move(key)), m_details(details ? std::move(details) : std::make_shared<GetActionCompletionDetailsResponse>())
{
}

CompleteActionRecordModel::~CompleteActionRecordModel() = default;

std::int32_t CompleteActionRecordModel::actionId(const GetActionCompletionDetailsResponse &details)
{
    // optionsNaming sets the key or the plain id depending on the API version, so both have to be
    // understood here. The key wins when it is present.
    const miravolt_api::ActionCompletionOptions &options = details.command().completionoptions();
    return options.has_actionobjectkey() ? options.actionobjectkey().int32value() : options.actionid();
}

std::optional<int> CompleteActionRecordModel::detailPosition(const GetActionCompletionDetailsResponse &details)
{
    const std::int32_t id = actionId(details);
    // The result is a zero-based index: with details for the actions 7, 9 and 12 and a command for
    // 9 it is 1. If a number occurs twice, the first entry is taken.
    for (int position = 0; position < details.details_size(); ++position)
        if (details.details(position).action().objectkey().int32value() == id)
            return position;
    return std::nullopt;
}

QCoro::Task<meta::Result<>> CompleteActionRecordModel::loadImpl()
{
    // Offline there is nothing to ask, so the details given to the constructor are used as they
    // are and the load counts as successful.
    if (record::offlineModeActive())
        co_return meta::Result<>::empty();
    miravolt_api::GetActionCompletionDetailsRequest request;
    // The id comes from the command, which a load leaves untouched, so a repeated load asks for
    // the same action even when the list is empty.
    request.set_actionid(actionId(*m_details));
    QCoro::Task<meta::Result<GetActionCompletionDetailsResponse>> loading = api::currentApiClient().call(
        [request](const api::Api &api) { return api.action().getActionCompletionDetails(request); });
    const meta::Result<GetActionCompletionDetailsResponse> reply = co_await std::move(loading);
    // A failed load keeps the details it had.
    if (reply.isFailure()) {
        // Kept for buildRecord, which can then name the real cause when it finds no detail. A
        // later successful load clears it, so that an old failure is not reported again.
        m_loadFailure = reply.error();
        co_return meta::Result<>(reply.error());
    }
    m_loadFailure.reset();
    // Just the list is replaced. The command holds the user's entries and the name set as
    // CompletedBy, and copying the whole reply would overwrite them. A success without a value
    // leaves the list empty, which buildRecord reports as details that could not be loaded.
    m_details->clear_details();
    if (reply.value())
        m_details->mutable_details()->CopyFrom(reply.value()->details());
    co_return meta::Result<>::empty();
}

QCoro::Task<meta::Result<record::RecordFormDescription>> CompleteActionRecordModel::buildRecord()
{
    using Result = meta::Result<record::RecordFormDescription>;
    // Looked up again at each build and not stored, because a load may have changed the order or
    // the number of the details.
    const std::optional<int> found = detailPosition(*m_details);
    if (!found) {
        // Nothing to show: the user is told why, by the failed load when there was one.
        const meta::FailurePtr failure =
            m_loadFailure ? m_loadFailure
                          : std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found,
                                                              "The completion details of action " +
                                                                  std::to_string(actionId(*m_details)) +
                                                                  " could not be loaded.");
        meta::sendRecordErrorAlwaysShown(m_key, failure);
        co_return Result(failure);
    }
    const int n = *found;
    // A reference into m_details. No co_await follows in this coroutine, so a load cannot replace
    // the list while it is in use.
    const ActionCompletionDetails &detail = m_details->details(n);
    // For the second detail n is 1 and the paths begin with Details[1], so they name the same
    // entry that the accessors read by position.
    const std::string at = "Details[" + std::to_string(n) + "]";
    // For such a server the log-book and disposal fields are still added to the form, but hidden.
    const bool oldServer = api::olderThanApiVersion(kProcessFieldsVersion);
    const bool logBook = detail.actiontype() == miravolt_api::ActionType_LogBook;
    const std::string options = "Command.CompletionOptions.";

    // The fixed first part of the form. Asset Description is shown for a log-book action on a
    // server that has the process fields and is hidden otherwise. Cost is the amount the user
    // enters and is visible for cost type Other.
    Attributes fields{
        fromDetail(at + ".ActionType", miravolt_api::ValueType_Enumeration, "Action Type", n,
                   [](const ActionCompletionDetails &d) {
                       return meta::ProtoData(meta::WireEnumValue{
                           miravolt_api::ActionType_descriptor()->FindValueByNumber(d.actiontype())});
                   },
                   {.parameter = "ActionType",
                    .parameterType = miravolt_api::ObjectAttributeParameterType_EnumerationValue}),
        fromDetail(at + ".Asset.ObjectName", miravolt_api::ValueType_String, "Asset Description", n,
                   [](const ActionCompletionDetails &d) { return meta::ProtoData(d.asset().objectname()); },
                   {.hidden = !logBook || oldServer}),
        FormAttribute::makeInline(options + "CompletionDate", miravolt_api::ValueType_DateTime, "Completion Date"),
        FormAttribute::makeInline(options + "ResponseDate", miravolt_api::ValueType_DateTime, "Response Date"),
        FormAttribute::makeInline(options + "MarkAsCompleted", miravolt_api::ValueType_Boolean, "Mark As Completed"),
        FormAttribute::makeInline(options + "CostType", miravolt_api::ValueType_Enumeration, "Cost Type",
                                  {.parameter = "CostType",
                                   .parameterType = miravolt_api::ObjectAttributeParameterType_EnumerationValue}),
        FormAttribute::makeInline(options + "Cost", miravolt_api::ValueType_Decimal, "Cost",
                                  {.calculateHidden = notCostType(miravolt_api::CostType_Other)}),
    };
    // Added at this point and not at the end, so that the log-book fields stand between Cost and
    // the two read-only cost fields.
    if (logBook)
        for (auto &field : logBookFields(oldServer))
            fields.push_back(std::move(field));
    // Actual and Estimated Cost come from the detail and cannot be edited. Their rules test the
    // same cost type as the rule of Cost, so choosing another type changes which amount is
    // visible.
    fields.push_back(fromDetail(at + ".ActualCost", miravolt_api::ValueType_Decimal, "Actual Cost", n,
                                [](const ActionCompletionDetails &d) { return decimalOrNothing(d.has_actualcost(), d.actualcost()); },
                                {.calculateHidden = notCostType(miravolt_api::CostType_Actual)}));
    fields.push_back(fromDetail(at + ".EstimatedCost", miravolt_api::ValueType_Decimal, "Estimated Cost", n,
                                [](const ActionCompletionDetails &d) {
                                    return decimalOrNothing(d.has_estimatedcost(), d.estimatedcost());
                                },
                                {.calculateHidden = notCostType(miravolt_api::CostType_Estimated)}));
    // setCompletedBy has filled this in when a user is signed in; the field is not read-only, so
    // another name can be entered.
    fields.push_back(FormAttribute::makeInline(options + "CompletedBy", miravolt_api::ValueType_String, "Completed By"));
    fields.push_back(FormAttribute::makeInline(options + "CompletionNotes", miravolt_api::ValueType_String, "Completion Notes"));
    // The position goes along because the disposal figures are read from this detail, while the
    // log-book fields above did not need it.
    if (detail.actiontype() == miravolt_api::ActionType_Disposal)
        for (auto &field : disposalFields(oldServer, n))
            fields.push_back(std::move(field));

    // The action's name serves as the group title, with a fixed text for an action that has none.
    const std::string group = detail.action().objectname().empty() ? "Completion Details" : detail.action().objectname();
    // The form description gets the shared pointer and not a copy of the message, so it refers to
    // the same message that loadImpl updates.
    co_return record::RecordFormDescription::inlineForm(m_key, m_details, fields, group);
}

} // namespace commands
