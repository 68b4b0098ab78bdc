// The named queries of record forms and commands, over a fake header hook and the session
// store's summary.
#include "meta/keys/object_key.h"
#include "query/named_queries.h"
#include "query/query_dependencies.h"

#include "query_session.h"
#include "support/run_task.h"

#include <google/protobuf/util/time_util.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using query::ContextQuery;
using testing_support::runTask;

// Checks the context queries built for the pick lists of standard actions, standard defects,
// inspections and contractors, plus a few queries with fixed criteria. A test fills the headers
// map or the stash members, and the hook installed in SetUp hands them to the code under test as
// coroutines, which runTask drives to a result. The returned query is then flattened by items()
// into "field=value" strings, so its whole criteria list compares in one expectation. The
// contractor and fixed queries read the connected session instead, so those tests reconnect it
// before they ask.
ObjectKey namedKey(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// This key carries a creation time and no id, which sends the lookups to the stash hooks instead
// of the headers map. The time is a constant, so repeated calls give the same key.
ObjectKey newKey(ObjectType type)
{
    return meta::objectKeyFor(type, {.createTime = google::protobuf::util::TimeUtil::SecondsToTimestamp(1700000000)});
}

using Items = std::vector<std::vector<std::string>>;

// "field=value" for each criterion of each item.
Items items(const ContextQuery &query)
{
    Items out;
    for (const miravolt_api::CriteriaItem &item : query.criteria().items()) {
        std::vector<std::string> texts;
        for (const miravolt_api::FieldCriterion &c : item.fields().items()) {
            // The operator is checked here and not written into the text, so a criterion with
            // another operator fails in whichever test flattened it. EXPECT is needed because
            // ASSERT cannot be used in a function that returns a value.
            EXPECT_EQ(c.compareoperator(), miravolt_api::CompareOperator_EqualTo);
            const miravolt_api::AnyValue &v = c.value();
            // A value that is neither string nor boolean is printed as an int32, so contractor 5
            // becomes "5" and true becomes "true".
            const std::string value = v.has_stringvalue()    ? v.stringvalue()
                                      : v.has_booleanvalue() ? (v.booleanvalue() ? "true" : "false")
                                                             : std::to_string(v.int32value());
            texts.push_back(c.fieldname() + "=" + value);
        }
        out.push_back(texts);
    }
    return out;
}

// Gives the content of one item, not a list of items: {"Unscheduled", "Scheduled"} becomes two
// criteria on the same field. Callers wrap the result in Items{...} to compare it with a whole
// query.
std::vector<std::string> actionTypes(const std::vector<std::string> &types)
{
    std::vector<std::string> out;
    for (const std::string &type : types)
        out.push_back("v_StdActions.ActionType=" + type);
    return out;
}

class NamedQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambdas read the fixture's members when they are called, not when they are
        // installed, so a test can add or replace headers between two queries.
        query::QueryDependencies::install({
            .readObjectHeader = [this](ObjectType type, std::int32_t id)
                -> QCoro::Task<std::optional<ObjectHeader>> {
                const auto it = headers.find({type, id});
                // An object that no test registered counts as having no header; asset 99 below
                // relies on this.
                if (it == headers.end())
                    co_return std::nullopt;
                co_return ObjectHeader(it->second); // a copy: co_return moves from an lvalue
            },
            .stashedObjectHeader = [this](ObjectKey) -> QCoro::Task<std::optional<ObjectHeader>> {
                // The key is ignored, so whichever new object is asked for gets this one header,
                // or nullopt until a test sets it. A copy is returned, which leaves the member in
                // place for the next call.
                co_return std::optional<ObjectHeader>(stashedHeader);
            },
            .stashEntryParentKey = [this](ObjectKey) -> QCoro::Task<std::optional<ObjectKey>> {
                co_return std::optional<ObjectKey>(stashParent);
            },
        });
    }
    // The installed lambdas hold this fixture's address, so they are replaced before the fixture
    // is destroyed.
    void TearDown() override { query::QueryDependencies::install({}); }

    // A second call with the same id replaces the first header. A typeId of 0 is how the tests
    // describe an asset without a type.
    void asset(int id, int typeId, bool valuation, const std::string &status)
    {
        ObjectHeader header;
        *header.mutable_objectkey() = namedKey(miravolt_api::ObjectType_Asset, id);
        *header.mutable_typekey() = namedKey(miravolt_api::ObjectType_AssetType, typeId);
        header.set_isvaluation(valuation);
        header.set_status(status);
        headers[{miravolt_api::ObjectType_Asset, id}] = header;
    }

    // The parent is an Asset whatever the child's type, and a parentId of 0 stands for no parent.
    // Only the parent key is set, because the queries reach type, status and valuation through the
    // asset's own header.
    void child(ObjectType type, int id, int parentId)
    {
        ObjectHeader header;
        *header.mutable_parentkey() = namedKey(miravolt_api::ObjectType_Asset, parentId);
        headers[{type, id}] = header;
    }

    // The type is part of the key, so Action 5 and Asset 5 would be separate entries.
    std::map<std::pair<ObjectType, int>, ObjectHeader> headers;
    std::optional<ObjectHeader> stashedHeader;
    std::optional<ObjectKey> stashParent;
    // Connected afresh by the tests whose result depends on the user's contractor or the API
    // version.
    query_testing::ConnectedSession session;
};

