// The condition of the find tool and the filter bars: its specialised value type, updates,
// emptiness and findability, and the find tool's fixed tables.
#include "api/signin/session_store.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/field_criterion_holder.h"
#include "query/field_criterion_model_state.h"

#include "fake_asset_bundle.h"
#include "query_session.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"

#include <google/protobuf/util/time_util.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using miravolt_api::AnyValue;
using miravolt_api::ObjectType;
using miravolt_api::ValueType;
using query::FieldCriterionModelState;

// contextPath is the name a criterion is sent under, while path and type are what the metadata is
// searched by; tests set them apart to see which of the two decides. nullable makes a new value
// use the wrapper member, such as nint32value, in place of the plain one.
query::ViewFieldPtr viewField(const std::string &contextPath, ObjectType type, const std::string &path,
                              ValueType valueType, bool nullable = false)
{
    auto field = std::make_shared<miravolt_api::ViewField>();
    field->set_contextpath(contextPath);
    miravolt_api::ObjectAttribute *attribute = field->mutable_objectattribute();
    attribute->set_objecttype(type);
    attribute->set_path(path);
    attribute->set_valuetype(valueType);
    attribute->set_nullable(nullable);
    return field;
}

// A small object document in the metadata format, made the application's registry.
class ChooseSpecializedTypeTest : public ::testing::Test {
protected:
    // Loading is finished before SetUp returns, which it must be, since the asset bundle is a
    // local and goes away with it.
    void SetUp() override
    {
        testing_support::FakeAssetBundle assets;
        // Each attribute stands for one rule of the type choice: a primary key, a style, a marked
        // hierarchy field, one foreign key to a hierarchy type and one to another type, an
        // attribute with a separate parameter name, and a plain number.
        assets.addObject(QStringLiteral("asset"), R"(
attributes:
  - {path: AssetID, data_type: String, primary_key: true}
  - {path: Colour, data_type: Style}
  - {path: Branch, data_type: Int32, isHierarchyField: true}
  - {path: TypeID, data_type: Int32, foreign_table: tblTypes, foreign_column: AssetTypeID}
  - {path: LastAction, data_type: Int32, foreign_table: tblAction, foreign_column: ActionID}
  - {path: Name, data_type: String, parameter: AssetName}
  - {path: Count, data_type: Int32}
)");
        // The target of TypeID's foreign key. tblTypes.AssetTypeID has to lead to this primary key
        // for TypeID to become a hierarchy.
        assets.addObject(QStringLiteral("asset_type"), R"(
attributes:
  - {path: AssetTypeID, data_type: Int32, primary_key: true}
)");
        // The target of LastAction's foreign key. It is an object without a hierarchy, so that
        // field becomes an object key instead.
        assets.addObject(QStringLiteral("action"), R"(
attributes:
  - {path: ActionID, data_type: Int32, primary_key: true}
)");
        meta::ConsoleCapture quiet;
        meta::MetadataRegistry::setApplication(testing_support::runTask(meta::MetadataRegistry::load(assets.bundle())));
    }
    // The registry is shared by the whole application. Left in place, it would go on steering the
    // type choice in tests that run later and expect the types they wrote into their fields.
    void TearDown() override { meta::MetadataRegistry::setApplication(nullptr); }
};

