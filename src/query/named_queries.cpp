/*
 * Builds the context queries behind particular look-ups by picking a context, an optional
 * parameter key and field criteria. The asynchronous builders first fetch an object's header, from
 * the stash or from the saved objects, and where the object is not an asset they step to its
 * parent key. The path ends at the asset's type key, which becomes the query's parameter. A
 * missing header or key travels back through every step as an empty optional, so no half-filled
 * query leaves. The synchronous builders need no look-up and work from their arguments, the user's
 * contractor id and the API version.
 */
#include "query/named_queries.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "meta/keys/object_key.h"
#include "query/query_dependencies.h"

#include <algorithm>
#include <string>
#include <vector>

namespace query {

using miravolt_api::FieldCriterion;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

namespace {

// Leaves the criterion without a value; the typed helpers below add one.
FieldCriterion equalTo(std::string fieldName)
{
    FieldCriterion criterion;
    criterion.set_fieldname(std::move(fieldName));
    criterion.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    return criterion;
}

FieldCriterion textEqualTo(std::string fieldName, std::string value)
{
    FieldCriterion criterion = equalTo(std::move(fieldName));
    criterion.mutable_value()->set_stringvalue(std::move(value));
    return criterion;
}

FieldCriterion boolEqualTo(std::string fieldName, bool value)
{
    FieldCriterion criterion = equalTo(std::move(fieldName));
    criterion.mutable_value()->set_booleanvalue(value);
    return criterion;
}

FieldCriterion intEqualTo(std::string fieldName, std::int32_t value)
{
    FieldCriterion criterion = equalTo(std::move(fieldName));
    criterion.mutable_value()->set_int32value(value);
    return criterion;
}

const std::vector<std::string> &supportedActionTypesNonValuation()
{
    static const std::vector<std::string> types{"Unscheduled", "Scheduled", "Master"};
    return types;
}

const std::vector<std::string> &supportedActionTypesForValuation()
{
    static const std::vector<std::string> types{"Unscheduled", "Scheduled", "New Works", "Purchase", "Disposal", "Master"};
    return types;
}

// Gives one criterion per type and does not itself say how they combine: the caller decides that
// by passing the list to andAnyField or andAllFields. With two or more types only andAnyField can
// match, since one field cannot equal two texts.
std::vector<FieldCriterion> equalToAnyOf(const std::vector<std::string> &actionTypes)
{
    std::vector<FieldCriterion> criteria;
    for (const std::string &type : actionTypes)
        criteria.push_back(textEqualTo("v_StdActions.ActionType", type));
    return criteria;
}

// The header of a new object from its stash entry, else of the saved object of `type`.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> readHeader(ObjectType type, ObjectKey key)
{
    const QueryDependencies &dependencies = QueryDependencies::current();
    // The timestamp is tested first because a key that has one is looked up whole in the stash,
    // while a saved object is read by its number and `type`.
    if (key.has_timestampvalue())
        co_return co_await dependencies.stashedObjectHeader(key);
    co_return co_await dependencies.readObjectHeader(type, key.int32value());
}

// The header's parent key when its id is 1 or more.
QCoro::Task<std::optional<ObjectKey>> parentOf(ObjectType type, ObjectKey key)
{
    const std::optional<miravolt_api::ObjectHeader> header = co_await readHeader(type, std::move(key));
    // Protobuf answers 0 for an unset number, so this one test covers an absent parent key as well
    // as an id of 0 or below.
    if (!header || header->parentkey().int32value() < 1)
        co_return std::nullopt;
    co_return header->parentkey();
}

// A query of `context` on the asset's type.
QCoro::Task<std::optional<ContextQuery>> forAssetType(ObjectKey asset, std::string context)
{
    const std::optional<miravolt_api::ObjectHeader> header =
        co_await readHeader(miravolt_api::ObjectType_Asset, std::move(asset));
    if (!header || header->typekey().int32value() < 1)
        co_return std::nullopt;
    co_return ContextQuery::forContext(std::move(context), {.parameterObjectKey = header->typekey()});
}

} // namespace

// Narrows the action types in three steps, by valuation, by master or not, and by status. A
// valuation asset with status "Existing" and default options starts with six types, loses
// "Master", then "Purchase", and asks for Unscheduled, Scheduled, New Works or Disposal.
QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardActionGivenAsset(ObjectKey asset,
                                                                                 StandardActionOptions options)
{
    const std::optional<miravolt_api::ObjectHeader> header =
        co_await readHeader(miravolt_api::ObjectType_Asset, std::move(asset));
    if (!header || header->typekey().int32value() < 1)
        co_return std::nullopt;

    // This is a copy, so the erasing below leaves the shared static lists intact.
    std::vector<std::string> types =
        header->isvaluation() ? supportedActionTypesForValuation() : supportedActionTypesNonValuation();
    // The option works both ways: true keeps "Master" alone, false removes just "Master".
    std::erase_if(types, [&](const std::string &type) { return (type == "Master") != options.isMasterAction; });
    // An empty status restricts nothing, while a status that is neither "Proposed" nor "Existing"
    // loses both types. For a non-valuation asset the erasing finds nothing to remove.
    if (!header->status().empty()) {
        if (header->status() != "Proposed")
            std::erase(types, "Purchase");
        if (header->status() != "Existing")
            std::erase(types, "Disposal");
    }

    ContextQuery query =
        ContextQuery::forContext("StandardActionsAvailableForAssetType", {.parameterObjectKey = header->typekey()});
    query.andAnyField(equalToAnyOf(types));
    co_return query;
}

QCoro::Task<std::optional<ContextQuery>> contextQueryForSucceedingStandardActionGivenAction(ObjectKey action)
{
    const std::optional<ObjectKey> asset = co_await parentOf(miravolt_api::ObjectType_Action, std::move(action));
    if (!asset)
        co_return std::nullopt;
    // Default options apply here, so master actions are left out of the successors.
    co_return co_await contextQueryForStandardActionGivenAsset(*asset);
}

QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardActionGivenDefect(ObjectKey defect)
{
    const std::optional<ObjectKey> asset = co_await parentOf(miravolt_api::ObjectType_Defect, std::move(defect));
    if (!asset)
        co_return std::nullopt;
    co_return co_await contextQueryForStandardActionGivenAsset(*asset);
}

QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardAssetInspectionGivenAsset(ObjectKey asset)
{
    // The task is passed on without a coroutine of its own. That works because forAssetType takes
    // its arguments by value and so keeps them in its own frame after this function has returned.
    return forAssetType(std::move(asset), "StandardAssetInspectionsAvailableForAssetType");
}

QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardDefectGivenAsset(ObjectKey asset)
{
    return forAssetType(std::move(asset), "StandardDefectsAvailableForAssetType");
}

QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardDefectGivenAssetInspection(ObjectKey assetInspection)
{
    std::optional<ObjectKey> asset;
    // The stash answers the parent key directly, without the id test of parentOf. A parent that
    // itself has only a timestamp key therefore gets through, and readHeader then looks that asset
    // up in the stash.
    if (assetInspection.has_timestampvalue())
        asset = co_await QueryDependencies::current().stashEntryParentKey(assetInspection);
    else
        asset = co_await parentOf(miravolt_api::ObjectType_AssetInspection, std::move(assetInspection));
    if (!asset)
        co_return std::nullopt;
    co_return co_await contextQueryForStandardDefectGivenAsset(*asset);
}

// With `subcontractor` and a contractor id the category plays no part. In the other cases the
// user's own contractor id decides whether the list is narrowed at all: 0 leaves it whole. For
// contractor 7 and a user of contractor 3, the query asks for contractID 7 or ParentID 7.
ContextQuery contextQueryForContractorsGivenActionCategory(std::int32_t categoryId, bool subcontractor,
                                                           std::optional<std::int32_t> contractorId)
{
    std::optional<ObjectKey> parameter;
    if (!subcontractor)
        parameter = meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, {.id = categoryId});
    ContextQuery query =
        ContextQuery::forContext("ContractorsAvailableForActionCategory", {.parameterObjectKey = parameter});