TEST_F(NamedQueriesTest, StandardActionsOfAnAssetFollowItsValuationAndStatus)
{
    struct Case {
        bool valuation;
        std::string status;
        bool master;
        std::vector<std::string> types;
    };
    // Valuation adds "New Works", then "Purchase" for a proposed asset, "Disposal" for an existing
    // one and both when the status is empty. Without valuation the status has no effect in these
    // rows, and a master action leaves just "Master" whatever the asset says.
    const std::vector<Case> cases{
        {true, "Proposed", false, {"Unscheduled", "Scheduled", "New Works", "Purchase"}},
        {true, "Existing", false, {"Unscheduled", "Scheduled", "New Works", "Disposal"}},
        {true, "", false, {"Unscheduled", "Scheduled", "New Works", "Purchase", "Disposal"}},
        {false, "Proposed", false, {"Unscheduled", "Scheduled"}},
        {false, "", true, {"Master"}},
        {true, "Existing", true, {"Master"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status + (c.valuation ? " valuation" : "") + (c.master ? " master" : ""));
        // Asset 3 is overwritten on each pass, so no case sees the header of the one before.
        asset(3, 12, c.valuation, c.status);
        const auto query = runTask(query::contextQueryForStandardActionGivenAsset(
            namedKey(miravolt_api::ObjectType_Asset, 3), {.isMasterAction = c.master}));
        ASSERT_TRUE(query);
        EXPECT_EQ(query->context(), "StandardActionsAvailableForAssetType");
        EXPECT_EQ(meta::objectKeyString(*query->parameterObjectKey()), "AssetType(12)");
        // The types are alternatives: one ActionType cannot equal two values at once, so joining
        // them with "and" would match nothing.
        EXPECT_FALSE(query->criteria().and_());
        EXPECT_EQ(items(*query), Items{actionTypes(c.types)});
    }
}

TEST_F(NamedQueriesTest, NoQueryWithoutTypeOrParent)
{
    // Type id 0 must yield no query at all rather than one for "AssetType(0)".
    asset(3, 0, false, "");
    const ObjectKey asset3 = namedKey(miravolt_api::ObjectType_Asset, 3);
    EXPECT_FALSE(runTask(query::contextQueryForStandardActionGivenAsset(asset3)));
    EXPECT_FALSE(runTask(query::contextQueryForStandardDefectGivenAsset(asset3)));
    EXPECT_FALSE(runTask(query::contextQueryForStandardAssetInspectionGivenAsset(asset3)));
    EXPECT_FALSE(runTask(query::contextQueryForStandardActionGivenAsset(namedKey(miravolt_api::ObjectType_Asset, 99))));

    // Here the action and the defect do have headers, but parent id 0 gives no asset to go on
    // from.
    child(miravolt_api::ObjectType_Action, 5, 0);
    child(miravolt_api::ObjectType_Defect, 6, 0);
    EXPECT_FALSE(runTask(query::contextQueryForSucceedingStandardActionGivenAction(namedKey(miravolt_api::ObjectType_Action, 5))));
    EXPECT_FALSE(runTask(query::contextQueryForStandardActionGivenDefect(namedKey(miravolt_api::ObjectType_Defect, 6))));
}

TEST_F(NamedQueriesTest, ActionsAndDefectsStartFromTheirAsset)
{
    // Each query has to follow two steps: Action 5 or Defect 6 to Asset 3, then Asset 3 to
    // AssetType 12.
    asset(3, 12, false, "");
    child(miravolt_api::ObjectType_Action, 5, 3);
    child(miravolt_api::ObjectType_Defect, 6, 3);
    const auto fromAction =
        runTask(query::contextQueryForSucceedingStandardActionGivenAction(namedKey(miravolt_api::ObjectType_Action, 5)));
    const auto fromDefect =
        runTask(query::contextQueryForStandardActionGivenDefect(namedKey(miravolt_api::ObjectType_Defect, 6)));
    ASSERT_TRUE(fromAction && fromDefect);
    EXPECT_EQ(items(*fromAction), Items{actionTypes({"Unscheduled", "Scheduled"})});
    // Equal keys show that the starting object leaves no trace in the query, only the asset it
    // leads to.
    EXPECT_EQ(fromDefect->key(), fromAction->key());

    const auto defects = runTask(query::contextQueryForStandardDefectGivenAsset(namedKey(miravolt_api::ObjectType_Asset, 3)));
    const auto inspections =
        runTask(query::contextQueryForStandardAssetInspectionGivenAsset(namedKey(miravolt_api::ObjectType_Asset, 3)));
    ASSERT_TRUE(defects && inspections);
    // The expected query is built from context and parameter alone, so the comparison covers both
    // in one step.
    EXPECT_EQ(defects->key(), ContextQuery::forContext("StandardDefectsAvailableForAssetType",
                                                       {.parameterObjectKey = namedKey(miravolt_api::ObjectType_AssetType, 12)})
                                  .key());
    EXPECT_EQ(inspections->context(), "StandardAssetInspectionsAvailableForAssetType");
    EXPECT_EQ(inspections->criteria().items_size(), 0);
}

TEST_F(NamedQueriesTest, DefectsOfAnInspectionStartFromItsAsset)
{
    asset(3, 12, false, "");
    child(miravolt_api::ObjectType_AssetInspection, 8, 3);
    const auto saved =
        runTask(query::contextQueryForStandardDefectGivenAssetInspection(namedKey(miravolt_api::ObjectType_AssetInspection, 8)));
    ASSERT_TRUE(saved);
    EXPECT_EQ(meta::objectKeyString(*saved->parameterObjectKey()), "AssetType(12)");

    const ObjectKey unsaved = newKey(miravolt_api::ObjectType_AssetInspection);
    // With stashParent still unset, an unsaved inspection has no asset and so gives no query.
    // Setting it below is the sole change between the two calls.
    EXPECT_FALSE(runTask(query::contextQueryForStandardDefectGivenAssetInspection(unsaved)));
    stashParent = namedKey(miravolt_api::ObjectType_Asset, 3);
    const auto stashed = runTask(query::contextQueryForStandardDefectGivenAssetInspection(unsaved));
    ASSERT_TRUE(stashed);
    EXPECT_EQ(stashed->key(), saved->key());
}

TEST_F(NamedQueriesTest, ANewAssetIsReadFromItsStashEntry)
{
    ObjectHeader header;
    *header.mutable_typekey() = namedKey(miravolt_api::ObjectType_AssetType, 4);
    // Only the type key is filled in, which is enough for the defect query.
    stashedHeader = header;
    const auto query = runTask(query::contextQueryForStandardDefectGivenAsset(newKey(miravolt_api::ObjectType_Asset)));
    ASSERT_TRUE(query);
    EXPECT_EQ(meta::objectKeyString(*query->parameterObjectKey()), "AssetType(4)");
}

TEST_F(NamedQueriesTest, ContractorsOfACategory)
{
    struct Case {
        const char *what;
        int userContractor;
        bool subcontractor;
        std::optional<int> contractorId;
        std::string context;
        std::optional<std::string> parameter;
        bool all;
        Items items;
    };
    // A contractor user is limited to their own id, 2, unless contractor 5 is given, which then
    // replaces it and also brings in the entries whose parent is 5. For other users the given id
    // adds no criterion. The subcontractor row changes the context, drops the category parameter
    // and keeps the parent criterion alone.
    const std::vector<Case> cases{
        {"a non-contractor user", 0, false, 5, "ContractorsAvailableForActionCategory", "ActionCategory(9)", false, {}},
        {"a contractor user", 2, false, std::nullopt, "ContractorsAvailableForActionCategory", "ActionCategory(9)",
         false, {{"tblContractor.contractID=2"}}},
        {"a contractor user for contractor 5", 2, false, 5, "ContractorsAvailableForActionCategory",
         "ActionCategory(9)", false, {{"tblContractor.contractID=5", "tblContractor.ParentID=5"}}},
        {"the subcontractors of 5", 0, true, 5, "Contractors", std::nullopt, true, {{"tblContractor.ParentID=5"}}},
    };
    std::vector<std::string> keys;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session.connectOffline({.contractorId = c.userContractor});
        const ContextQuery query = query::contextQueryForContractorsGivenActionCategory(9, c.subcontractor, c.contractorId);
        EXPECT_EQ(query.context(), c.context);
        EXPECT_EQ(query.parameterObjectKey() ? std::optional(meta::objectKeyString(*query.parameterObjectKey()))
                                             : std::nullopt,
                  c.parameter);
        // The flag is compared only where there are criteria for it to join.
        if (!c.items.empty()) {
            EXPECT_EQ(query.criteria().and_(), c.all);
        }
        EXPECT_EQ(items(query), c.items);
        keys.push_back(query.key());
    }
    // keys.back() belongs to the subcontractor case, so that row has to stay last in the table.
    EXPECT_NE(keys.back().find("valueKey: Subcontractors(5)"), std::string::npos);
    ContextQuery plain = ContextQuery::forContext("Contractors");
    plain.andAllFields({});
    EXPECT_NE(keys.back(), plain.key());
}