TEST_F(ChooseSpecializedTypeTest, FollowsTheTablesAndTheMetadata)
{
    // Context paths for which the wire type stands whatever the metadata says. The list mixes bare
    // names and names with a table, and the match is on the context path, not on the attribute's
    // path.
    const std::vector<std::string> wirePaths{
        "AssetID", "TypeID", "ActionID", "DefectID", "v_Actions.ActionType", "tblFunction.FunctionID",
        "v_UserHierarchy1.HierarchyID", "tblStdInspection.StdInspectionID", "tblAssetInspection.StdInspectionID",
        "v_Assets.AssetID", "v_fin.AssetID", "tblAssetInspection.AssetID", "v_Actions.ParentID",
        "v_Actions.StdActionID", "tblTypes.TypeID", "v_Requests.ArqID", "v_Requests.StdActionID",
        "v_Requests.AssetInspectionID"};
    for (const std::string &path : wirePaths) {
        SCOPED_TRACE(path);
        // The metadata says primary key of a hierarchy type; the path's wire type stands.
        EXPECT_EQ(query::chooseSpecializedType(
                      *viewField(path, miravolt_api::ObjectType_Asset, "AssetID", miravolt_api::ValueType_Int64)),
                  miravolt_api::ValueType_Int64);
    }

    struct Case {
        std::string path;
        ValueType wire;
        ValueType expected;
    };
    // Worked through the document above: AssetID is the asset's primary key, so Int32 becomes
    // Hierarchy; Colour turns from Style to String; AssetName is found through the parameter of
    // Name and takes its String; Count is Int32 in the metadata, which beats the String on the
    // wire. Missing has no attribute, so its wire type Date stays.
    const std::vector<Case> cases{
        {"AssetID", miravolt_api::ValueType_Int32, miravolt_api::ValueType_Hierarchy},
        {"Colour", miravolt_api::ValueType_Style, miravolt_api::ValueType_String},
        {"Branch", miravolt_api::ValueType_Int32, miravolt_api::ValueType_Hierarchy},
        {"TypeID", miravolt_api::ValueType_Int32, miravolt_api::ValueType_Hierarchy},
        {"LastAction", miravolt_api::ValueType_Int32, miravolt_api::ValueType_ObjectKey},
        {"AssetName", miravolt_api::ValueType_Int32, miravolt_api::ValueType_String},
        {"Count", miravolt_api::ValueType_String, miravolt_api::ValueType_Int32},
        {"Missing", miravolt_api::ValueType_Date, miravolt_api::ValueType_Date},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The X keeps these paths out of the list above: "v_Assets.AssetID" would keep its wire
        // type, but "v_Assets.XAssetID" goes on to the metadata.
        EXPECT_EQ(query::chooseSpecializedType(*viewField("v_Assets.X" + c.path, miravolt_api::ObjectType_Asset, c.path, c.wire)),
                  c.expected);
    }
    // No document was added for defects, so the wire type stays. The Count of the asset document
    // must not be used for another object type.
    EXPECT_EQ(query::chooseSpecializedType(*viewField("v_Defects.X", miravolt_api::ObjectType_Defect, "Count",
                                                      miravolt_api::ValueType_Boolean)),
              miravolt_api::ValueType_Boolean);
}

// These fields are created once, before main runs, and shared by the tests below. That works
// because the states take them as pointers to const, so no test changes a field for the next one.
const query::ViewFieldPtr int32Field =
    viewField("v_Assets.AssetID", miravolt_api::ObjectType_Asset, "AssetID", miravolt_api::ValueType_Int32);
// Same value type as int32Field but nullable: an existing Int32 value is carried over to it, while
// a newly made default uses the wrapper member.
const query::ViewFieldPtr nullableInt32Field =
    viewField("v_Assets.Count", miravolt_api::ObjectType_Asset, "Count", miravolt_api::ValueType_Int32, true);
const query::ViewFieldPtr stringField =
    viewField("v_Assets.Name", miravolt_api::ObjectType_Asset, "Name", miravolt_api::ValueType_String);
const query::ViewFieldPtr hierarchyField =
    viewField("v_Assets.Parent", miravolt_api::ObjectType_Asset, "Parent", miravolt_api::ValueType_Hierarchy);
// A field of unknown type. A condition on it cannot be searched for, even when it holds a value.
const query::ViewFieldPtr unknownField =
    viewField("v_Assets.Legacy", miravolt_api::ObjectType_Asset, "Legacy", miravolt_api::ValueType_Unknown);

FieldCriterionModelState emptyAsset()
{
    return FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset);
}

AnyValue int32Value(int value)
{
    AnyValue v;
    v.set_int32value(value);
    return v;
}

