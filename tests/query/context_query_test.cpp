// The context query's find query, JSON form, key, criteria setters and its three maps.
#include "api/session/programming_error.h"
#include "meta/keys/object_key.h"
#include "query/context_query.h"
#include "query/financial_utils_queries.h"
#include "wire/forms/numbered_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using miravolt_api::FieldCriterion;
using miravolt_api::ObjectType;
using query::ContextQuery;

// Wraps an integer id as an object key; the tests read it back through int32value.
miravolt_api::ObjectKey key(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Builds the condition "field equals text". Setting stringvalue also marks which kind of value is
// held, so an empty text still differs from no value at all.
FieldCriterion textCriterion(const std::string &field, const std::string &value)
{
    FieldCriterion criterion;
    criterion.set_fieldname(field);
    criterion.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    criterion.mutable_value()->set_stringvalue(value);
    return criterion;
}

// Goes through the query's own setter, so the result has the shape the class itself produces: one
// item holding the list of fields, under an and flag that is true. The context "X" has no effect
// on what is returned.
miravolt_api::Criteria criteriaOf(const std::vector<FieldCriterion> &criteria)
{
    ContextQuery query = ContextQuery::forContext("X");
    query.andAllFields(criteria);
    return query.criteria();
}

// The source is chosen by whether an id is present, not by its value, in the order filter, map
// view, context.
TEST(ContextQueryFindQuery, SourceByPresenceFirstMatchWins)
{
    // Filter id 0 is present and so beats both map view 7 and the context.
    EXPECT_EQ(ContextQuery({.context = "Assets", .filterID = 0, .mapViewID = 7}).findQuery().query_source_case(),
              miravolt_api::FindQuery::kFilterID);
    EXPECT_EQ(ContextQuery({.context = "Assets", .filterID = 0}).findQuery().filterid(), 0);
    EXPECT_EQ(ContextQuery({.context = "Assets", .mapViewID = 7}).findQuery().mapviewid(), 7);
    EXPECT_EQ(ContextQuery::forContext("Assets").findQuery().context(), "Assets");
    // With no source at all there is nothing to ask for, and findQuery throws instead of building
    // an empty request.
    EXPECT_THROW(ContextQuery().findQuery(), api::ProgrammingError);
}

// Fills every optional part, then changes the query after building to prove that the find query
// holds its own copies.
TEST(ContextQueryFindQuery, CopiesEverythingAndHoldsCopies)
{
    miravolt_api::Criteria extra = criteriaOf({textCriterion("Date", "2024")});
    ContextQuery query = ContextQuery::forContext(
        "StandardDefectsAvailableForAssetType",
        {.additionalParameter = extra, .criteria = criteriaOf({textCriterion("v_Assets.AssetID", "1")}),
         .parameterObjectKey = key(miravolt_api::ObjectType_AssetType, 12),
         .parameterObjectKey2 = key(miravolt_api::ObjectType_Asset, 5), .withoutDefaultCriteria = true});

    const miravolt_api::FindQuery built = query.findQuery();
    // 3000 is the limit used when the caller passes none; the next line passes 20 and gets 20.
    EXPECT_EQ(built.limit(), 3000);
    EXPECT_EQ(query.findQuery(20).limit(), 20);
    EXPECT_TRUE(built.x_includecoordinates());
    EXPECT_TRUE(built.withoutdefaultcriteria());
    // Protobuf messages have no equality operator, so their debug texts are compared.
    EXPECT_EQ(built.criteria().ShortDebugString(), query.criteria().ShortDebugString());
    EXPECT_EQ(built.additionalparameters().ShortDebugString(), extra.ShortDebugString());
    EXPECT_EQ(built.parameterobjectkey().int32value(), 12);
    EXPECT_EQ(built.parameterobjectkey2().int32value(), 5);
    EXPECT_EQ(built.fieldnames_size(), 0);
    EXPECT_FALSE(built.has_pageno());

    // This gives the query a second item and turns its flag to "any". If the find query shared the
    // criteria, it would now show two items and a false flag; it must still show one item and a
    // true flag.
    query.andAnyField({textCriterion("v_Assets.Status", "Existing")});
    EXPECT_EQ(built.criteria().items_size(), 1);
    EXPECT_TRUE(built.criteria().and_());
}

// The dump is compared as text, so the order of keys counts as well as their values; ordered_json
// keeps the order of insertion.
TEST(ContextQueryJson, WritesTheKeysInOrder)
{
    const ContextQuery query = ContextQuery::forContext(
        "StandardDefectsAvailableForAssetType", {.parameterObjectKey = key(miravolt_api::ObjectType_AssetType, 12)});
    // The object key and the criteria are written as strings that contain JSON, hence the escaped
    // quotes. Inside them the members are named by field number: the id 12 stands under "2".
    EXPECT_EQ(query.toJson().dump(), R"({"parameterObjectKey":"{\"1\":34,\"2\":12}",)"
                                     R"("context":"StandardDefectsAvailableForAssetType","criteria":"{}",)"
                                     R"("withoutDefaultCriteria":false})");
    // Filter id 0 is left out of the JSON although it is present in the query, while map view 3 is
    // written.
    EXPECT_EQ(ContextQuery({.filterID = 0, .mapViewID = 3}).toJson().dump(),
              R"({"mapViewID":3,"criteria":"{}","withoutDefaultCriteria":false})");
}

// Reading prefers the context, then the filter id, then the map view id, which differs from
// findQuery, where the context comes last. The source that wins also decides which other members
// are taken over.
TEST(ContextQueryJson, ReadsBackByFirstValidSource)
{
    // The criteria and the key are made with the real writer, so the reader is given the form that
    // is used in practice.
    const nlohmann::ordered_json criteria = wire::toNumberedJson(criteriaOf({textCriterion("F", "v")}));
    const nlohmann::ordered_json parameter = wire::toNumberedJson(key(miravolt_api::ObjectType_AssetType, 12));

    // Both a context and filter id 12 are given. The context wins, the filter id is dropped, and
    // the parameter key, criteria and flag are all kept.
    const ContextQuery context = ContextQuery::fromJson({{"context", "Assets"},
                                                         {"filterID", 12},
                                                         {"parameterObjectKey", parameter},
                                                         {"criteria", criteria},
                                                         {"withoutDefaultCriteria", true}});
    EXPECT_EQ(context.context(), "Assets");
    EXPECT_FALSE(context.filterID());
    EXPECT_EQ(context.parameterObjectKey()->int32value(), 12);
    EXPECT_EQ(context.criteria().items_size(), 1);
    EXPECT_TRUE(context.withoutDefaultCriteria());

    // Without a context, filter id 12 becomes the source. The criteria are kept, but the parameter
    // key in the same JSON is ignored.
    const ContextQuery filter = ContextQuery::fromJson(
        {{"filterID", 12}, {"parameterObjectKey", parameter}, {"criteria", criteria}, {"withoutDefaultCriteria", false}});
    EXPECT_EQ(filter.filterID(), 12);
    EXPECT_FALSE(filter.parameterObjectKey());
    EXPECT_EQ(filter.criteria().items_size(), 1);

    // For a map view the criteria are dropped too, so the one item that was passed in comes back
    // as none.
    const ContextQuery mapView =
        ContextQuery::fromJson({{"mapViewID", 7}, {"criteria", criteria}, {"withoutDefaultCriteria", false}});
    EXPECT_EQ(mapView.mapViewID(), 7);
    EXPECT_EQ(mapView.criteria().items_size(), 0);

    // Comparing keys covers all parts in one step, since the key spells out the source, the
    // parameters, the flag and the criteria.
    const ContextQuery roundTrip = ContextQuery::fromJson(context.toJson());
    EXPECT_EQ(roundTrip.key(), context.key());
}

// Two kinds of input are refused: JSON without a usable source, and JSON with a source whose other
// members are absent or of the wrong type. Both end in std::invalid_argument, so a caller needs
// just one handler.
TEST(ContextQueryJson, RefusesWhatHoldsNoValidQuery)
{
    // A try block is used here because EXPECT_THROW checks the type of the exception but not its
    // message. An empty context and an id of 0 both count as no source.
    try {
        ContextQuery::fromJson({{"context", ""}, {"filterID", 0}, {"criteria", "{}"}, {"withoutDefaultCriteria", false}});
        FAIL() << "no source was accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "invalid ContextQuery");
    }
    // A query built with filter id 0 writes no id, so its JSON reads back as nothing.
    EXPECT_THROW(ContextQuery::fromJson(ContextQuery({.filterID = 0}).toJson()), std::invalid_argument);
    // The context is valid, but the criteria member is absent; it is required even when there is
    // nothing to filter, where the writer puts "{}".
    EXPECT_THROW(ContextQuery::fromJson({{"context", "Assets"}, {"withoutDefaultCriteria", false}}),
                 std::invalid_argument);
    // The criteria must be text or an object in numbered form; a bare 5 is refused even though the
    // filter id is good.
    EXPECT_THROW(ContextQuery::fromJson({{"filterID", 3}, {"criteria", 5}, {"withoutDefaultCriteria", false}}),
                 std::invalid_argument);
    // The flag must be a real boolean, so the text "no" is not converted.
    EXPECT_THROW(ContextQuery::fromJson({{"context", "Assets"}, {"criteria", "{}"}, {"withoutDefaultCriteria", "no"}}),
                 std::invalid_argument);
    // A bare id is not enough for an object key, because it would not say which type of object is
    // meant.
    EXPECT_THROW(ContextQuery::fromJson(
                     {{"context", "Assets"}, {"parameterObjectKey", 12}, {"criteria", "{}"}, {"withoutDefaultCriteria", false}}),
                 std::invalid_argument);
}

// These texts are compared exactly, so a change in spacing or in the order of parts changes the
// key of each query and fails here.
TEST(ContextQueryKey, SpellsEveryPart)
{
    // Absent ids are spelled null, while the two absent object keys leave nothing between their
    // commas, which gives the ",,," in the middle.
    EXPECT_EQ(ContextQuery::forContext("Assets").key(),
              "ContextQuery(context: Assets,filterID: null,mapViewID: null,,, withoutDefaultCriteria: false, "
              "valueKey: null, criteria:)");
    // Fixes the first object key and varies the second, so the checks can look at the place where
    // the second one is spelled.
    const auto withKeys = [](std::optional<miravolt_api::ObjectKey> second) {
        return ContextQuery::forContext("X", {.parameterObjectKey = key(miravolt_api::ObjectType_AssetType, 12),
                                              .parameterObjectKey2 = std::move(second)})
            .key();
    };
    // A missing second key and a key of type None must give the same text, so both count as
    // absent. The third check shows a real second key, Asset(5), appearing in that same place.
    EXPECT_NE(withKeys(std::nullopt).find(",AssetType(12),, withoutDefaultCriteria"), std::string::npos);
    EXPECT_NE(withKeys(key(miravolt_api::ObjectType_None, 4)).find(",AssetType(12),, withoutDefaultCriteria"),
              std::string::npos);
    EXPECT_NE(withKeys(key(miravolt_api::ObjectType_Asset, 5)).find(",AssetType(12),, Asset(5), withoutDefault"),
              std::string::npos);
    // toString is the short form and names just the source, whereas key spells out all parts,
    // including the value key.
    EXPECT_EQ(ContextQuery({.filterID = 12}).toString(), "ContextQuery(filter:12)");
    EXPECT_EQ(ContextQuery({.filterID = 12, .valueKey = "v"}).key(),
              "ContextQuery(context: null,filterID: 12,mapViewID: null,,, withoutDefaultCriteria: false, "
              "valueKey: v, criteria:)");
}

TEST(ContextQueryKey, FollowsTheCriteria)
{
    const auto keyOf = [](const std::string &value) {
        return ContextQuery::forContext("Assets", {.criteria = criteriaOf({textCriterion("v_Assets.Name", value)})})
            .key();
    };
    // The two queries are built separately, so equal keys depend on the content and not on which
    // object is asked.
    EXPECT_EQ(keyOf("Pump"), keyOf("Pump"));
    EXPECT_NE(keyOf("Pump"), keyOf("Pumps"));
    // Texts are escaped, so a value cannot imitate the rest of the criteria.
    EXPECT_NE(keyOf("a\" } items { x"), keyOf("a"));
}

// Two forecasts that differ in the date alone must not have the same key, or a lookup by key would
// return the result of one for the other.
TEST(ContextQueryKey, QueriesDifferingOnlyInTheirExtraParametersDoNotShareAKey)
{
    const auto forecast = [](const std::string &date) {
        return ContextQuery::forContext("FleetForecast",
                                        {.additionalParameter = criteriaOf({textCriterion("Date", date)})});
    };
    EXPECT_NE(forecast("2024-01-01").key(), forecast("2025-01-01").key());
    EXPECT_EQ(forecast("2024-01-01").key(), forecast("2024-01-01").key());
    // The additional parameters get a part of their own in the key. It appears when they are set;
    // the key of the plain "Assets" query above ends with the criteria and has no such part.
    EXPECT_NE(forecast("2024-01-01").key().find(", additionalParameter:"), std::string::npos);

    // The extra parameters survive the JSON form.
    EXPECT_EQ(ContextQuery::fromJson(forecast("2024-01-01").toJson()).key(), forecast("2024-01-01").key());
}

TEST(ContextQueryMaps, ContextForObjectType)
{
    // Types without a context expect an empty optional. The map cannot be reversed row by row:
    // BatchValuation and BatchIndexation both give "BatchValuation1".
    const std::vector<std::pair<ObjectType, std::optional<std::string>>> rows{
        {miravolt_api::ObjectType_Asset, "Assets"},
        {miravolt_api::ObjectType_Action, "Actions"},
        {miravolt_api::ObjectType_Defect, "Defects"},
        {miravolt_api::ObjectType_AssetInspection, "Asset Inspections"},
        {miravolt_api::ObjectType_Request, "Requests"},
        {miravolt_api::ObjectType_AssetType, "Types"},
        {miravolt_api::ObjectType_MapView, "MapViews"},
        {miravolt_api::ObjectType_StandardAction, "Standard Actions"},
        {miravolt_api::ObjectType_StandardInspection, "Standard Inspections"},
        {miravolt_api::ObjectType_StandardDefect, "Standard Defects"},
        {miravolt_api::ObjectType_ConditionHistory, "AssetConditionHistoriesForAsset"},
        {miravolt_api::ObjectType_Inspection, "Inspection"},
        {miravolt_api::ObjectType_Contractor, "Contractors"},
        {miravolt_api::ObjectType_FleetForecast, "FleetForecast"},
        {miravolt_api::ObjectType_ValuationTransaction, "ValuationTransactions"},
        {miravolt_api::ObjectType_LogBook, "Log Book"},
        {miravolt_api::ObjectType_CyclicAction, "Cyclic Actions"},
        {miravolt_api::ObjectType_Resource, "Resource"},
        {miravolt_api::ObjectType_ResourceL, "Labour"},
        {miravolt_api::ObjectType_ResourceE, "Equipment"},
        {miravolt_api::ObjectType_ResourceM, "Material"},
        {miravolt_api::ObjectType_ResourceC, "Contractor"},
        {miravolt_api::ObjectType_ExpiryDateCalculator, "Batch Expiry"},
        {miravolt_api::ObjectType_ReplacementCostModification, "Replacement Cost Increase"},
        {miravolt_api::ObjectType_BatchValuation, "BatchValuation1"},
        {miravolt_api::ObjectType_BatchIndexation, "BatchValuation1"},
        {miravolt_api::ObjectType_BatchDepreciation, "BatchDepreciation1"},
        {miravolt_api::ObjectType_PostTransactions, "PostTrans"},
        {miravolt_api::ObjectType_None, std::nullopt},
        {miravolt_api::ObjectType_Filter, std::nullopt},
        {miravolt_api::ObjectType_User, std::nullopt},
    };
    for (const auto &[type, context] : rows) {
        // Adds the type's name to a failure message, since otherwise the failing row of the loop
        // could not be told.
        SCOPED_TRACE(miravolt_api::ObjectType_Name(type));
        EXPECT_EQ(ContextQuery::selectContextForObjectType(type), context);
    }
}

TEST(ContextQueryMaps, ObjectTypeForContext)
{
    // Several spellings lead to one type, for example "Types" and "Asset Types" to AssetType. The
    // match is exact, so "assets" gives None. It is not the full inverse of the map above:
    // "Inspection" and "Labour" come out of that one but give None here, and "BatchValuation1"
    // comes back as BatchValuation, not BatchIndexation.
    const std::vector<std::pair<std::string, ObjectType>> rows{
        {"Assets", miravolt_api::ObjectType_Asset},
        {"Actions", miravolt_api::ObjectType_Action},
        {"Defects", miravolt_api::ObjectType_Defect},
        {"AssetInspections", miravolt_api::ObjectType_AssetInspection},
        {"Asset Inspections", miravolt_api::ObjectType_AssetInspection},
        {"Requests", miravolt_api::ObjectType_Request},
        {"Types", miravolt_api::ObjectType_AssetType},
        {"Asset Types", miravolt_api::ObjectType_AssetType},
        {"MapViews", miravolt_api::ObjectType_MapView},
        {"Map Views", miravolt_api::ObjectType_MapView},
        {"StandardActions", miravolt_api::ObjectType_StandardAction},
        {"Standard Actions", miravolt_api::ObjectType_StandardAction},
        {"StandardInspection", miravolt_api::ObjectType_StandardInspection},
        {"Standard Inspections", miravolt_api::ObjectType_StandardInspection},
        {"StandardDefect", miravolt_api::ObjectType_StandardDefect},
        {"Standard Defects", miravolt_api::ObjectType_StandardDefect},
        {"Contractors", miravolt_api::ObjectType_Contractor},
        {"ValuationTransactions", miravolt_api::ObjectType_ValuationTransaction},
        {"Valuation", miravolt_api::ObjectType_ValuationTransaction},
        {"ValuationTransactionsForAsset", miravolt_api::ObjectType_ValuationTransaction},
        {"Log Book", miravolt_api::ObjectType_LogBook},
        {"Cyclic Actions", miravolt_api::ObjectType_CyclicAction},
        {"Batch Expiry", miravolt_api::ObjectType_ExpiryDateCalculator},
        {"Replacement Cost Increase", miravolt_api::ObjectType_ReplacementCostModification},
        {"BatchValuation1", miravolt_api::ObjectType_BatchValuation},
        {"BatchDepreciation1", miravolt_api::ObjectType_BatchDepreciation},
        {"PostTrans", miravolt_api::ObjectType_PostTransactions},
        {"assets", miravolt_api::ObjectType_None},
        {"Inspection", miravolt_api::ObjectType_None},
        {"Labour", miravolt_api::ObjectType_None},
        {"AssetConditionHistoriesForAsset", miravolt_api::ObjectType_None},
        {"", miravolt_api::ObjectType_None},
    };
    for (const auto &[context, type] : rows) {
        SCOPED_TRACE(context);
        EXPECT_EQ(ContextQuery::selectObjectTypeForContext(context), type);
    }
    EXPECT_EQ(ContextQuery::forContext("Asset Types").objectTypeForContext(), miravolt_api::ObjectType_AssetType);
    // A query without a context gives an empty optional, which is distinct from the None that an
    // unknown context gives.
    EXPECT_FALSE(ContextQuery({.filterID = 1}).objectTypeForContext());
}

TEST(ContextQueryMaps, ContextForTable)
{
    // The part before the dot is looked up, so "v_Assets.AssetID" and plain "v_Assets" agree.
    // Unknown tables and a different case give an empty string. "tblTypes" gives "Asset Types",
    // where the map from object types says "Types"; both spellings lead back to AssetType.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"v_Assets.AssetID", "Assets"},
        {"v_Assets", "Assets"},
        {"v_Actions.ActionID", "Actions"},
        {"v_Defects.DefectID", "Defects"},
        {"v_AssetInspection.ID", "Asset Inspections"},
        {"tblTypes", "Asset Types"},
        {"v_UserHierarchy1.Name", "System Hierarchy 1"},
        {"v_UserHierarchy2.Name", "System Hierarchy 2"},
        {"tblFunction.FunctionID", "Functions"},
        {"v_Requests.RequestID", "Requests"},
        {"v_StdActions.ActionType", "Standard Actions"},
        {"v_Unknown.X", ""},
        {"V_ASSETS.AssetID", ""},
    };
    for (const auto &[table, context] : rows) {
        SCOPED_TRACE(table);
        EXPECT_EQ(ContextQuery::selectContextForTable(table), context);
    }
}