    const int ownContractorId = api::userContractorId();
    // The given contractor takes precedence, and the user's own id is the value just when none is
    // given.
    const FieldCriterion own = intEqualTo("tblContractor.contractID", contractorId.value_or(ownContractorId));
    if (contractorId) {
        const FieldCriterion parent = intEqualTo("tblContractor.ParentID", *contractorId);
        if (subcontractor) {
            ContextQuery subcontractors = ContextQuery::forContext(
                "Contractors", {.valueKey = "Subcontractors(" + std::to_string(*contractorId) + ")"});
            subcontractors.andAllFields({parent});
            return subcontractors;
        }
        if (ownContractorId != 0) {
            query.andAnyField({own, parent});
            return query;
        }
    }
    if (ownContractorId != 0)
        query.andAnyField({own});
    return query;
}

ContextQuery contextQueryForRequestStandardAction()
{
    ContextQuery query = ContextQuery::forContext("Standard Actions");
    std::vector<FieldCriterion> criteria{boolEqualTo("v_StdActions.RequestResponse", true)};
    // The criterion on Deleted is sent from API version 4.1.12 on; below that the query goes out
    // without it.
    if (api::equalOrNewerThanApiVersion("4.1.12"))
        criteria.push_back(boolEqualTo("v_StdActions.Deleted", false));
    query.andAllFields(criteria);
    return query;
}

ContextQuery contextQueryForStandardActionRelatedToTypeID(std::int32_t typeId)
{
    ContextQuery query = ContextQuery::forContext("Standard Actions");
    query.andAllFields({intEqualTo("v_StdActions.TypeID", typeId)});
    // A single type makes a single criterion, so requiring all of the list is the same as
    // requiring any of it.
    query.andAllFields(equalToAnyOf({"Unscheduled"}));
    return query;
}

ContextQuery masterActionContextQuery()
{
    ContextQuery query =
        ContextQuery::forContext(ContextQuery::selectContextForObjectType(miravolt_api::ObjectType_Action).value());
    query.andAllFields({textEqualTo("v_Actions.ActionType", "Master"), boolEqualTo("v_Actions.Completed", false)});
    return query;
}

ContextQuery stdMasterActionContextQuery()
{
    ContextQuery query = ContextQuery::forContext(
        ContextQuery::selectContextForObjectType(miravolt_api::ObjectType_StandardAction).value());
    query.andAllFields({textEqualTo("v_StdActions.ActionType", "Master")});
    return query;
}

} // namespace query