TEST(FieldCriterionModelState, UpdateViewFieldChoosesOperatorAndValue)
{
    // The operator set first survives the view field because EqualTo is offered for Int32. A
    // hierarchy does not offer it and an unknown type offers just NotSet, so those two fields
    // replace it with their own defaults. With no operator set, Int32 takes EqualTo.
    const FieldCriterionModelState equal =
        emptyAsset().updateCompareOperator(miravolt_api::CompareOperator_EqualTo).updateViewField(int32Field);
    EXPECT_EQ(equal.compareOperator(), miravolt_api::CompareOperator_EqualTo);
    EXPECT_EQ(equal.contextPath(), "v_Assets.AssetID");
    EXPECT_EQ(equal.updateViewField(hierarchyField).compareOperator(), miravolt_api::CompareOperator_DescendentOf);
    EXPECT_EQ(equal.updateViewField(unknownField).compareOperator(), miravolt_api::CompareOperator_NotSet);
    EXPECT_EQ(emptyAsset().updateViewField(int32Field).compareOperator(), miravolt_api::CompareOperator_EqualTo);

    const FieldCriterionModelState twelve = equal.updateValue(int32Value(12), false);
    // The same type keeps the value (the very object); another type takes its default.
    EXPECT_EQ(twelve.updateViewField(nullableInt32Field).value(), twelve.value());
    // From Int32 to String the 12 cannot be kept, so the value becomes the default of the new
    // type: a string member that is set and empty.
    const FieldCriterionModelState text = twelve.updateViewField(stringField);
    EXPECT_TRUE(text.value()->has_stringvalue());
    EXPECT_EQ(text.value()->stringvalue(), "");
    // Coming from String, the nullable field gets a fresh default, hence the wrapper member. In
    // the check on twelve the plain member stayed, because the value type did not change.
    const FieldCriterionModelState nullable =
        FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset).updateViewField(stringField).updateViewField(nullableInt32Field);
    EXPECT_TRUE(nullable.value()->has_nint32value());

    // The end value, the negation and the index stay.
    miravolt_api::FieldCriterion sent;
    sent.set_not_(true);
    sent.set_fieldname("v_Assets.Other");
    sent.set_compareoperator(miravolt_api::CompareOperator_GreaterThan);
    *sent.mutable_value() = int32Value(3);
    *sent.mutable_endvalue() = int32Value(9);
    // A criterion carries just the field's name. The restored state can report that name as its
    // context path, but it has no view field yet and so cannot be searched with.
    const FieldCriterionModelState restored =
        FieldCriterionModelState::fromCriterion(2, miravolt_api::ObjectType_Asset, sent);
    EXPECT_EQ(restored.contextPath(), "v_Assets.Other");
    EXPECT_FALSE(restored.isFindEnabled());
    // Supplying the field makes the state complete. The field's own path replaces the restored
    // name, the value 3 is kept because it is an Int32 already, and GreaterThan is kept because
    // Int32 offers it.
    const FieldCriterionModelState resolved = restored.updateViewField(int32Field);
    EXPECT_EQ(resolved.contextPath(), "v_Assets.AssetID");
    EXPECT_EQ(resolved.value()->int32value(), 3);
    EXPECT_EQ(resolved.endValue()->int32value(), 9);
    EXPECT_EQ(resolved.compareOperator(), miravolt_api::CompareOperator_GreaterThan);
    EXPECT_TRUE(resolved.isNot());
    EXPECT_EQ(resolved.fieldCriterionIndex(), 2);
    EXPECT_TRUE(resolved.isFindEnabled());
}

TEST(FieldCriterionModelState, UpdatesKeepOrDropTheRestoredPath)
{
    miravolt_api::FieldCriterion sent;
    sent.set_fieldname("v_Assets.Other");
    sent.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    *sent.mutable_value() = int32Value(3);
    const FieldCriterionModelState restored = FieldCriterionModelState::fromCriterion(0, miravolt_api::ObjectType_Asset, sent);
    // A new value drops the restored name, so without a view field no path is left. A new operator
    // keeps it, so the order in which a caller applies the two matters.
    EXPECT_FALSE(restored.updateValue(int32Value(4), false).contextPath());
    EXPECT_EQ(restored.updateCompareOperator(miravolt_api::CompareOperator_NotSet).contextPath(), "v_Assets.Other");

    const FieldCriterionModelState ended = restored.updateValue(int32Value(8), true);
    EXPECT_EQ(ended.endValue()->int32value(), 8);
    // Compares pointers: setting the end value must hand on the very same value object.
    EXPECT_EQ(ended.value(), restored.value());

    // A field belongs to one object type, so changing the type starts over: the value is marked
    // unknown, the operator is None and the restored path is gone.
    const FieldCriterionModelState other = restored.updateObjectType(miravolt_api::ObjectType_Defect);
    EXPECT_EQ(other.objectType(), miravolt_api::ObjectType_Defect);
    EXPECT_TRUE(other.value()->unknownvalue());
    EXPECT_EQ(other.compareOperator(), miravolt_api::CompareOperator_None);
    EXPECT_FALSE(other.contextPath());
}