TEST(ContextQueryCriteria, SettersAppendItemsUnderOneFlag)
{
    ContextQuery query = ContextQuery::forContext("Assets");
    // One call adds one item, however many criteria it gets: a and b both end up inside items(0).
    query.andAllFields({textCriterion("a", "1"), textCriterion("b", "2")});
    ASSERT_EQ(query.criteria().items_size(), 1);
    EXPECT_TRUE(query.criteria().and_());
    EXPECT_TRUE(query.criteria().items(0).has_fields());
    EXPECT_EQ(query.criteria().items(0).fields().items(1).fieldname(), "b");

    // The flag belongs to the criteria as a whole, so the last setter decides for the earlier
    // items too. After this call it is false for both the item with a and b and the item with c.
    query.andAnyField({textCriterion("c", "3")});
    EXPECT_EQ(query.criteria().items_size(), 2);
    EXPECT_FALSE(query.criteria().and_());

    ContextQuery extra = ContextQuery::forContext(
        "Assets", {.additionalParameter = criteriaOf({textCriterion("Date", "d")})});
    extra.andAllFields({textCriterion("a", "1")});
    // Clearing removes the items but leaves the flag explicitly set to true, and it does not touch
    // the additional parameters.
    extra.clear();
    EXPECT_EQ(extra.criteria().items_size(), 0);
    EXPECT_TRUE(extra.criteria().has_and_());
    EXPECT_TRUE(extra.criteria().and_());
    EXPECT_EQ(extra.additionalParameter().items_size(), 1);
}

