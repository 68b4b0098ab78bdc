/*
 * Fetches the members of a server enumeration and decides which of them an input offers and which
 * it marks as selected. A field's parameter becomes an enumeration type, the type a cached future
 * value whose loader asks either the offline reader or the server, and enumerationChoices filters
 * what has loaded. The action-type rules work only on an ActionTypeContext, whose lock and asset
 * flags can be read from a record with isActionLocked and loadAssetFlags. The installed offline
 * reader is the state shared between calls.
 */
#include "form/enumeration_rules.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/values/boolean_value.h"
#include "meta/values/key_value.h"
#include "record/header_service.h"
#include "record/offline_data.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

namespace form {

namespace {

StoredEnumerationReader &storedReader()
{
    static StoredEnumerationReader reader;
    return reader;
}

// The record store's offline copy; an empty answer means it holds none.
QCoro::Task<std::optional<miravolt_api::Enumeration>> recordStoreEnumeration(miravolt_api::EnumerationType type)
{
    const miravolt_api::Enumeration stored = co_await store::recordStore().getEnumerationDataByType(type);
    // A stored enumeration that carries its type but no values still counts as held; only one
    // lacking both is treated as absent.
    if (stored.values().empty() && !stored.has_enumerationtype())
        co_return std::nullopt;
    co_return stored;
}

bool knownActionType(int n) { return miravolt_api::ActionType_IsValid(n); }

bool oneOf(int n, std::initializer_list<miravolt_api::ActionType> types)
{
    for (const miravolt_api::ActionType type : types) {
        if (n == type)
            return true;
    }
    return false;
}

} // namespace

std::optional<miravolt_api::EnumerationType> enumerationTypeFromString(const std::string &parameter)
{
    miravolt_api::EnumerationType type{};
    if (!miravolt_api::EnumerationType_Parse("EnumerationType_" + parameter, &type))
        return std::nullopt;
    return type;
}

QCoro::Task<meta::Result<miravolt_api::Enumeration>> getEnumerationDescription(miravolt_api::EnumerationType type)
{
    using Answer = meta::Result<miravolt_api::Enumeration>;
    if (record::offlineModeActive()) {
        // The reader is copied into the coroutine's frame, so replacing the installed one while
        // this call is suspended leaves the running callable alive.
        const StoredEnumerationReader reader = storedReader() ? storedReader() : StoredEnumerationReader(recordStoreEnumeration);
        const std::optional<miravolt_api::Enumeration> stored = co_await reader(type);
        if (!stored)
            co_return Answer::empty();
        co_return Answer::success(*stored);
    }
    miravolt_api::DescribeEnumerationRequest request;
    request.add_enumerationtypenames(miravolt_api::EnumerationType_Name(type));
    const meta::Result<miravolt_api::DescribeEnumerationResult> answer = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.knowledgeBase().describeEnumeration(request); });
    if (answer.isFailure())
        co_return answer.castError<miravolt_api::Enumeration>();
    // Both checks must come before enumerations(0), which needs at least one entry; one type was
    // requested, so the first entry is taken.
    if (!answer.value() || answer.value()->enumerations().empty())
        co_return Answer(meta::Err(meta::ErrStatusCode::not_found,
                                   "enumeration " + miravolt_api::EnumerationType_Name(type) + ".name not found"));
    co_return Answer::success(answer.value()->enumerations(0));
}

std::string enumerationValueKey(miravolt_api::EnumerationType type, const std::optional<std::string> &viewKey)
{
    // For a type named EnumerationType_X the view key "list" gives "EnumerationType_Xlist", and no
    // view key gives "EnumerationType_Xnull".
    return miravolt_api::EnumerationType_Name(type) + viewKey.value_or("null");
}

meta::FutureValue<miravolt_api::Enumeration> enumerationDescriptionValue(miravolt_api::EnumerationType type,
                                                                         const std::optional<std::string> &viewKey)
{
    // The view key only separates cache entries: the loader ignores it, and the previous value
    // too, and asks for the type alone.
    return meta::FutureValue<miravolt_api::Enumeration>(
        enumerationValueKey(type, viewKey),
        [type](std::optional<miravolt_api::Enumeration>) { return getEnumerationDescription(type); },
        enumerationMaxAge);
}