TEST(FieldCriterionModelState, EmptinessAndFindability)
{
    // The view field comes first because setting it may choose a new operator and a new value; set
    // earlier, those of the case could be replaced. The value goes last, so it is tested exactly
    // as passed.
    const auto withValue = [](const query::ViewFieldPtr &field, AnyValue value,
                              miravolt_api::CompareOperator op = miravolt_api::CompareOperator_EqualTo) {
        return emptyAsset().updateViewField(field).updateCompareOperator(op).updateValue(std::move(value), false);
    };
    const auto date = viewField("v_Assets.Date", miravolt_api::ObjectType_Asset, "Date", miravolt_api::ValueType_Date);
    const auto code = viewField("v_Assets.Code", miravolt_api::ObjectType_Asset, "Code", miravolt_api::ValueType_Code);
    const auto decimal =
        viewField("v_Assets.Cost", miravolt_api::ObjectType_Asset, "Cost", miravolt_api::ValueType_Decimal);

    AnyValue text;
    text.set_stringvalue("");
    AnyValue codeZero;
    // Setting 0 still selects the member. Zero is a real code and must not count as empty.
    codeZero.set_codevalue(0);
    AnyValue emptyWrapper;
    // Calling the mutable accessor selects the member without setting anything in it, which gives
    // a value that is present but empty. The decimal below is made in the same way.
    emptyWrapper.mutable_nint32value();
    AnyValue emptyDecimal;
    emptyDecimal.mutable_decimalvalue();
    // A date list stands for a range, so one date is still incomplete and counts as empty; the
    // copy below adds the second date that completes it.
    AnyValue oneDate;
    *oneDate.mutable_datetimelistvalue()->add_items() = google::protobuf::util::TimeUtil::SecondsToTimestamp(1);
    AnyValue twoDates = oneDate;
    *twoDates.mutable_datetimelistvalue()->add_items() = google::protobuf::util::TimeUtil::SecondsToTimestamp(2);
    AnyValue emptyKey;
    // The key names its object type but no object, which is not enough to search for.
    emptyKey.mutable_hierarchyvalue()->set_objecttype(miravolt_api::ObjectType_Asset);
    AnyValue unknown;
    unknown.set_unknownvalue(true);
    // No member is selected at all, unlike unknown above, where a member is set that says the
    // value is unknown. Both count as empty.
    AnyValue nothing;

    // Emptiness and findability are listed apart because neither follows from the other: an empty
    // string with NotSet is findable, and a filled condition on an unknown field is not.
    struct Case {
        const char *what;
        FieldCriterionModelState state;
        bool empty;
        bool findable;
    };
    // NotSet needs no value, so the empty string becomes findable with it, but a value marked
    // unknown does not. NotEmpty does need one: with an empty wrapper it cannot be searched for,
    // with 5 it can. Int32 0 and code 0 count as values, while an unset wrapper or decimal counts
    // as empty.
    const std::vector<Case> cases{
        {"String \"\"", withValue(stringField, text), true, false},
        {"String \"\" with NotSet", withValue(stringField, text, miravolt_api::CompareOperator_NotSet), true, true},
        {"Int32 0", withValue(int32Field, int32Value(0)), false, true},
        {"Code 0", withValue(code, codeZero), false, true},
        {"an empty nInt32Value", withValue(nullableInt32Field, emptyWrapper), true, false},
        {"an empty Decimal", withValue(decimal, emptyDecimal), true, false},
        {"a date list of one", withValue(date, oneDate), true, false},
        {"a date list of two", withValue(date, twoDates), false, true},
        {"an empty hierarchy key", withValue(hierarchyField, emptyKey), true, false},
        {"NotEmpty with nothing", withValue(nullableInt32Field, emptyWrapper, miravolt_api::CompareOperator_NotEmpty),
         true, false},
        {"NotEmpty with a value", withValue(int32Field, int32Value(5), miravolt_api::CompareOperator_NotEmpty), false,
         true},
        {"unknownValue", withValue(int32Field, unknown, miravolt_api::CompareOperator_NotSet), true, false},
        {"no member", withValue(int32Field, nothing), true, false},
        {"an unknown field", withValue(unknownField, int32Value(3), miravolt_api::CompareOperator_NotSet), false, false},
        {"a new condition with a field", emptyAsset().updateViewField(int32Field), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.state.isFieldEmpty(), c.empty);
        EXPECT_EQ(c.state.isFindEnabled(), c.findable);
        // criterion() gives a result exactly when the state is findable, which is what allows
        // callers to read it without a further check once isFindEnabled() is true.
        EXPECT_EQ(c.state.criterion().has_value(), c.findable);
    }
    EXPECT_FALSE(emptyAsset().criterion());

    // The negation can enter a state through fromCriterion, so the test starts from a criterion
    // that has it. Name and value are still to be replaced; the function is called on the spot to
    // build the argument.
    FieldCriterionModelState negated = FieldCriterionModelState::fromCriterion(
        0, miravolt_api::ObjectType_Asset, [] {
            miravolt_api::FieldCriterion c;
            c.set_not_(true);
            c.set_fieldname("x");
            c.set_compareoperator(miravolt_api::CompareOperator_GreaterThan);
            return c;
        }());
    // The field goes first, for the reason given at withValue. The not mark and GreaterThan must
    // pass through all three updates and turn up in the criterion that is sent.
    negated = negated.updateViewField(int32Field).updateValue(int32Value(12), false).updateValue(int32Value(20), true);
    const miravolt_api::FieldCriterion sent = *negated.criterion();
    EXPECT_TRUE(sent.not_());
    EXPECT_EQ(sent.fieldname(), "v_Assets.AssetID");
    EXPECT_EQ(sent.compareoperator(), miravolt_api::CompareOperator_GreaterThan);
    EXPECT_EQ(sent.value().int32value(), 12);
    EXPECT_EQ(sent.endvalue().int32value(), 20);
}

