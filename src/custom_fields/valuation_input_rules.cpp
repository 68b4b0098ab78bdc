/*
 * Decides which valuation fields of an asset are locked and what a change of one field writes into
 * the others. The lock predicates only read the record, while the switch, residual, percentage and
 * disposal classes receive a new value and answer with change maps or direct updates on the field
 * state. Several of them remember a value between calls, so one instance has to serve one field
 * for as long as its form is open. Asset figures come from the raw server asset or from the
 * record's fields, depending on the API version, and are brought to double by numberOf or
 * decimalNumber before any arithmetic.
 */
#include "custom_fields/valuation_input_rules.h"

#include "custom_fields/rule_reading.h"

#include "api/asset_type_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/json/message_json.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/records/valuation_rules.h"
#include "meta/values/api_decimal.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/number_value.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <array>

namespace custom_fields {

namespace {

// From this API version the asset's figures are read from the asset as the server sent it.
constexpr const char *kRawAssetVersion = "4.3.7";

meta::ValuePtr flagValue(bool value) { return std::make_shared<const meta::BooleanValue>(value); }

// The record's raw source read back as the wire asset; none without one, or when it does not read.
std::optional<miravolt_api::AssetEntity> rawAsset(const meta::Record &record)
{
    // A missing source and one that fails to parse give the same empty result, so callers fall
    // back to "no figures" and never see the exception.
    if (!record.rawSource())
        return std::nullopt;
    miravolt_api::AssetEntity asset;
    try {
        meta::mergeMessageFromJsonText(*record.rawSource(), asset);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return asset;
}

// Two levels can be absent: the field in the asset, and the number inside its wrapper. Either
// gives none, which keeps a missing figure distinct from a zero until the caller picks a default.
std::optional<double> decimalNumber(bool present, const miravolt_api::DecimalValue &value)
{
    if (!present || !value.has_value())
        return std::nullopt;
    return meta::ApiDecimal::toDouble(value.value());
}

bool typeSet(const meta::Record *record) { return currentId(record, "TypeID").has_value(); }

// currentInteger throws for a value of another kind. The lock predicates run on whatever the
// record holds, so that case is treated as no value.
std::optional<std::int64_t> integerOrNone(const meta::Record *record, const std::string &name)
{
    try {
        return currentInteger(record, name);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

// The match is exact, including letter case; a value that is not text never matches.
bool currentTextIs(const meta::Record &record, const std::string &name, const std::string &expected)
{
    const meta::LooseValue value = record[name];
    const auto *text = std::get_if<std::string>(&value);
    return text && *text == expected;
}

// Compares contents and not pointers, with two nulls equal and a null unequal to any value.
bool sameValue(const meta::ValuePtr &a, const meta::ValuePtr &b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// A field may have no change object at all or one of type none; both mean that nothing is pending.
bool noPendingChange(const meta::ChangePtr &change) { return !change || change->type() == meta::ChangeType::none; }

} // namespace

// Tries each payload kind that can carry a number: a double, an integer, an exact decimal, and the
// two wire decimal messages. Text, flags, an empty wrapper and null give none, so callers have to
// choose their own default, mostly 0.
std::optional<double> numberOf(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *real = std::get_if<double>(&payload))
        return *real;
    if (const auto *whole = std::get_if<std::int64_t>(&payload))
        return double(*whole);
    if (const auto *exact = std::get_if<meta::ExactDecimal>(&payload))
        if (const auto decimal = meta::ApiDecimal::fromDecimal(*exact))
            return meta::ApiDecimal::toDouble(*decimal);
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *decimal = dynamic_cast<const miravolt_api::Decimal *>(message->get()))
            return meta::ApiDecimal::toDouble(*decimal);
        if (const auto *wrapped = dynamic_cast<const miravolt_api::DecimalValue *>(message->get()))
            return wrapped->has_value() ? meta::ApiDecimal::toDouble(wrapped->value()) : std::nullopt;
    }
    return std::nullopt;
}

// True as soon as one of the three figures is above zero; zero, negative and missing figures don't
// count. ValuationAssetSwitch::change uses it to decide whether turning the switch off needs a
// write-back date.
bool hasAssetValues(const meta::Record &record)
{
    static const std::array<const char *, 3> names{"AccumDepreciation", "AccumCapitalWorks", "Value"};
    // The raw asset is as the server sent it, so on these versions pending edits of the record
    // don't influence the answer. On older versions the current values are read, edits included.
    if (api::equalOrNewerThanApiVersion(kRawAssetVersion)) {
        const auto asset = rawAsset(record);
        if (!asset)
            return false;
        const std::array<std::optional<double>, 3> figures{
            decimalNumber(asset->has_accumdepreciation(), asset->accumdepreciation()),
            decimalNumber(asset->has_accumcapitalworks(), asset->accumcapitalworks()),
            decimalNumber(asset->has_value(), asset->value())};
        for (const auto &figure : figures)
            if (figure.value_or(0) > 0)
                return true;
        return false;
    }
    for (const char *name : names)
        if (numberOf(record.currentValue(name)).value_or(0) > 0)
            return true;
    return false;
}

bool valuationItemLocked(const meta::Record *record) { return !currentTrue(record, "CanBeValuationItem"); }

bool valuationChildLocked(const meta::Record *record) { return !currentTrue(record, "CanBeValuationChild"); }

// Without an asset type, a valuation item is locked outright. Otherwise the field opens only when
// the record is allowed as a valuation item and DepItem is set as well.
bool depreciateLocked(const meta::Record *record)
{
    if (!typeSet(record) && currentTrue(record, "ValItem"))
        return true;
    return !(currentTrue(record, "CanBeValuationItem") && currentTrue(record, "DepItem"));
}

// This predicate and assessedResidualLocked are exact opposites on ManCalcRes, so one of the two
// residual fields is open at any time.
bool modifiedResidualLocked(const meta::Record *record) { return currentTrue(record, "ManCalcRes"); }

bool assessedResidualLocked(const meta::Record *record) { return !currentTrue(record, "ManCalcRes"); }

bool depreciationItemLocked(const meta::Record *record) { return !currentTrue(record, "ValItem"); }

// A method of 0, a missing one and one that is not an integer all lock the rate.
// PercentageValue::holdsRateWithoutMethod relies on the same test.
bool depreciationRateLocked(const meta::Record *record) { return integerOrNone(record, "DepMethod").value_or(0) == 0; }

// Locked only for an asset with a type whose DimValBy lies in 1 to 8. With 0, 9 or no dimension,
// or without a type, the measurement stays editable.
bool measurementLocked(const meta::Record *record)
{
    if (!typeSet(record))
        return false;
    const std::optional<std::int64_t> dimension = integerOrNone(record, "DimValBy");
    // The optional is tested first, so a missing dimension gives false and is not dereferenced.
    return dimension && *dimension >= 1 && *dimension <= 8;
}

// ---------------------------------------------------------------------------------------------

ValuationAssetSwitch::ValuationAssetSwitch(const meta::FieldState &state, QObject *parent)
    : QObject(parent), m_atOpening(currentTrue(&state.record(), state.field().name()))
{
}

namespace {

// What the switch writes: a rule of each branch, made outside the coroutine (GCC 12 cannot
// build initializer lists inside one).
meta::ChangeMap droppedSettings(const std::string &name)
{
    // Withdraws the pending changes of all three fields that the switch can write, so the record
    // returns to its loaded values for them.
    return meta::ChangeMap{{name, meta::makeNoChange()},
                           {"Depreciate", meta::makeNoChange()},
                           {"TransactionDateWriteBack", meta::makeNoChange()}};
}

meta::ChangeMap droppedSwitch(const std::string &name) { return meta::ChangeMap{{name, meta::makeNoChange()}}; }

meta::ChangeMap writtenBack(const std::string &name, const google::protobuf::Timestamp &date)
{
    // The date is copied into a message of its own, because the value keeps a shared pointer and
    // the argument is only a reference.
    return meta::ChangeMap{
        {name, meta::makeUpdate(flagValue(false))},
        {"Depreciate", meta::makeUpdate(flagValue(false))},
        {"TransactionDateWriteBack",
         meta::makeUpdate(std::make_shared<const meta::DateValue>(std::make_shared<const google::protobuf::Timestamp>(date)))}};
}

meta::ChangeMap switched(const std::string &name, bool value)
{
    // Turning on writes an empty date, which overrides a stored write-back date; a withdrawn
    // change would let the stored one show again. Turning off also turns depreciation off and
    // leaves the date alone.
    if (value)
        return meta::ChangeMap{{name, meta::makeUpdate(flagValue(true))},
                               {"TransactionDateWriteBack", meta::makeUpdate(std::make_shared<const meta::DateValue>())}};
    return meta::ChangeMap{{name, meta::makeUpdate(flagValue(false))}, {"Depreciate", meta::makeUpdate(flagValue(false))}};
}

std::vector<std::string> okOnly() { return {std::string("OK")}; }

} // namespace

// Handles one toggle in order: cases that drop the change, cases that need no question, a refusal
// while key parameters are pending, and finally the date dialog. The dialogs are reached only when
// the switch goes off on an asset that has values.
QCoro::Task<void> ValuationAssetSwitch::change(meta::FieldState &state, meta::ValuationDialogs &dialogs, bool value)
{
    // The dialog may stay open while the form closes. The guarded pointer turns null when this
    // object is destroyed, and it is tested after the wait before anything is written.
    const QPointer<ValuationAssetSwitch> alive(this);
    const std::string name = state.field().name();
    const meta::Record &record = state.record();
    // Going back to the value seen at opening is an undo, so the changes are withdrawn rather than
    // written. The same happens without Edit permission or on a disposed asset, whatever value was
    // chosen.
    if (value == m_atOpening || !currentEquals(&record, "Permission", miravolt_api::Permission_Edit) ||
        currentTextIs(record, "Status", "Disposed")) {
        state.performUpdates(droppedSettings(name));
        co_return;
    }
    if (!hasAssetValues(record) || value) {
        state.performUpdates(switched(name, value));
        co_return;
    }
    // The user gets a message with OK only, and nothing is written by this call.
    if (meta::valuation::keyParameterChanges(state)) {
        co_await dialogs.showOptions(pendingTransactionMessage, okOnly());
        co_return;
    }
    const QDateTime proposed = meta::valuation::veryLastTransaction(state);
    const std::optional<google::protobuf::Timestamp> picked =
        co_await dialogs.pickTransactionDate(writeBackTitle, writeBackPrompt, proposed);
    if (!alive)
        co_return;
    // A picked date writes the switch, Depreciate and the date together. A cancelled dialog
    // withdraws only the switch's own change and leaves the other two fields as they are.
    if (picked)
        state.performUpdates(writtenBack(name, *picked));
    else
        state.performUpdates(droppedSwitch(name));
}

// ---------------------------------------------------------------------------------------------

void ResidualValueRecalculation::change(meta::FieldState &state, bool value)
{
    const meta::Record &record = state.record();
    const std::string name = state.field().name();
    // With ManCalcCnd set only the flag is written, and ResVal and the remembered change stay
    // untouched.
    if (currentTrue(&record, "ManCalcCnd")) {
        state.performUpdate(meta::makeUpdate(flagValue(value)));
        return;
    }
    // The residual follows the pending edit of ModResidual. Without such an edit there is nothing
    // to recalculate, so a pending ResVal is withdrawn and the memory is cleared, which lets the
    // same edit count as new later.
    const meta::ChangePtr pending = record.changes()["ModResidual"];
    if (noPendingChange(pending)) {
        state.performUpdates(meta::ChangeMap{{name, meta::makeUpdate(flagValue(value))}, {"ResVal", meta::makeNoChange()}});
        m_remembered = nullptr;
        return;
    }
    // ResVal was already computed for this very modification, so toggling the flag again doesn't
    // overwrite what ResVal holds now.
    if (m_remembered && m_remembered->equals(*pending)) {
        state.performUpdate(meta::makeUpdate(flagValue(value)));
        return;
    }
    const double residual = residualValue(record);
    state.performUpdates(meta::ChangeMap{{name, meta::makeUpdate(flagValue(value))},
                                         {"ResVal", meta::makeUpdate(meta::DecimalValue().coerceOrNull(residual))}});
    // Remembered only after the write, so that the next toggle with an equal modification takes
    // the short path above.
    m_remembered = pending;
}

// The modification is in percent while the standard residual is a fraction. With 0.1, a
// modification of 5 and capital works of 2000 the result is (0.1 + 0.05) * 2000 = 300. Missing
// parts count as 0, so without capital works the residual is 0.
double ResidualValueRecalculation::residualValue(const meta::Record &record)
{
    const bool raw = api::equalOrNewerThanApiVersion(kRawAssetVersion);
    const std::optional<miravolt_api::AssetEntity> asset = raw ? rawAsset(record) : std::nullopt;
    double standard = 0;
    // The standard residual counts only for an asset with a type; without one the modification
    // alone makes up the rate.
    if (typeSet(&record)) {
        if (raw)
            standard = asset && asset->has_standres() ? asset->standres().value() : 0;
        else
            standard = numberOf(record.currentValue("StandRes")).value_or(0);
    }
    // Read from the record on every API version, because the pending edit that triggered the
    // calculation exists only there.
    const double modification = numberOf(record.currentValue("ModResidual")).value_or(0);
    const double capitalWorks =
        raw ? (asset ? decimalNumber(asset->has_accumcapitalworks(), asset->accumcapitalworks()) : std::nullopt).value_or(0)
            : numberOf(record.currentValue("AccumCapitalWorks")).value_or(0);
    // The asset's Value is not part of the formula: with or without one the residual follows
    // from the standard residual, its modification and the capital works.
    return (standard + modification / 100) * capitalWorks;
}

// ---------------------------------------------------------------------------------------------

meta::ChangeMap valuationItemChanges(bool value)
{
    // Turning the item on leaves DepItem alone, whereas turning it off clears DepItem in the same
    // map, so no depreciation item remains without a valuation item.
    if (value)
        return meta::ChangeMap{{"ValItem", meta::makeUpdate(flagValue(true))}};
    return meta::ChangeMap{{"ValItem", meta::makeUpdate(flagValue(false))}, {"DepItem", meta::makeUpdate(flagValue(false))}};
}

// Starting from the current value means that a number outside the range which the field already
// holds is not refused when it comes in again unchanged.
PercentageValue::PercentageValue(const meta::FieldState &state) : m_lastSeen(state.currentValue()) {}

// Returns whether the value was written. A number outside 0 to 100 is refused when it differs from
// the last one seen, and 0 and 100 themselves are accepted. Values that are not a NumberValue,
// null included, skip the range test.
bool PercentageValue::change(meta::FieldState &state, const meta::ValuePtr &value)
{
    if (std::dynamic_pointer_cast<const meta::NumberValue>(value)) {
        const double number = numberOf(value).value_or(0);
        if ((number < 0 || number > 100) && !sameValue(value, m_lastSeen)) {
            // The refused value is remembered too, so the test compares against the latest input
            // and not the latest one written.
            m_lastSeen = value;
            return false;
        }
    }
    m_lastSeen = value;
    state.performUpdate(meta::makeUpdate(value));
    return true;
}

// Reports a nonzero rate without a depreciation method, once for each new value: a rate of 5 gives
// true at the first call and false at the next. It keeps m_listenerSeen apart from m_lastSeen, so
// it doesn't disturb the range test in change.
bool PercentageValue::holdsRateWithoutMethod(const meta::FieldState &state)
{
    // Leaves before the value is remembered, so a rate seen while a method was set is still
    // reported once the method is gone.
    if (!depreciationRateLocked(&state.record()))
        return false;
    const meta::ValuePtr current = state.currentValue();
    if (sameValue(current, m_listenerSeen))
        return false;
    m_listenerSeen = current;
    // A rate of 0 (or none) is held already.
    return numberOf(current).value_or(0) != 0;
}

// ---------------------------------------------------------------------------------------------

std::optional<std::string> unitDescription(const miravolt_api::GetCodeListsResult &lists, std::int32_t unit)
{
    // Looks only in the first list, which suits loadValuationUnit, as it asks for a single code.
    // An empty answer must be caught here, before lists(0) is read.
    if (lists.lists_size() == 0)
        return std::nullopt;
    for (const miravolt_api::CodeListItem &item : lists.lists(0).items())
        if (item.codeid() == unit)
            return item.description();
    return std::nullopt;
}

// Two calls in sequence: the asset type gives the unit's code, and the code lists give its
// description. A failure, an empty answer or a type without a unit ends in none, so the caller
// can't tell an error from a missing unit.
QCoro::Task<std::optional<std::string>> loadValuationUnit(std::int32_t typeId)
{
    google::protobuf::Int32Value id;
    id.set_value(typeId);
    // The lambda refers to id, which lives in the coroutine's frame and so stays valid across the
    // wait. The same holds for query below.
    const meta::Result<miravolt_api::AssetTypeEntity> type =
        co_await api::currentApiClient().call([&id](const api::Api &api) { return api.assetType().getAssetType(id); });
    if (type.isFailure() || !type.value() || !type.value()->record().has_unit())
        co_return std::nullopt;
    const std::int32_t unit = type.value()->record().unit().value();
    miravolt_api::GetCodeListsQuery query;
    query.add_codeid(unit);
    const meta::Result<miravolt_api::GetCodeListsResult> lists = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
    if (lists.isFailure() || !lists.value())
        co_return std::nullopt;
    co_return unitDescription(*lists.value(), unit);
}

// ---------------------------------------------------------------------------------------------

bool DisposalValuation::focusLeft(const meta::ValuePtr &current)
{
    // Leaving the field again without a new value returns false, so the calculation isn't repeated
    // for it.
    if (sameValue(current, m_lastHandled))
        return false;
    m_lastHandled = current;
    return true;
}

// Works out the dependent disposal fields after an edit of the measurement or the proceeds;
// another field name gives none. An empty result is also turned into none, so a returned map has
// at least one change.
std::optional<meta::ChangeMap> DisposalValuation::calculate(const meta::Record &record, const std::string &name,
                                                            const meta::ValuePtr &fieldValue)
{
    if (!record.record() || !fieldValue)
        return std::nullopt;
    // Loaded values are the base of the calculation, so a second edit starts from the same figures
    // and doesn't build on the first result. Current values are used where the user's pending
    // input has to count.
    const auto loaded = [&record](const char *field) { return numberOf(record.originalValue(prefix + field)); };
    const auto current = [&record](const char *field) { return numberOf(record.currentValue(prefix + field)); };
    meta::ChangeMap changes;
    const auto write = [&changes, &fieldValue](const char *field, double number) {
        // The edited field's own value makes the new ones, so the results have the same kind of
        // value as the input.
        changes.set(prefix + field, meta::makeUpdate(fieldValue->coerceOrNull(number)));
    };
    if (name == prefix + "MeasurementAfterDisposal") {
        const std::optional<double> measurement = numberOf(fieldValue);
        if (!measurement)
            return std::nullopt;
        const std::optional<double> before = loaded("CurrentMeasurement");
        // The share of the measurement that remains: 40 of 100 gives 0.4, and an accumulated
        // depreciation of 500 becomes 200. A missing or zero starting measurement gives 1, which
        // avoids a division by zero and keeps the depreciation whole.
        const double ratio = before && *before != 0 ? *measurement / *before : 1;
        if (const auto valuation = loaded("ValuationAfterDisposal"))
            write("ValuationAfterDisposal", *valuation * *measurement);
        if (const auto atCost = loaded("ValuationAtCostAfterDisposal"))
            write("ValuationAtCostAfterDisposal", *atCost * *measurement);
        if (const auto depreciation = loaded("CurrentAccumulatedDepreciation"))
            write("AccumulatedDepreciationAfterDisposal", *depreciation * ratio);
        double writtenDown = 0;
        if (const auto after = loaded("WrittenDownValueAfterDisposal")) {
            writtenDown = *after * *measurement;
            write("WrittenDownValueAfterDisposal", writtenDown);
        }
        // With 400 written down after disposal, 1000 before and proceeds of 700, the result is 400
        // - 1000 + 700 = 100, a profit. Missing proceeds count as 0.
        if (const auto currentWrittenDown = loaded("CurrentWrittenDownValue"))
            write("ProfitOrLoss", writtenDown - *currentWrittenDown + current("ProceedsFromDisposal").value_or(0));
    } else if (name == prefix + "ProceedsFromDisposal") {
        // Read as a current value, so a figure just written by the measurement branch is used.
        // Here all three inputs are required, and nothing is written if one is missing.
        const std::optional<double> writtenDown = current("WrittenDownValueAfterDisposal");
        const std::optional<double> currentWrittenDown = loaded("CurrentWrittenDownValue");
        const std::optional<double> proceeds = numberOf(fieldValue);
        if (writtenDown && currentWrittenDown && proceeds)
            write("ProfitOrLoss", *writtenDown - *currentWrittenDown + *proceeds);
    }
    if (changes.empty())
        return std::nullopt;
    return changes;
}

} // namespace custom_fields

#include "moc_valuation_input_rules.cpp"