TEST_F(NamedQueriesTest, FixedQueries)
{
    // The two versions sit on either side of a boundary: 4.1.11 gets the request criterion alone,
    // while 4.1.12 adds the Deleted one.
    session.connectOffline({.apiVersion = "4.1.11"});
    EXPECT_EQ(items(query::contextQueryForRequestStandardAction()),
              (Items{{"v_StdActions.RequestResponse=true"}}));
    session.connectOffline({.apiVersion = "4.1.12"});
    const ContextQuery request = query::contextQueryForRequestStandardAction();
    EXPECT_EQ(request.context(), "Standard Actions");
    EXPECT_TRUE(request.criteria().and_());
    EXPECT_EQ(items(request), (Items{
                                  {"v_StdActions.RequestResponse=true", "v_StdActions.Deleted=false"}}));

    // Two items with one criterion each, unlike the request query above, which puts both criteria
    // into a single item.
    const ContextQuery related = query::contextQueryForStandardActionRelatedToTypeID(34);
    EXPECT_TRUE(related.criteria().and_());
    EXPECT_EQ(items(related), (Items{{"v_StdActions.TypeID=34"},
                                                                     {"v_StdActions.ActionType=Unscheduled"}}));

    const ContextQuery master = query::masterActionContextQuery();
    EXPECT_EQ(master.context(), "Actions");
    EXPECT_EQ(items(master), (Items{
                                 {"v_Actions.ActionType=Master", "v_Actions.Completed=false"}}));
    const ContextQuery stdMaster = query::stdMasterActionContextQuery();
    EXPECT_EQ(stdMaster.context(), "Standard Actions");
    EXPECT_TRUE(stdMaster.criteria().and_());
    EXPECT_EQ(items(stdMaster), (Items{{"v_StdActions.ActionType=Master"}}));
}

} // namespace