TEST(FieldCriterionModelState, CriteriaThatCanBeRestored)
{
    miravolt_api::FieldCriterion good;
    good.set_fieldname("v_Assets.AssetID");
    good.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    *good.mutable_value() = int32Value(1);
    EXPECT_TRUE(FieldCriterionModelState::canCreateFromCriterion(good));
    // A criterion needs an operator, a field name and a value. Each copy of good lacks exactly one
    // of them, so a check that is skipped shows up alone.
    auto noOperator = good;
    noOperator.set_compareoperator(miravolt_api::CompareOperator_None);
    auto noName = good;
    noName.set_fieldname("");
    auto noValue = good;
    // Clear empties the message but leaves it present in the criterion, so testing for the
    // presence of the value would not be enough; a member has to be set in it.
    noValue.mutable_value()->Clear();
    for (const auto &bad : {noOperator, noName, noValue})
        EXPECT_FALSE(FieldCriterionModelState::canCreateFromCriterion(bad));

    // The whole name has to match, table and case included: "AssetID" without its table and
    // "v_assets.AssetID" in lower case leave the default criteria on.
    const std::vector<std::pair<std::string, bool>> paths{
        {"v_Actions.ActionID", true},  {"v_Actions.ReferenceID", true}, {"v_Assets.AssetID", true},
        {"v_Assets.BusinessID", true}, {"tblTypes.TypeID", true},       {"v_Defects.DefectID", true},
        {"v_Defects.ActionID", true},  {"v_Requests.ReferenceID", true}, {"v_Requests.ArqID", true},
        {"v_Requests.DocRef", true},   {"AssetID", false},              {"v_assets.AssetID", false},
    };
    for (const auto &[path, off] : paths) {
        SCOPED_TRACE(path);
        miravolt_api::FieldCriterion criterion;
        // The name is all that is set, so the answer may not depend on an operator or a value.
        criterion.set_fieldname(path);
        EXPECT_EQ(FieldCriterionModelState::turnOffTheDefaultCriteria(criterion), off);
    }
}

