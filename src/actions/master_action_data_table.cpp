/*
 * Describes completing a master action and its sub-actions as one grouped form, with one list of
 * attributes and one title for each action, the master's first. The fields work on a single
 * GetActionCompletionDetailsResponse: its Command part holds the options that are edited, its
 * Details part holds facts that are only shown. Options and details are matched by action id
 * through detailOf, since the two lists are not indexed alike. MultiCompleteActionRecordModel
 * refreshes the details in loadImpl and turns the message into a form in buildRecord;
 * BuildActionCompletionForm puts such a model behind a command page.
 */
#include "actions/master_action_data_table.h"

#include "commands/caller_rules.h"
#include "commands/complete_action.h"
#include "commands/complete_action_record_model.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/proto_data.h"
#include "meta/values/loose_value.h"
#include "meta/results/err.h"
#include "record/offline_data.h"
#include "record/record_form_description.h"

#include "miravolt_software/api_v4/action_completion.pb.h"

#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <string>
#include <vector>

namespace actions {

namespace {

using meta::FormAttribute;
using meta::FormAttributeInlineOptions;
using miravolt_api::ActionCompletionDetails;
using miravolt_api::ActionCompletionOptions;
using miravolt_api::GetActionCompletionDetailsResponse;
using Attributes = std::vector<std::shared_ptr<const meta::MiravoltAttribute>>;

// The disposal fields are shown from this API version on.
constexpr const char *kDisposalFieldsVersion = "4.3.7";
// Path prefix of the master's own options. It ends in a dot, so a field name is appended directly,
// as in "Command.CompletionOptions.CostType".
const std::string kMaster = "Command.CompletionOptions.";

// A cast to a reference throws std::bad_cast for another message type, so the accessors built on
// it work only on records of this type.
const GetActionCompletionDetailsResponse &detailsOf(const google::protobuf::Message &message)
{
    return dynamic_cast<const GetActionCompletionDetailsResponse &>(message);
}

GetActionCompletionDetailsResponse &detailsOf(google::protobuf::Message &message)
{
    return dynamic_cast<GetActionCompletionDetailsResponse &>(message);
}

// Makes a shared copy, so the value stays valid and unchanged when the message it was read from is
// edited or destroyed later.
meta::ProtoData messageData(const google::protobuf::Message &message)
{
    std::shared_ptr<google::protobuf::Message> copy(message.New());
    copy->CopyFrom(message);
    return std::shared_ptr<const google::protobuf::Message>(std::move(copy));
}

// A protobuf getter returns a default instance for an unset field. The `has` flag keeps "not set"
// apart from a decimal that was really sent: the former becomes an empty ProtoData.
meta::ProtoData decimalOrNothing(bool has, const google::protobuf::Message &decimal)
{
    return has ? messageData(decimal) : meta::ProtoData();
}

// The message a value holds when it is one of type T; none otherwise (a cleared value).
template <typename T>
std::optional<T> messageIn(const std::any &value)
{
    // The pointer forms of any_cast and get_if give null on a mismatch instead of throwing, so a
    // wrong type at either level, a null message or a different descriptor all fall through to
    // none.
    if (const auto *data = std::any_cast<meta::ProtoData>(&value))
        if (const auto *held = std::get_if<std::shared_ptr<const google::protobuf::Message>>(data))
            if (*held && (*held)->GetDescriptor() == T::descriptor()) {
                T out;
                out.CopyFrom(**held);
                return out;
            }
    return std::nullopt;
}

// Gives empty text for a cleared value or one of another type, so the text setters need no case of
// their own.
std::string textIn(const std::any &value)
{
    if (const auto *data = std::any_cast<meta::ProtoData>(&value))
        if (const auto *text = std::get_if<std::string>(data))
            return *text;
    return {};
}

std::optional<int> integerIn(const std::any &value)
{
    // A number can arrive as a 32-bit or 64-bit integer or as an enum value, and each is a
    // separate alternative of ProtoData. Anything else gives none, which the caller must tell
    // apart from 0.
    const auto *data = std::any_cast<meta::ProtoData>(&value);
    if (!data)
        return std::nullopt;
    if (const auto *i = std::get_if<std::int32_t>(data))
        return *i;
    if (const auto *l = std::get_if<std::int64_t>(data))
        return static_cast<int>(*l);
    if (const auto *e = std::get_if<meta::WireEnumValue>(data))
        return e->number();
    return std::nullopt;
}

// A cleared value or one of another type counts as false.
bool booleanIn(const std::any &value)
{
    if (const auto *data = std::any_cast<meta::ProtoData>(&value))
        if (const auto *b = std::get_if<bool>(data))
            return *b;
    return false;
}

// Hides a cost field unless the master's cost type on the record is `shown`.
meta::RecordRule notCostType(miravolt_api::CostType shown)
{
    // The returned rule answers "hide": without a record it is true, and otherwise it is false
    // only when the cost type matches. With `shown` as CostType_Actual, a record set to
    // CostType_Other hides the field. The path is the master's, so sub-action fields that use this
    // rule follow the master's cost type as well.
    return [shown](const meta::Record *record) {
        if (!record)
            return true;
        return commands::integerOf((*record)[kMaster + "CostType"]) != static_cast<int>(shown);
    };
}

meta::ProtoData enumData(const google::protobuf::EnumDescriptor *type, int number)
{
    // The value carries its enum descriptor and not only its number.
    return meta::ProtoData(meta::WireEnumValue{type->FindValueByNumber(number)});
}

// A read-only field read from the detail at `position`.
std::shared_ptr<const FormAttribute> fromDetail(const std::string &path, miravolt_api::ValueType type,
                                                const std::string &caption, int position,
                                                std::function<meta::ProtoData(const ActionCompletionDetails &)> read,
                                                FormAttributeInlineOptions options = {})
{
    // Set after the caller's options arrive, so no caller can make such a field editable.
    options.readOnly = true;
    options.accessor = meta::FieldAccessor([position, read = std::move(read)](const google::protobuf::Message &message) {
        const auto &details = detailsOf(message);
        // The position was fixed when the form was described, but loadImpl replaces the details in
        // the same message. A position that no longer exists therefore reads as empty instead of
        // running past the end.
        if (position < 0 || position >= details.details_size())
            return std::any(meta::ProtoData());
        return std::any(read(details.details(position)));
    });
    return FormAttribute::makeInline(path, type, caption, std::move(options));
}

using OptionsRead = std::function<meta::ProtoData(const ActionCompletionOptions &)>;
using OptionsWrite = std::function<void(ActionCompletionOptions &, const std::any &)>;

// A field over the sub-action options at `k`; read-only without a writer.
std::shared_ptr<const FormAttribute> fromSubAction(const std::string &path, miravolt_api::ValueType type,
                                                   const std::string &caption, int k, OptionsRead read,
                                                   OptionsWrite write, FormAttributeInlineOptions options = {})
{
    // Without a writer the setter stays empty and the field is marked read-only, so passing an
    // empty OptionsWrite is how callers switch editing off.
    std::optional<meta::FieldAccessor::Setter> setter;
    if (write)
        setter = [k, write](google::protobuf::Message &message, const std::any &value) {
            auto &details = detailsOf(message);
            // A write to options that are no longer there is dropped; the reader below gives an
            // empty value in the same case.
            if (k < details.command().subactioncompletionoptions_size())
                write(*details.mutable_command()->mutable_subactioncompletionoptions(k), value);
        };
    else
        options.readOnly = true;
    options.accessor = meta::FieldAccessor(
        [k, read = std::move(read)](const google::protobuf::Message &message) {
            const auto &details = detailsOf(message);
            if (k >= details.command().subactioncompletionoptions_size())
                return std::any(meta::ProtoData());
            return std::any(read(details.command().subactioncompletionoptions(k)));
        },
        std::move(setter));
    return FormAttribute::makeInline(path, type, caption, std::move(options));
}

FormAttributeInlineOptions enumeration(const char *name)
{
    return {.parameter = name, .parameterType = miravolt_api::ObjectAttributeParameterType_EnumerationValue};
}

// The action type and the two costs of the detail at `position`, with the cost rules.
std::shared_ptr<const FormAttribute> actionTypeField(int position)
{
    // For position 2 the path is "Details[2].ActionType". The same field serves the master and the
    // sub-actions, as both have an entry in Details.
    return fromDetail("Details[" + std::to_string(position) + "].ActionType", miravolt_api::ValueType_Enumeration,
                      "Action Type", position,
                      [](const ActionCompletionDetails &d) { return enumData(miravolt_api::ActionType_descriptor(), d.actiontype()); },
                      enumeration("ActionType"));
}

Attributes detailCostFields(int position)
{
    const std::string at = "Details[" + std::to_string(position) + "]";
    // Each of the two has its own cost type, and the separate Cost field is bound to
    // CostType_Other. As the rules compare the same record value, at most one of the three is
    // visible for an action.
    return {
        fromDetail(at + ".ActualCost", miravolt_api::ValueType_Decimal, "Actual Cost", position,
                   [](const ActionCompletionDetails &d) { return decimalOrNothing(d.has_actualcost(), d.actualcost()); },
                   {.calculateHidden = notCostType(miravolt_api::CostType_Actual)}),
        fromDetail(at + ".EstimatedCost", miravolt_api::ValueType_Decimal, "Estimated Cost", position,
                   [](const ActionCompletionDetails &d) { return decimalOrNothing(d.has_estimatedcost(), d.estimatedcost()); },
                   {.calculateHidden = notCostType(miravolt_api::CostType_Estimated)}),
    };
}

using Process = miravolt_api::DisposalActionCompletionProcess;
using Decimal = miravolt_api::Decimal;

// One row of the disposal table. The member pointers let a single loop read and write every field
// without naming it.
struct DisposalField {
    const char *name;
    const char *caption;
    // An editable row needs a non-null `mut`, because writers are built from this flag and call it
    // without a further test. The read-only rows leave it null.
    bool editable;
    bool (Process::*has)() const;
    const Decimal &(Process::*get)() const;
    Decimal *(Process::*mut)();
};

const std::vector<DisposalField> &disposalTable()
{
    // Built on the first call and kept. The row order is the order in which the fields are added
    // to a form, for the master and the sub-actions alike.
    static const std::vector<DisposalField> table{
        {"MeasurementAfterDisposal", "Measurement After Disposal", true, &Process::has_measurementafterdisposal,
         &Process::measurementafterdisposal, &Process::mutable_measurementafterdisposal},
        {"CurrentMeasurement", "Current Measurement", false, &Process::has_currentmeasurement, &Process::currentmeasurement,
         nullptr},
        {"CurrentValuation", "Current Valuation", false, &Process::has_currentvaluation, &Process::currentvaluation, nullptr},
        {"CurrentValuationAtCost", "Current Valuation (At Cost)", false, &Process::has_currentvaluationatcost,
         &Process::currentvaluationatcost, nullptr},
        {"CurrentAccumulatedDepreciation", "Current Accumulated Depreciation", false,
         &Process::has_currentaccumulateddepreciation, &Process::currentaccumulateddepreciation, nullptr},
        {"CurrentWrittenDownValue", "Current Written Down Value", false, &Process::has_currentwrittendownvalue,
         &Process::currentwrittendownvalue, nullptr},
        {"ValuationAfterDisposal", "Valuation After Disposal", false, &Process::has_valuationafterdisposal,
         &Process::valuationafterdisposal, nullptr},
        {"ValuationAtCostAfterDisposal", "Valuation (At Cost) After Disposal", false,
         &Process::has_valuationatcostafterdisposal, &Process::valuationatcostafterdisposal, nullptr},
        {"AccumulatedDepreciationAfterDisposal", "Accumulated Depreciation After Disposal", false,
         &Process::has_accumulateddepreciationafterdisposal, &Process::accumulateddepreciationafterdisposal, nullptr},
        {"WrittenDownValueAfterDisposal", "Written Down Value After Disposal", false,
         &Process::has_writtendownvalueafterdisposal, &Process::writtendownvalueafterdisposal, nullptr},
        {"ProceedsFromDisposal", "Proceeds From Disposal", true, &Process::has_proceedsfromdisposal,
         &Process::proceedsfromdisposal, &Process::mutable_proceedsfromdisposal},
        {"ProfitOrLoss", "Profit/(Loss)", false, &Process::has_profitorloss, &Process::profitorloss, nullptr},
    };
    return table;
}

// The master's disposal fields: the two editable ones at their paths, the rest from its detail.
Attributes masterDisposalFields(bool hidden, int m)
{
    Attributes out;
    for (const DisposalField &field : disposalTable()) {
        const std::string path = kMaster + "DisposalProcess." + field.name;
        if (field.editable) {
            // No accessor is given, so this field is bound to the record by its path alone, unlike
            // the read-only ones below.
            out.push_back(FormAttribute::makeInline(path, miravolt_api::ValueType_Decimal, field.caption, {.hidden = hidden}));
            continue;
        }
        // The path names the master's options, but the value comes from the disposal process of
        // detail `m`. Whoever looks for the source of a shown figure must look in Details.
        out.push_back(fromDetail(path, miravolt_api::ValueType_Decimal, field.caption, m,
                                 [field](const ActionCompletionDetails &d) {
                                     const Process &p = d.disposalprocess();
                                     // Calls the row's has and get functions on the process, so an
                                     // unset figure is shown as empty and not as a default
                                     // decimal.
                                     return decimalOrNothing((p.*field.has)(), (p.*field.get)());
                                 },
                                 {.hidden = hidden}));
    }
    return out;
}

// A sub-action's disposal fields, all over its own options; the editable ones read-only
// once it is completed.
Attributes subActionDisposalFields(bool hidden, int k, bool completed, const std::string &prefix)
{
    Attributes out;
    for (const DisposalField &field : disposalTable()) {
        // Stays empty for a read-only row or a completed sub-action, and fromSubAction then makes
        // the field read-only.
        OptionsWrite write;
        if (field.editable && !completed)
            write = [field](ActionCompletionOptions &s, const std::any &value) {
                Process *process = s.mutable_disposalprocess();
                if (const std::optional<Decimal> decimal = messageIn<Decimal>(value))
                    *(process->*field.mut)() = *decimal;
                else
                    *(process->*field.mut)() = Decimal();
            };
        out.push_back(fromSubAction(prefix + "DisposalProcess." + field.name, miravolt_api::ValueType_Decimal, field.caption,
                                    k,
                                    [field](const ActionCompletionOptions &s) {
                                        const Process &p = s.disposalprocess();
                                        return decimalOrNothing((p.*field.has)(), (p.*field.get)());
                                    },
                                    std::move(write), {.hidden = hidden}));
    }
    return out;
}

// `m` must be a valid index into Details, since it is used below without a check; buildRecord gets
// it from detailOf.
Attributes masterFields(const GetActionCompletionDetailsResponse &details, int m, bool disposalHidden)
{
    // These fields come in a fixed order, with the costs, the texts and any disposal fields
    // appended after them.
    Attributes fields{
        actionTypeField(m),
        FormAttribute::makeInline(kMaster + "CompletionDate", miravolt_api::ValueType_DateTime, "Completion Date"),
        FormAttribute::makeInline(kMaster + "ResponseDate", miravolt_api::ValueType_DateTime, "Response Date"),
        FormAttribute::makeInline(
            kMaster + "MarkAsCompleted", miravolt_api::ValueType_Boolean, "Mark As Completed",
            {.accessor = meta::FieldAccessor(
                 [](const google::protobuf::Message &message) {
                     return std::any(meta::ProtoData(detailsOf(message).command().completionoptions().markascompleted()));
                 },
                 meta::FieldAccessor::Setter([](google::protobuf::Message &message, const std::any &value) {
                     detailsOf(message).mutable_command()->mutable_completionoptions()->set_markascompleted(booleanIn(value));
                 }))}),
        FormAttribute::makeInline(kMaster + "CostType", miravolt_api::ValueType_Enumeration, "Cost Type",
                                  enumeration("CostType")),
        FormAttribute::makeInline(kMaster + "Cost", miravolt_api::ValueType_Decimal, "Cost",
                                  {.calculateHidden = notCostType(miravolt_api::CostType_Other)}),
    };
    // Appended right after Cost, so the three cost fields stand together although their values
    // come from different parts of the message.
    for (auto &field : detailCostFields(m))
        fields.push_back(std::move(field));
    fields.push_back(FormAttribute::makeInline(
        kMaster + "CompletedBy", miravolt_api::ValueType_String, "Completed By",
        {.accessor = meta::FieldAccessor(
             [](const google::protobuf::Message &message) {
                 // An unset wrapper reads as its default instance, so the result is then empty
                 // text and no presence test is needed.
                 return std::any(meta::ProtoData(detailsOf(message).command().completionoptions().completedby().value()));
             },
             meta::FieldAccessor::Setter([](google::protobuf::Message &message, const std::any &value) {
                 // Assigning the wrapper makes the field present even when the text is empty.
                 google::protobuf::StringValue text;
                 text.set_value(textIn(value));
                 *detailsOf(message).mutable_command()->mutable_completionoptions()->mutable_completedby() = text;
             }))}));
    fields.push_back(FormAttribute::makeInline(kMaster + "CompletionNotes", miravolt_api::ValueType_String, "Completion Notes"));
    // The action type in the detail decides whether disposal fields exist at all; `disposalHidden`
    // only decides whether existing ones are shown.
    if (details.details(m).actiontype() == miravolt_api::ActionType_Disposal)
        for (auto &field : masterDisposalFields(disposalHidden, m))
            fields.push_back(std::move(field));
    return fields;
}

// A setter of a StringValue field of the options.
OptionsWrite writeText(google::protobuf::StringValue *(ActionCompletionOptions::*field)())
{
    // Takes the address of a mutable_ accessor, so one writer serves each StringValue field.
    // Calling that accessor creates the wrapper when it is missing, and a cleared value is written
    // as empty text.
    return [field](ActionCompletionOptions &s, const std::any &value) {
        google::protobuf::StringValue text;
        text.set_value(textIn(value));
        *(s.*field)() = text;
    };
}

OptionsWrite writeStamp(google::protobuf::Timestamp *(ActionCompletionOptions::*field)(),
                        void (ActionCompletionOptions::*clear)())
{
    // A value that holds no timestamp clears the field instead of storing a zero one. The matching
    // reader tests has_ first and so shows the date as empty again.
    return [field, clear](ActionCompletionOptions &s, const std::any &value) {
        if (const std::optional<google::protobuf::Timestamp> stamp = messageIn<google::protobuf::Timestamp>(value))
            *(s.*field)() = *stamp;
        else
            (s.*clear)();
    };
}

// Two indexes are in use: `k` counts the sub-action options in the command and `d` is the place of
// the same action in Details. If the master's detail comes first, the first sub-action has k = 0
// and d = 1, and its fields mix paths such as "Command.SubActionCompletionOptions[0].Cost" and
// "Details[1].ActualCost".
Attributes subActionFields(const GetActionCompletionDetailsResponse &details, int k, int d, bool disposalHidden)
{
    const ActionCompletionOptions &s = details.command().subactioncompletionoptions(k);
    // Read once while the form is described, and from completed(), not from the MarkAsCompleted
    // value. Ticking "Mark As Completed" in the form therefore does not lock the other fields.
    const bool c = s.completed();
    const std::string prefix = "Command.SubActionCompletionOptions[" + std::to_string(k) + "].";
    // Writers of a completed sub-action are left out, which makes its fields read-only.
    const auto unless = [c](OptionsWrite write) { return c ? OptionsWrite() : std::move(write); };
    using Options = ActionCompletionOptions;
    Attributes fields{
        actionTypeField(d),
        fromSubAction(prefix + "CompletionDate", miravolt_api::ValueType_DateTime, "Completion Date", k,
                      [](const Options &o) { return o.has_completiondate() ? messageData(o.completiondate()) : meta::ProtoData(); },
                      unless(writeStamp(&Options::mutable_completiondate, &Options::clear_completiondate))),
        fromSubAction(prefix + "ResponseDate", miravolt_api::ValueType_DateTime, "Response Date", k,
                      [](const Options &o) { return o.has_responsedate() ? messageData(o.responsedate()) : meta::ProtoData(); },
                      unless(writeStamp(&Options::mutable_responsedate, &Options::clear_responsedate))),
        fromSubAction(prefix + "MarkAsCompleted", miravolt_api::ValueType_Boolean, "Mark As Completed", k,
                      [](const Options &o) { return meta::ProtoData(o.markascompleted()); },
                      unless([](Options &o, const std::any &value) { o.set_markascompleted(booleanIn(value)); })),
        fromSubAction(prefix + "CostType", miravolt_api::ValueType_Enumeration, "Cost Type", k,
                      [](const Options &o) { return enumData(miravolt_api::CostType_descriptor(), o.costtype()); },
                      unless([](Options &o, const std::any &value) {
                          // A value without a number counts as 0. The check that follows leaves
                          // the stored cost type as it was when the number is not one the enum
                          // knows.
                          const int type = integerIn(value).value_or(0);
                          if (miravolt_api::CostType_IsValid(type))
                              o.set_costtype(static_cast<miravolt_api::CostType>(type));
                      }),
                      enumeration("CostType")),
    };
    {
        // The Cost field is shown only for CostType_Other; the other two cost types use the fields
        // taken from the detail.
        FormAttributeInlineOptions costOptions{.calculateHidden = notCostType(miravolt_api::CostType_Other)};
        fields.push_back(fromSubAction(
            prefix + "Cost", miravolt_api::ValueType_Decimal, "Cost", k,
            [](const Options &o) { return o.has_cost() ? messageData(o.cost().value()) : meta::ProtoData(); },
            unless([](Options &o, const std::any &value) {
                // An emptied input leaves the cost unset rather than sending a zero-length decimal.
                const std::optional<Decimal> decimal = messageIn<Decimal>(value);
                // A decimal counts as empty only when both parts are unset; one with just a
                // numerator is still stored. Clearing the wrapper makes has_cost() false, so the
                // reader shows nothing.
                if (!decimal || (!decimal->has_numerator() && !decimal->has_signpow())) {
                    o.clear_cost();
                    return;
                }
                *o.mutable_cost()->mutable_value() = *decimal;
            }),
            std::move(costOptions)));
    }
    // These come from the detail at `d`, not from the options at `k`; swapping the two indexes
    // would show another action's costs.
    for (auto &field : detailCostFields(d))
        fields.push_back(std::move(field));
    fields.push_back(fromSubAction(prefix + "CompletedBy", miravolt_api::ValueType_String, "Completed By", k,
                                   [](const Options &o) { return meta::ProtoData(o.completedby().value()); },
                                   unless(writeText(&Options::mutable_completedby))));
    fields.push_back(fromSubAction(prefix + "CompletionNotes", miravolt_api::ValueType_String, "Completion Notes", k,
                                   [](const Options &o) { return meta::ProtoData(o.completionnotes().value()); },
                                   unless(writeText(&Options::mutable_completionnotes))));
    // As for the master, the type in the detail decides. Passing `c` on makes the editable
    // disposal fields of a completed sub-action read-only too.
    if (details.details(d).actiontype() == miravolt_api::ActionType_Disposal)
        for (auto &field : subActionDisposalFields(disposalHidden, k, c, prefix))
            fields.push_back(std::move(field));
    return fields;
}

// Searches from the front and returns the first detail whose action has this id, or none. The
// position is valid only until the details are replaced.
std::optional<int> detailOf(const GetActionCompletionDetailsResponse &details, std::int32_t id)
{
    for (int position = 0; position < details.details_size(); ++position)
        if (details.details(position).action().objectkey().int32value() == id)
            return position;
    return std::nullopt;
}

std::string titleOf(const ActionCompletionDetails &detail)
{
    // An action named "Check pump" with the key 42 gets the title "Check pump (42)"; without a
    // name the id is left out as well.
    if (detail.action().objectname().empty())
        return "Unnamed Action";
    return detail.action().objectname() + " (" + std::to_string(detail.action().objectkey().int32value()) + ")";
}

} // namespace

// A null pointer is replaced by an empty message, so the other methods can use m_details without
// testing it. Such a message has no details, and buildRecord then reports a failure.
MultiCompleteActionRecordModel::MultiCompleteActionRecordModel(meta::RecordKey key,
                                                               std::shared_ptr<GetActionCompletionDetailsResponse> details)
    : m_key(std::move(key)), m_details(details ? std::move(details) : std::make_shared<GetActionCompletionDetailsResponse>())
{
}

MultiCompleteActionRecordModel::~MultiCompleteActionRecordModel() = default;

QCoro::Task<meta::Result<>> MultiCompleteActionRecordModel::loadImpl()
{
    // Offline, the service is not asked and the load succeeds with the details the model was
    // given.
    if (record::offlineModeActive())
        co_return meta::Result<>::empty();
    miravolt_api::GetActionCompletionDetailsRequest request;
    // The id comes from the message the model already holds, so that message must name the master
    // action before the first load.
    request.set_actionid(commands::CompleteActionRecordModel::actionId(*m_details));
    // The lambda keeps its own copy of the request, so the call does not depend on the local one
    // while this coroutine is suspended.
    QCoro::Task<meta::Result<GetActionCompletionDetailsResponse>> loading = api::currentApiClient().call(
        [request](const api::Api &api) { return api.action().getActionCompletionDetails(request); });
    const meta::Result<GetActionCompletionDetailsResponse> reply = co_await std::move(loading);
    // The error is returned before anything is changed, so a failed load leaves the earlier
    // details in place.
    if (reply.isFailure())
        co_return meta::Result<>(reply.error());
    // Only the details are replaced; the command, with the options entered so far, is kept.
    // Clearing comes first, so a successful reply without a value leaves no outdated details
    // behind.
    m_details->clear_details();
    if (reply.value())
        m_details->mutable_details()->CopyFrom(reply.value()->details());
    co_return meta::Result<>::empty();
}

QCoro::Task<meta::Result<record::RecordFormDescription>> MultiCompleteActionRecordModel::buildRecord()
{
    using Result = meta::Result<record::RecordFormDescription>;
    // Used whenever an action has no detail. One missing detail fails the whole form, as a group
    // without its type, costs and title could not be described.
    const auto failed = [] {
        return Result(std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition,
                                                        "Failed to build grouped form layout."));
    };
    const GetActionCompletionDetailsResponse &details = *m_details;
    // With an older API the disposal fields are still described, only hidden, so the lists have
    // the same fields for each version.
    const bool disposalHidden = !api::equalOrNewerThanApiVersion(kDisposalFieldsVersion);
    std::vector<Attributes> lists;
    std::vector<std::string> titles;
    // Position of the master's detail. Details need not begin with the master, so it is looked up
    // by id.
    const std::optional<int> m = detailOf(details, commands::CompleteActionRecordModel::actionId(details));
    if (!m)
        co_return failed();
    // Lists and titles are filled in step: entry 0 of both is the master, and entry k + 1 belongs
    // to the sub-action options at k.
    lists.push_back(masterFields(details, *m, disposalHidden));
    titles.push_back(titleOf(details.details(*m)));
    for (int k = 0; k < details.command().subactioncompletionoptions_size(); ++k) {
        const ActionCompletionOptions &s = details.command().subactioncompletionoptions(k);
        // Options made offline name their action by its key only.
        const std::optional<int> d = detailOf(details, s.has_actionobjectkey() ? s.actionobjectkey().int32value() : s.actionid());
        // Leaving out this sub-action instead would offer a form that does not cover every option
        // in the command.
        if (!d)
            co_return failed();
        lists.push_back(subActionFields(details, k, *d, disposalHidden));
        titles.push_back(titleOf(details.details(*d)));
    }
    // The form gets the model's own message, so edits made through the accessors land in
    // m_details.
    co_return record::RecordFormDescription::inlineGrouped(m_key, m_details, lists, titles);
}

// Keeps the form state and the send function until build() passes them on; nothing is loaded or
// sent here.
BuildActionCompletionForm::BuildActionCompletionForm(commands::FormState form, commands::SendFunction send)
    : m_model(std::move(form)), m_send(std::move(send))
{
}

// build() is const and hands over the stored state and sender without using them up, so it can be
// called again.
std::shared_ptr<const commands::CommandForRecordModelPage> BuildActionCompletionForm::build(QObject *context) const
{
    return commands::commandForRecordModelPage(
        m_model, m_send, context,
        [](const meta::RecordKey &key, const GetActionCompletionDetailsResponse &details) -> std::unique_ptr<record::RecordModel> {
            // The model receives its own copy of the details, so loading and editing in the form
            // do not change the message that was passed in.
            return std::make_unique<MultiCompleteActionRecordModel>(
                key, std::make_shared<GetActionCompletionDetailsResponse>(details));
        });
}

} // namespace actions