StoredEnumerationReader setStoredEnumerationReader(StoredEnumerationReader reader)
{
    // Passing an empty reader brings back the record store's copy, because
    // getEnumerationDescription tests the installed one before using it.
    StoredEnumerationReader previous = std::move(storedReader());
    storedReader() = std::move(reader);
    return previous;
}

EnumerationChoices enumerationChoices(const std::optional<miravolt_api::Enumeration> &loaded,
                                      const EnumerationTest &isAvailable, const EnumerationTest &isSelected,
                                      bool hasDecoration)
{
    EnumerationChoices choices;
    if (!loaded)
        return choices;
    for (const miravolt_api::EnumerationItem &member : loaded->values()) {
        if (isAvailable && !isAvailable(member))
            continue;
        if (!hasDecoration && member.tag() == "CompareOperator_RangeInclusive")
            continue;
        // Taken before the push, the size is the index this member is about to get: with A, B and
        // C loaded and B filtered out, a selected C gets index 1. A member skipped above cannot
        // become the selection.
        if (!choices.selected && isSelected && isSelected(member))
            choices.selected = choices.members.size();
        choices.members.push_back(member);
    }
    return choices;
}

// The order of the tests matters: a standard action ignores the record's state, the current type
// stays offered even on a locked action, and the lock is tested before the lists that depend on
// the asset. For example, an unlocked Scheduled action whose asset is neither proposed nor a
// valuation asset may stay Scheduled or become Unscheduled.
bool isActionTypeAvailable(const ActionTypeContext &context, int n)
{
    using namespace miravolt_api;
    if (context.standardAction)
        return oneOf(n, {ActionType_Unscheduled, ActionType_Scheduled, ActionType_Cyclic, ActionType_Disposal,
                         ActionType_LogBook, ActionType_NewWorks, ActionType_Purchase, ActionType_Planned,
                         ActionType_Master});
    if (context.current && n == *context.current)
        return true;
    const int current = context.current.value_or(0);
    // A number the enum does not know, on either side, bypasses the rules below, the lock
    // included.
    if (!knownActionType(current) || !knownActionType(n))
        return true;
    if (oneOf(current, {ActionType_Master, ActionType_Cyclic, ActionType_LogBook}))
        return false;
    if (context.locked)
        return false;
    if (current == ActionType_Disposal)
        return oneOf(n, {ActionType_Scheduled, ActionType_Unscheduled});
    // Proposed is tested first, so an asset that is both proposed and a valuation asset offers
    // Purchase and not Disposal.
    if (context.proposedAsset)
        return oneOf(n, {ActionType_Scheduled, ActionType_Unscheduled, ActionType_NewWorks, ActionType_Purchase});
    if (!context.valuationAsset)
        return oneOf(n, {ActionType_Scheduled, ActionType_Unscheduled});
    return oneOf(n, {ActionType_Scheduled, ActionType_Unscheduled, ActionType_NewWorks, ActionType_Disposal});
}

bool isActionLocked(const meta::Record &record)
{
    const meta::RecordFieldMap &fields = record.fields();
    const char *name = fields.containsKey("Locked") ? "Locked" : "IsLocked";
    if (!fields.containsKey(name))
        return false;
    const auto *value = dynamic_cast<const meta::BooleanValue *>(fields[name].get());
    // A value of another type, or an unset one, counts as not locked; an unset "Locked" does not
    // fall back to "IsLocked".
    return value && value->value().value_or(false);
}

QCoro::Task<std::optional<AssetFlags>> loadAssetFlags(meta::Record record)
{
    const meta::RecordFieldMap &fields = record.fields();
    if (!fields.containsKey("AssetID"))
        co_return std::nullopt;
    const auto *value = dynamic_cast<const meta::KeyValue *>(fields["AssetID"].get());
    if (!value || !value->value())
        co_return std::nullopt;
    const miravolt_api::ObjectKey key = *value->value();
    if (key.objecttype() != miravolt_api::ObjectType_Asset || key.int32value() <= 0)
        co_return std::nullopt;
    const std::optional<miravolt_api::ObjectHeader> header =
        co_await record::fetchHeader(miravolt_api::ObjectType_Asset, key.int32value());
    if (!header)
        co_return std::nullopt;
    co_return AssetFlags{.valuation = header->isvaluation(), .proposed = header->status() == "Proposed"};
}

} // namespace form