TEST(FieldCriterionModelState, JsonAndHolder)
{
    const FieldCriterionModelState state = emptyAsset().updateViewField(int32Field).updateValue(int32Value(12), false);
    const nlohmann::ordered_json json = state.toJson();
    // The exact text is compared, so the order of the keys counts; ordered_json keeps them as they
    // were inserted. The view field and the values are strings that hold JSON of their own, with
    // field numbers as keys: the value 12 becomes "{\"7\":12}", and the end value that was not set
    // becomes "{}". Operator 7 is EqualTo, chosen by the field.
    EXPECT_EQ(json.dump(), R"({"fieldCriterionIndex":0,"objectType":1,"compareOperator":7,)"
                           R"("viewField":"{\"1\":{\"2\":1,\"3\":4,\"4\":\"AssetID\",\"5\":false},\"2\":\"v_Assets.AssetID\"}",)"
                           R"("value":"{\"7\":12}","endValue":"{}","not":false,"contextPath":"v_Assets.AssetID"})");

    query::FieldCriterionHolder holder(emptyAsset());
    // The spy has to be connected before setState, or the signal would be missed. One call must
    // give one signal.
    QSignalSpy changed(&holder, &query::FieldCriterionHolder::changed);
    holder.setState(state);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(holder.state().isFindEnabled());
}

TEST(FieldCriterionModelState, SaveCriterionStoresTheQueryAndNeverFails)
{
    // Declared first so that a connected session with its store is in place for the saving and
    // reading below.
    query_testing::ConnectedSession session;
    query::ContextQuery query = query::ContextQuery::forContext("Assets");
    // The criterion is read from its optional directly, which is allowed because a field with a
    // value of 12 and EqualTo is findable.
    query.andAllFields({*emptyAsset().updateViewField(int32Field).updateValue(int32Value(12), false).criterion()});
    // Capturing starts before the save, so that the query's text written during it can be checked
    // at the end.
    meta::ConsoleCapture console;
    testing_support::runTask(FieldCriterionModelState::saveCriterion(query));
    const auto stored =
        testing_support::runTask(session.store().getPreference<nlohmann::ordered_json>(query::lastFindQueryKey));
    ASSERT_TRUE(stored);
    // The stored query is compared by its key, so the test does not depend on how its JSON is laid
    // out.
    EXPECT_EQ(query::ContextQuery::fromJson(*stored).key(), query.key());
    EXPECT_TRUE(console.contains("ContextQuery(Assets)"));

    // With writes failing, saving a different query must finish without an exception. The read
    // that follows has to find the first query still, so a failed save neither clears nor half
    // replaces what was stored.
    session.failWrites();
    EXPECT_NO_THROW(testing_support::runTask(FieldCriterionModelState::saveCriterion(query::ContextQuery({.filterID = 4}))));
    const auto kept =
        testing_support::runTask(session.store().getPreference<nlohmann::ordered_json>(query::lastFindQueryKey));
    EXPECT_EQ(query::ContextQuery::fromJson(*kept).key(), query.key());
}

TEST(FieldCriterionModelState, FindToolObjectTypes)
{
    // Locals are destroyed in reverse order, so the preferences outlive the settings store that is
    // built on them.
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings(preferences);
    query_testing::ConnectedSession session;
    using Types = std::vector<ObjectType>;
    const Types old{miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Request,
                    miravolt_api::ObjectType_Defect};
    // The order is part of the result: the two newer types come after the four older ones.
    Types all = old;
    all.push_back(miravolt_api::ObjectType_StandardAction);
    all.push_back(miravolt_api::ObjectType_AssetType);

    // The border lies between these two versions: 4.1.21 gets four types and 4.1.22 all six.
    session.connectOffline({.apiVersion = "4.1.21"});
    EXPECT_EQ(FieldCriterionModelState::findToolObjectTypes(), old);
    session.connectOffline({.apiVersion = "4.1.22"});
    EXPECT_EQ(FieldCriterionModelState::findToolObjectTypes(), all);
    // When an object type is asked for, the list holds that type alone.
    EXPECT_EQ(FieldCriterionModelState::findToolObjectTypes(miravolt_api::ObjectType_Defect),
              Types{miravolt_api::ObjectType_Defect});
    // Waits for the setting to be applied before asking again, as the answer depends on it. With
    // request mode on, the type asked for no longer counts: Defect goes in and Request is the
    // single type that comes back.
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableRequestMode()->update(true))).wait());
    EXPECT_EQ(FieldCriterionModelState::findToolObjectTypes(miravolt_api::ObjectType_Defect),
              Types{miravolt_api::ObjectType_Request});
}

} // namespace
