// The filter bar's apply: the criteria its conditions give, the query it hands the list, the
// conditions counted in the badge, when the conditions editor opens by itself, and the apply
// itself (filter token, remembered texts, default view field).
#include "lists/filter_search_apply.h"
#include "lists/filter_tool_bar_rules.h"
#include "lists/filtered_list_controller.h"
#include "lists/simple_condition.h"

#include "api/signin/session_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "record_set_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace lists;
using namespace miravolt_api;
using lists_testing::integer;
using lists_testing::text;

// Builds a criterion in which a missing value or end value stays unset, so that the cases below
// can tell "not given" from "given but without a kind".
FieldCriterion criterion(std::string path, CompareOperator op, std::optional<AnyValue> value = std::nullopt,
                         std::optional<AnyValue> endValue = std::nullopt)
{
    FieldCriterion c;
    c.set_fieldname(std::move(path));
    c.set_compareoperator(op);
    // The mutable accessors run just when a value was passed, because in protobuf calling one
    // marks the submessage as present even if nothing is written to it.
    if (value)
        *c.mutable_value() = *value;
    if (endValue)
        *c.mutable_endvalue() = *endValue;
    return c;
}

// Wraps a criterion in the state the conditions editor works on. The object type is fixed to
// assets, so the field names used with it are asset fields; `index` is the condition's place in
// the list and matters where several conditions are passed together.
query::FieldCriterionModelState condition(const FieldCriterion &c, int index = 0)
{
    return query::FieldCriterionModelState::fromCriterion(index, ObjectType_Asset, c);
}

TEST(FilterToolBarRulesTest, TheCriteriaOfAnApply)
{
    // This value has a kind, the unknown flag, so it differs from a default AnyValue, which has
    // none. The last case depends on that difference.
    AnyValue unknown;
    unknown.set_unknownvalue(true);
    // The two optional results are read just for rows with `gives` set. Such a row must fill both
    // of them, since they are dereferenced without a check; an expected "no value" is written as
    // AnyValue(), not as {}.
    struct Case {
        const char *what;
        FieldCriterion in;
        bool gives;
        std::optional<AnyValue> value;
        std::optional<AnyValue> endValue;
    };
    // In the range case with only an end value, 9 goes in as the end and comes out as the value,
    // with an empty end. With 1 and 9 both given, each stays in its place. NotSet passes without
    // values, while EqualTo without a value gives nothing.
    const std::vector<Case> cases = {
        {"no path", criterion("", CompareOperator_StringContains, text("pump")), false, {}, {}},
        {"operator None", criterion("AssetDescription", CompareOperator_None, text("pump")), false, {}, {}},
        {"NotSet with no values", criterion("AssetDescription", CompareOperator_NotSet), true, AnyValue(), AnyValue()},
        {"a value keeps both", criterion("AssetID", CompareOperator_RangeInclusive, integer(1), integer(9)), true, integer(1), integer(9)},
        {"an end value alone becomes the value", criterion("AssetID", CompareOperator_RangeInclusive, std::nullopt, integer(9)), true, integer(9), AnyValue()},
        {"neither kind", criterion("AssetID", CompareOperator_EqualTo), false, {}, {}},
        {"a value never entered keeps the unknown kind", criterion("AssetID", CompareOperator_EqualTo, unknown), true, unknown, AnyValue()},
    };
    for (const Case &c : cases) {
        // One condition goes in at a time, so the result has either one criterion or none and a
        // failure points to a single row.
        const std::vector<FieldCriterion> criteria = criteriaOfConditions({condition(c.in)});
        // This has to stop the test on a mismatch, because the checks below read criteria[0].
        ASSERT_EQ(criteria.size(), c.gives ? 1u : 0u) << c.what;
        if (!c.gives)
            continue;
        EXPECT_EQ(criteria[0].fieldname(), c.in.fieldname()) << c.what;
        EXPECT_EQ(criteria[0].compareoperator(), c.in.compareoperator()) << c.what;
        // Protobuf messages have no equality operator, so the serialized bytes are compared. A
        // default AnyValue serializes to an empty string, and an unset submessage reads as the
        // default one, so the two are treated as equal here.
        EXPECT_EQ(criteria[0].value().SerializeAsString(), c.value->SerializeAsString()) << c.what;
        EXPECT_EQ(criteria[0].endvalue().SerializeAsString(), c.endValue->SerializeAsString()) << c.what;
        // No case sets the negation, and the conversion must not add it.
        EXPECT_FALSE(criteria[0].not_()) << c.what;
    }
    // One pass in order; the badge counts a chosen field with no operator yet.
    const std::vector<query::FieldCriterionModelState> mixed = {
        condition(criterion("AssetDescription", CompareOperator_StringContains, text("pump"))),
        condition(criterion("BusinessID", CompareOperator_None), 1),
        condition(criterion("AssetID", CompareOperator_EqualTo, integer(3)), 2),
    };
    // The second condition has operator None and is dropped, so the three conditions give two
    // criteria and AssetID moves from position 2 to position 1.
    const std::vector<FieldCriterion> criteria = criteriaOfConditions(mixed);
    ASSERT_EQ(criteria.size(), 2u);
    EXPECT_EQ(criteria[1].fieldname(), "AssetID");
    // The badge and the query may disagree: BusinessID gives no criterion but is counted, so the
    // count is 3 where the query has 2. A state with no field chosen counts as 0.
    EXPECT_EQ(activeConditionCount(mixed), 3);
    EXPECT_EQ(activeConditionCount({query::FieldCriterionModelState::empty(0, ObjectType_Asset)}), 0);
}