TEST(ContextQueryCriteria, FieldsOnlyFromAFirstNonEmptyFieldsItem)
{
    ContextQuery query = ContextQuery::forContext("Assets");
    EXPECT_FALSE(query.fields());
    // An empty list still has to read as no fields, not as a list of length zero.
    query.andAllFields({});
    EXPECT_FALSE(query.fields());

    // The first item here is a group and not a list of fields. The fields inside the group are not
    // searched for.
    miravolt_api::Criteria grouped;
    *grouped.add_items()->mutable_group() = criteriaOf({textCriterion("a", "1")});
    EXPECT_FALSE(ContextQuery::forContext("Assets", {.criteria = grouped}).fields());

    ContextQuery filled = ContextQuery::forContext("Assets");
    // Two calls make two items, and fields returns the first one alone: a and b, without c.
    filled.andAllFields({textCriterion("a", "1"), textCriterion("b", "2")});
    filled.andAllFields({textCriterion("c", "3")});
    ASSERT_TRUE(filled.fields());
    ASSERT_EQ(filled.fields()->size(), 2u);
    EXPECT_EQ((*filled.fields())[1].fieldname(), "b");
}

TEST(ContextQueryCriteria, CopyIsDeep)
{
    const ContextQuery original = ContextQuery::forContext(
        "StandardDefectsAvailableForAssetType", {.parameterObjectKey = key(miravolt_api::ObjectType_AssetType, 12)});
    // The key is taken as text before the copy is changed, so it can reveal any part the two
    // queries might share.
    const std::string before = original.key();
    ContextQuery copy = ContextQuery::copyWith(original);
    copy.andAllFields({textCriterion("a", "1")});
    EXPECT_EQ(original.key(), before);
    EXPECT_NE(copy.key(), before);
    EXPECT_EQ(copy.parameterObjectKey()->int32value(), 12);
    EXPECT_EQ(ContextQuery({.filterID = 4}).filterObjectKey()->objecttype(), miravolt_api::ObjectType_Filter);
    // Filter id 0 gives no object key, although findQuery does accept it as a source.
    EXPECT_FALSE(ContextQuery({.filterID = 0}).filterObjectKey());
}