TEST(FilterToolBarRulesTest, TheAppliedQueryIsACopyWithOnlyTheNewCriteria)
{
    query::ContextQuery list = query::ContextQuery::forContext("Assets");
    // The list starts with a criterion of its own, so that replacing can be told from adding:
    // adding to it would leave two items, not one.
    list.andAllFields({criterion("Old", CompareOperator_EqualTo, integer(1))});
    const query::ContextQuery applied =
        appliedQuery(list, {criterion("AssetDescription", CompareOperator_StringContains, text("pump"))});
    ASSERT_EQ(applied.criteria().items_size(), 1);
    EXPECT_TRUE(applied.criteria().and_());
    // The fields are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(applied.fields());
    ASSERT_EQ(applied.fields()->size(), 1u);
    EXPECT_EQ((*applied.fields())[0].fieldname(), "AssetDescription");
    EXPECT_EQ(list.fields()->front().fieldname(), "Old") << "the list's own query is unchanged";
    // An empty set of criteria replaces as well: the list's "Old" goes and nothing takes its
    // place, which is how clearing the conditions widens the list again.
    EXPECT_EQ(appliedQuery(list, {}).criteria().items_size(), 0);
    // Everything checked so far concerns the criteria; the context has to survive the copy, or the
    // query would no longer name its list.
    EXPECT_EQ(applied.context(), std::optional<std::string>("Assets"));
}

TEST(FilterToolBarRulesTest, TheEditorOpensByItselfWithoutCriterionContentOrSavedFilter)
{
    AnyValue date;
    date.mutable_datevalue()->set_seconds(1700000000);
    // Spaces alone must count like an empty text, whereas " pump " further down has content
    // despite its outer spaces.
    AnyValue blank = text("   ");
    AnyValue flag;
    // A flag set to false is still an answer the user gave. Testing the value instead of its kind
    // would wrongly treat it as empty.
    flag.set_booleanvalue(false);
    // Builds a query whose one criterion holds the given value, so that the outcome depends on the
    // value's kind and content alone.
    const auto with = [](const AnyValue &value) {
        query::ContextQuery q = query::ContextQuery::forContext("Assets");
        q.andAllFields({criterion("Field", CompareOperator_EqualTo, value)});
        return q;
    };
    EXPECT_TRUE(opensConditionsByItself(query::ContextQuery::forContext("Assets")));
    EXPECT_TRUE(opensConditionsByItself(with(date))) << "a date counts as no content";
    EXPECT_TRUE(opensConditionsByItself(with(blank)));
    EXPECT_FALSE(opensConditionsByItself(with(integer(4)))) << "a find by an identifier has content";
    // The nullable number is a wrapper message inside AnyValue, a different kind from the plain
    // integer above, and has to count as content too.
    AnyValue nullableId;
    nullableId.mutable_nint32value()->set_value(3);
    EXPECT_FALSE(opensConditionsByItself(with(nullableId)));
    AnyValue code;
    code.set_codevalue(3);
    EXPECT_TRUE(opensConditionsByItself(with(code))) << "a code counts as no content";
    EXPECT_FALSE(opensConditionsByItself(with(text(" pump "))));
    EXPECT_FALSE(opensConditionsByItself(with(flag)));
    // This query has no criteria at all; the saved filter's ID alone keeps the editor closed.
    EXPECT_FALSE(opensConditionsByItself(query::ContextQuery(query::ContextQuery::Parts{.filterID = 7})));
}

} // namespace

namespace {

using namespace lists;
using namespace miravolt_api;

TEST(FilterToolBarRulesTest, CountsAndTheFirstShowOfEachType)
{
    struct Case {
        const char *what;
        // The inputs are filled by position: total count, filtered count, whether the total is
        // wanted, whether the server is recent enough for it, active conditions, selected rows.
        // Reordering the struct's members would silently change the meaning of the rows below.
        ToolBarCountInputs in;
        std::vector<QString> expected;
    };
    // The filtered count appears for either of two reasons: the counts differ (120 and 7), or a
    // condition is active even though both counts are 120. The selected count is left out at 0.
    const std::vector<Case> cases = {
        {"total from 4.4.2", {120, 120, true, true, 0, 0}, {QStringLiteral("Total: 120")}},
        {"no total before 4.4.2", {120, 120, true, false, 0, 0}, {}},
        {"no total without showTotalCount", {120, 120, false, true, 0, 0}, {}},
        {"an active condition", {120, 120, true, true, 1, 0}, {QStringLiteral("Total: 120"), QStringLiteral("Filtered: 120")}},
        {"counts differ", {120, 7, false, true, 0, 2}, {QStringLiteral("Filtered: 7"), QStringLiteral("Selected: 2")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toolBarCounts(c.in), c.expected) << c.what;

    // The indexing note: rounded down, so that 100% never shows while a row is left.
    EXPECT_EQ(indexingText(0, 100'000), QStringLiteral("Indexing 0%"));
    EXPECT_EQ(indexingText(42'999, 100'000), QStringLiteral("Indexing 42%"));
    EXPECT_EQ(indexingText(99'999, 100'000), QStringLiteral("Indexing 99%"));
    EXPECT_EQ(indexingText(100'000, 100'000), QString()) << "every row read";
    EXPECT_EQ(indexingText(0, 0), QString()) << "no rows";

    // Which views have been shown is remembered outside this test, so it is cleared first;
    // otherwise an earlier show of the asset list would turn the expected Clear into Restore.
    resetInitializedViews();
    const std::string assets = filterViewKey(ObjectType_Asset);
    EXPECT_EQ(assets, "filter_ObjectType_Asset");
    // The order of these calls matters. Filter mode comes first, and the Clear that follows proves
    // that it left the view unmarked; the next call then finds it marked and restores.
    EXPECT_EQ(firstShowOf(assets, true), FirstShow::Restore) << "filter mode restores and marks nothing";
    EXPECT_EQ(firstShowOf(assets, false), FirstShow::Clear);
    EXPECT_EQ(firstShowOf(assets, false), FirstShow::Restore);
    // A view is remembered under its own key, so the shown asset list does not affect the defect
    // list.
    EXPECT_EQ(firstShowOf(filterViewKey(ObjectType_Defect), false), FirstShow::Clear);
    // Leaves no marked views behind for tests that run later in the same process.
    resetInitializedViews();
}

TEST(FilterSearchApplyTest, AnApplyFiltersRemembersAndHandsOverACopy)
{
    // The apply remembers its texts through the session store, so a session has to be in place
    // before the first call and stay until the last preference is read.
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    FilteredListController filter;
    const query::ContextQuery list = query::ContextQuery::forContext("Assets");
    int notified = 0;
    // As the context object of the connection, it ends the connection when it is destroyed. The
    // notifier outlives this test, and without the context it would keep a lambda that refers to
    // the dead `notified`.
    QObject receiver;
    QObject::connect(&defaultViewFieldNotifier(), &DefaultViewFieldNotifier::changed, &receiver, [&] { ++notified; });

    // No conditions and an empty box: a copy without criteria, "" remembered, the field unchanged.
    const query::ContextQuery empty = testing_support::runTask(performFilterSearch(&filter, QStringLiteral("  "), {}, list));
    EXPECT_EQ(empty.criteria().items_size(), 0);
    // The box held two spaces, which are trimmed to nothing before they reach the filter.
    EXPECT_EQ(filter.filterToken(), QString());
    // The preference is optional, so comparing it with an empty string also proves that something
    // was stored: a missing entry would not be equal.
    EXPECT_EQ(testing_support::runTask(api::sessionStore().getPreference<std::string>(lastSearchTextKey)), std::string());
    EXPECT_EQ(notified, 0);

    // The label comes from the view field and not from the criterion, which lets the check on the
    // notifier below show that the condition's field was handed over.
    ViewField field;
    field.set_contextpath("AssetDescription");
    field.set_label("Description");
    FieldCriterion pump;
    pump.set_fieldname("AssetDescription");
    pump.set_compareoperator(CompareOperator_StringContains);
    pump.mutable_value()->set_stringvalue("pump");
    query::FieldCriterionModelState condition = query::FieldCriterionModelState::fromCriterion(0, ObjectType_Asset, pump)
                                                    .updateViewField(std::make_shared<const ViewField>(field));
    // The field choice may reset the operator and value; set them again as the editor would.
    condition = condition.updateCompareOperator(CompareOperator_StringContains).updateValue(pump.value(), false);
    // The text " inlet " is trimmed once for both uses: the filter token and the remembered text
    // are "inlet". The condition travels separately, into the returned query.
    const query::ContextQuery applied =
        testing_support::runTask(performFilterSearch(&filter, QStringLiteral(" inlet "), {condition}, list));
    EXPECT_EQ(filter.filterToken(), QStringLiteral("inlet"));
    EXPECT_EQ(testing_support::runTask(api::sessionStore().getPreference<std::string>(lastSearchTextKey)), std::string("inlet"));
    ASSERT_TRUE(applied.fields());
    EXPECT_EQ(applied.fields()->front().fieldname(), "AssetDescription");
    EXPECT_EQ(list.criteria().items_size(), 0) << "the list's own query is unchanged";
    // The first apply had no condition and left the notifier alone; this one has a condition with
    // a view field, which becomes the default field.
    ASSERT_TRUE(defaultViewFieldNotifier().value());
    EXPECT_EQ(defaultViewFieldNotifier().value()->label(), "Description");
    const auto stored = testing_support::runTask(
        api::sessionStore().getPreference<nlohmann::ordered_json>(query::lastFindQueryKey));
    ASSERT_TRUE(stored);
    // The stored JSON is read back into a query, so this checks that it can be restored, not just
    // that something was written.
    EXPECT_EQ(query::ContextQuery::fromJson(*stored).fields()->front().fieldname(), "AssetDescription");
}

} // namespace

namespace {

using namespace lists;
using namespace miravolt_api;

TEST(SimpleConditionTest, AStoredFindQueryRestoresOneConditionPerCriterion)
{
    query::ContextQuery applied = query::ContextQuery::forContext("Assets");
    FieldCriterion first;
    first.set_fieldname("AssetDescription");
    first.set_compareoperator(CompareOperator_StringContains);
    first.mutable_value()->set_stringvalue("pump");
    // A copy of the first criterion with another field name, so the two differ in nothing but the
    // field and their order can be recognized by it.
    FieldCriterion second = first;
    second.set_fieldname("BusinessID");
    applied.andAllFields({first, second});

    // Goes through the query's own JSON, the same form that an apply stores, and turns each
    // criterion back into an editable condition.
    const std::vector<SimpleConditionPtr> restored = conditionsFromLastFindQuery(applied.toJson(), ObjectType_Asset);
    ASSERT_EQ(restored.size(), 2u);
    // The index follows the criterion's position in the query, counted from 0.
    EXPECT_EQ(restored[1]->state().fieldCriterionIndex(), 1);
    EXPECT_EQ(restored[1]->state().contextPath(), std::optional<std::string>("BusinessID"));
    EXPECT_EQ(criteriaOfConditions(statesOf(restored)).size(), 2u) << "restored conditions apply again";

    // Four inputs give no conditions and must not throw: nothing stored, a JSON string instead of
    // an object, a readable query without criteria, and an object without the expected entries.
    EXPECT_TRUE(conditionsFromLastFindQuery(std::nullopt, ObjectType_Asset).empty());
    EXPECT_TRUE(conditionsFromLastFindQuery(nlohmann::ordered_json(""), ObjectType_Asset).empty());
    EXPECT_TRUE(conditionsFromLastFindQuery(query::ContextQuery::forContext("Assets").toJson(), ObjectType_Asset).empty());
    EXPECT_TRUE(conditionsFromLastFindQuery(nlohmann::ordered_json::object(), ObjectType_Asset).empty())
        << "a map this client cannot read";

    // A disposed condition stays readable but tells no one.
    int changes = 0;
    QObject::connect(restored[0].get(), &SimpleCondition::changed, [&] { ++changes; });
    // This change comes before the dispose and is the one that is counted. The second setState
    // still replaces the state, as the last check shows, but emits nothing, so `changes` stays at
    // 1.
    restored[0]->setState(restored[0]->state().updateCompareOperator(CompareOperator_EqualTo));
    restored[0]->dispose();
    restored[0]->setState(restored[0]->state().updateCompareOperator(CompareOperator_NotSet));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(restored[0]->state().compareOperator(), CompareOperator_NotSet);
}

} // namespace