TEST(FinancialUtilsQueries, RollBackAndFiltersOfAType)
{
    // Equal keys show that the roll back query is a plain context query with no criteria or
    // parameters added.
    EXPECT_EQ(query::buildContextQueryForBatchRollBack().key(), ContextQuery::forContext("RollBack").key());

    // The two arguments do different jobs: "X" becomes the query's own context, while the type
    // decides the text that tblFilter.Context is compared with. BatchValuation gives
    // "BatchValuation1", as in the map from object types.
    const ContextQuery valuation =
        query::buildContextQueryForFinancialUtilsObjectType(miravolt_api::ObjectType_BatchValuation, "X");
    EXPECT_EQ(valuation.context(), "X");
    EXPECT_TRUE(valuation.criteria().and_());
    // Stops the test before items(0) is read, because indexing an empty repeated field is not
    // allowed.
    ASSERT_EQ(valuation.criteria().items_size(), 1);
    ASSERT_EQ(valuation.criteria().items(0).fields().items_size(), 1);
    const FieldCriterion &criterion = valuation.criteria().items(0).fields().items(0);
    EXPECT_EQ(criterion.fieldname(), "tblFilter.Context");
    EXPECT_EQ(criterion.compareoperator(), miravolt_api::CompareOperator_EqualTo);
    EXPECT_EQ(criterion.value().stringvalue(), "BatchValuation1");

    // User has no context in the map, so the condition compares with an empty text. The value is
    // still set, so the condition stays complete and is not dropped.
    const ContextQuery none = query::buildContextQueryForFinancialUtilsObjectType(miravolt_api::ObjectType_User, "X");
    EXPECT_TRUE(none.criteria().items(0).fields().items(0).value().has_stringvalue());
    EXPECT_EQ(none.criteria().items(0).fields().items(0).value().stringvalue(), "");
}

} // namespace
