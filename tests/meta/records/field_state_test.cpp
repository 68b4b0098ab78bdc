/*
 * Tests how a field's value, read-only and hidden answers and edits come about, with a fake
 * controller and a record state made by hand. The plain tests read values straight from asset
 * messages. The fixture tests run a FieldState against the controller: an edit is dispatched as a
 * new state, which the fixture's dispatcher records and makes current, so the next read sees it.
 * The dispatcher, version check and session provider are process-wide hooks, so the fixture sets
 * them up and puts them back around each test.
 */
#include "meta/records/field_state.h"
#include "support/fake_record_controller.h"
#include "meta/records/field_value_reader.h"
#include "meta/records/object_field_accessor.h"

#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include "support/test_record_state.h"

#include <gtest/gtest.h>

using namespace meta;
using testing_support::TestRecordState;
using miravolt_api::ObjectType_Asset;

namespace {

// Builds an attribute of the Asset type as an object document would describe it. A foreign table
// makes it a reference to another object, and primaryKey marks the object's own key.
std::shared_ptr<const ObjectAttribute> objectAttribute(std::string path, std::optional<std::string> dataType,
                                                       std::optional<std::string> foreignTable = {},
                                                       bool primaryKey = false)
{
    // Worked out before the initializer below moves foreignTable away. A column is given only
    // together with a table.
    const std::optional<std::string> foreignColumn =
        foreignTable ? std::optional<std::string>("ID") : std::optional<std::string>();
    ObjectAttributeData data{.path = std::move(path), .dataType = std::move(dataType), .primaryKey = primaryKey,
                             .foreignTable = std::move(foreignTable), .foreignColumn = foreignColumn};
    // Every foreign attribute is known.
    const AttributeLookup lookup = [](miravolt_api::ObjectType type, const std::string &path) {
        // Answers with an attribute of the path and type it was asked for, so building a reference
        // needs no loaded registry.
        return std::make_shared<const ObjectAttribute>(AttributeLookup(), ObjectAttributeData{.path = path}, type);
    };
    return std::make_shared<ObjectAttribute>(lookup, std::move(data), ObjectType_Asset);
}

// A field as a form shows it: the entry of the form document joined to an object attribute of the
// same path, which is of type String here whatever the path. The options carry the calculated
// rules, and hidden is the document's own flag.
std::shared_ptr<const FormAttribute> formAttribute(std::string path, std::string formId = "asset_details",
                                                   FormAttributeOptions options = {}, bool hidden = false)
{
    auto fieldData = std::make_shared<const AttrData>("Asset", path, std::nullopt, std::nullopt, false, hidden);
    return std::make_shared<FormAttribute>(fieldData, std::move(formId), objectAttribute(path, "String"),
                                           std::move(options));
}

ValuePtr text(std::string value) { return std::make_shared<const StringValue>(std::move(value)); }

using FakeController = testing_support::FakeRecordController;

// Holds a record that has no key yet, with the values "Existing" for Status and "n" for Name.
// Tests change the situation by replacing controller->state, which a FieldState reads again at
// each question.
class FieldStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Making the dispatched state current stands in for the program's store. Without it,
        // currentValue would still show the old value after an edit.
        previousDispatcher = setRecordStateDispatcher([this](auto state) {
            dispatched.push_back(state);
            controller->state = state;
        });
        // No version counts as older, so version checks hold nothing back in these tests.
        previousOlder = setOlderThanApiVersion([](const std::string &) { return false; });
        auto state = std::make_shared<TestRecordState>();
        state->record = Record(RecordKey(RecordType::Object, {}),
                               std::make_shared<const RecordValue>(
                                   RecordFieldMap{{"Status", text("Existing")}, {"Name", text("n")}}, ""),
                               Revision());
        controller->state = state;
    }
    void TearDown() override
    {
        // The dispatcher's lambda holds this fixture, which is gone after the test, so the earlier
        // one has to come back. The hooks below outlive a test as well.
        setRecordStateDispatcher(previousDispatcher);
        setOlderThanApiVersion(previousOlder);
        setFieldSessionProvider({});
        setApiVersionGate({});
    }

    std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
    std::vector<std::shared_ptr<const RecordState>> dispatched;
    RecordStateDispatcher previousDispatcher;
    OlderThanApiVersion previousOlder;
};

TEST(FieldTest, ValueTypesOfKeyFields)
{
    // The key flag outweighs the data type: an Int32 that is the primary key is an ObjectKey, and
    // an Int32 with a foreign table is a Hierarchy. Without either, the data type decides, and
    // Currency becomes Decimal.
    EXPECT_EQ(Field(objectAttribute("AssetID", "Int32", {}, true)).valueType(), miravolt_api::ValueType_ObjectKey);
    EXPECT_EQ(Field(objectAttribute("LocationID", "Int32", "tblLocation")).valueType(),
              miravolt_api::ValueType_Hierarchy);
    EXPECT_EQ(Field(objectAttribute("Cost", "Currency")).valueType(), miravolt_api::ValueType_Decimal);
}

TEST(FieldTest, AnObjectsOwnKeyReadsAsAKeyOfItsOwnType)
{
    miravolt_api::AssetEntity entity;
    entity.set_assetid(3);
    // The asset's own key lies on the entity, while the type key lies in the nested record and is
    // wrapped, so the two reads below take different ways through the message. The trailing
    // underscore is there because typeid is a C++ keyword.
    entity.mutable_record()->mutable_typeid_()->set_value(5);
    const auto asset = std::make_shared<const miravolt_api::AssetEntity>(entity);

    const auto own = getValueFromMessage(asset, Field(objectAttribute("AssetID", "Int32", {}, true)));
    const auto *ownKey = dynamic_cast<const KeyValue *>(own.get());
    ASSERT_NE(ownKey, nullptr) << own->toString();
    ASSERT_NE(ownKey->value(), nullptr);
    // The message holds only the number 3; the object type of the key comes from the attribute.
    EXPECT_EQ(ownKey->value()->objecttype(), ObjectType_Asset) << "a key of no type names nothing and shows nothing";
    EXPECT_EQ(ownKey->value()->int32value(), 3);

    // A key that refers to another object keeps that object's type.
    const auto type = getValueFromMessage(asset, Field(objectAttribute("TypeID", "Int32", "tblTypes")));
    const auto *typeKey = dynamic_cast<const HierarchyValue *>(type.get());
    ASSERT_NE(typeKey, nullptr) << type->toString();
    ASSERT_NE(typeKey->value(), nullptr);
    // The type follows from the foreign table "tblTypes" and not from the asset that holds the
    // reference.
    EXPECT_EQ(typeKey->value()->objecttype(), miravolt_api::ObjectType_AssetType);
    EXPECT_EQ(typeKey->value()->int32value(), 5);
}

// A reference the server leaves out reads as none, one it sends as a key (even 0) as that key:
// the stored record of an asset without a valuation parent holds no parent.
TEST(FieldTest, AnAbsentReferenceReadsAsNoneAndASentOneAsItsKey)
{
    const Field parent(objectAttribute("PotentialValuationParent", "Int32", "tblAsset"));
    struct Case {
        // Empty leaves the wrapper message out altogether, while 0 sends a wrapper that holds 0.
        // The two differ on the wire, and the reader has to keep them apart.
        std::optional<int> sent;
    };
    for (const Case c : {Case{std::nullopt}, Case{0}, Case{7}}) {
        SCOPED_TRACE(c.sent ? std::to_string(*c.sent) : std::string("absent"));
        miravolt_api::AssetEntity entity;
        entity.set_assetid(3);
        if (c.sent)
            entity.mutable_record()->mutable_potentialvaluationparent()->set_value(*c.sent);
        const auto asset = std::make_shared<const miravolt_api::AssetEntity>(entity);
        const ValuePtr value = getValueFromMessage(asset, parent);
        ASSERT_NE(value, nullptr);
        // The absent case ends here, since there is no key to look into.
        if (!c.sent) {
            EXPECT_TRUE(value->isUnset()) << "a record holds no value for it: " << value->toString();
            continue;
        }
        const auto *key = dynamic_cast<const HierarchyValue *>(value.get());
        ASSERT_NE(key, nullptr) << value->toString();
        ASSERT_NE(key->value(), nullptr);
        EXPECT_EQ(key->value()->objecttype(), ObjectType_Asset);
        EXPECT_EQ(key->value()->int32value(), *c.sent);
    }
}

TEST(FieldTest, ReadsValuesFromMessages)
{
    auto asset = std::make_shared<miravolt_api::AssetEntity>();
    asset->set_status("Existing");
    asset->mutable_record()->set_assetdescription("Pump");

    // The same absent field is read twice, as a plain number and as a reference, and is unset both
    // times.
    const auto number = getValueFromMessage(asset, Field(objectAttribute("AttributeID", "Int32")));
    EXPECT_TRUE(number->isUnset());
    const auto key = getValueFromMessage(asset, Field(objectAttribute("AttributeID", "Int32", "tblDefect")));
    EXPECT_TRUE(key->isUnset()) << "a key the message does not hold is none: " << key->toString();
    // AssetID is a plain number on the message and cannot be absent, so although it was never set
    // it reads as its default 0 and not as unset.
    EXPECT_EQ(std::get<std::int64_t>(getValueFromMessage(asset, Field(objectAttribute("AssetID", "Int32")))->loosePayload()), 0);

    EXPECT_EQ(std::get<std::string>(
                  getValueFromMessage(asset, Field(objectAttribute("AssetDescription", "String")))->loosePayload()),
              "Pump");
    // An unknown field gives an error value that carries the message and is read-only. Nothing is
    // thrown, so the other fields of a form can still be read.
    const auto missing = getValueFromMessage(asset, Field(objectAttribute("Nope", "String")));
    EXPECT_EQ(missing->valueClass(), ValueClass::error);
    EXPECT_EQ(std::get<std::string>(missing->loosePayload()), "Could not find the field 'Nope' in object of type 'AssetEntity'");
    EXPECT_EQ(missing->attributes(), (ValueAttributes{.readOnly = true, .required = false}));

    // An empty path has an error text of its own instead of the one for unknown fields, and a
    // BadAttribute passes on the text it was made with.
    const Field noPath(objectAttribute("", "String"));
    EXPECT_EQ(std::get<std::string>(getValueFromMessage(asset, noPath)->loosePayload()),
              "path not set for field " + noPath.toString());
    EXPECT_EQ(std::get<std::string>(
                  getValueFromMessage(asset, Field(std::make_shared<BadAttribute>("broken")))->loosePayload()),
              "broken");
}

// Each block switches on one reason for being read-only and takes it back before the next, so that
// every expectation depends on a single rule.
TEST_F(FieldStateTest, ReadOnlyRulesInOrder)
{
    // An object attribute without a form around it cannot be edited.
    FieldState plain(Field(objectAttribute("Name", "String")), controller);
    EXPECT_TRUE(plain.readOnly()) << "not a form attribute";

    FieldState editable(Field(formAttribute("Name")), controller);
    EXPECT_FALSE(editable.readOnly());
    editable.setForcedReadOnly(true);
    EXPECT_TRUE(editable.readOnly());
    editable.setForcedReadOnly(false);

    auto locked = TestRecordState::copyOf(controller->state);
    // The lock has no status yet. By itself it already makes a field read-only, unless the field
    // brings its own rule.
    locked->recordLock = std::make_shared<miravolt_api::Lock>();
    controller->state = locked;
    EXPECT_TRUE(editable.readOnly()) << "a lock without calculateReadOnly";
    // The field's rule answers false, and that outweighs the bare lock.
    FieldState ruled(Field(formAttribute("Name", "asset_details", {.calculateReadOnly = [](const Record *) { return false; }})),
                     controller);
    EXPECT_FALSE(ruled.readOnly());
    // Changes the state the controller already holds, as locked points to the same object. With
    // the status "Submitting" the lock wins over the field's rule.
    locked->recordLock->add_status("Submitting");
    EXPECT_TRUE(ruled.readOnly());
    // Without the lock, the running job below is the only thing left that can make the field
    // read-only.
    locked->recordLock.reset();

    controller->runningJob = true;
    EXPECT_TRUE(editable.readOnly());
    controller->runningJob = false;

    // This form id ties the field to the session's permission: editable without a session,
    // read-only under Permission_ReadOnly and editable again under Permission_Edit. The provider
    // is asked at each question, so the same FieldState follows the change.
    FieldState valuation(Field(formAttribute("Name", "valuation_summary_view")), controller);
    EXPECT_FALSE(valuation.readOnly()) << "no session";
    setFieldSessionProvider([] { return FieldSessionInfo{miravolt_api::Permission_ReadOnly}; });
    EXPECT_TRUE(valuation.readOnly());
    setFieldSessionProvider([] { return FieldSessionInfo{miravolt_api::Permission_Edit}; });
    EXPECT_FALSE(valuation.readOnly());
}

TEST_F(FieldStateTest, HiddenRules)
{
    // The last argument makes the FieldState a preview. The two previews differ in the document's
    // hidden flag alone.
    FieldState preview(Field(formAttribute("SysFlag", "f", {}, true)), controller, true);
    EXPECT_TRUE(preview.hidden());
    FieldState previewShown(Field(formAttribute("SysFlag")), controller, true);
    EXPECT_FALSE(previewShown.hidden()) << "only the document's flag counts in a preview";

    // The same field that a preview shows is hidden outside of one, although its document flag is
    // not set.
    FieldState system(Field(formAttribute("SysFlag")), controller);
    EXPECT_TRUE(system.hidden());
    // With an ObjectKey given to the Field, the same path is shown.
    FieldState attributeSet(Field(formAttribute("SysFlag"), {}, std::make_shared<miravolt_api::ObjectKey>()),
                            controller);
    EXPECT_FALSE(attributeSet.hidden());
    FieldState ruled(Field(formAttribute("Name", "f", {.calculateHidden = [](const Record *) { return true; }})),
                     controller);
    EXPECT_TRUE(ruled.hidden());
}

// The listeners of one notice (a row and its input) share the hidden answer for the state they
// are told of; a state that changes meanwhile, and an ask outside a notice, run the rule again.
TEST_F(FieldStateTest, TheHiddenRuleRunsOncePerNoticeAndStateAndAtEveryAskOutsideOne)
{
    // Counts the runs of the rule, which tells a shared answer from a repeated one even when both
    // are the same.
    int asks = 0;
    bool hide = false;
    FieldState state(Field(formAttribute("Name", "f", {.calculateHidden = [&](const Record *) {
                         ++asks;
                         return hide;
                     }})),
                     controller);
    std::vector<bool> answers;
    const int first = state.addListener([&] { answers.push_back(state.hidden()); });
    const int second = state.addListener([&] {
        answers.push_back(state.hidden());
        // A change in the middle of the notice: the state the next listener reads is another.
        hide = true;
        controller->state = TestRecordState::copyOf(controller->state);
    });
    const int third = state.addListener([&] { answers.push_back(state.hidden()); });
    controller->notifySubscribers();
    // The first listener runs the rule and gets false. The second shares that answer, then sets
    // hide and puts a new state in place. The third reads the new state, so the rule runs a second
    // time and gives true.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(asks, 2);

    EXPECT_TRUE(state.hidden());
    EXPECT_TRUE(state.hidden());
    // Two runs from the notice and one for each of the two questions above make four.
    EXPECT_EQ(asks, 4) << "outside a notice every ask runs the rule";
    hide = false;
    answers.clear();
    controller->notifySubscribers();
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
    // The answer kept during the first notice is not carried over. The first listener runs the
    // rule again and the third once more after the state was replaced, which brings the count from
    // four to six.
    EXPECT_EQ(asks, 6) << "a new notice of the same state asks again";
    state.removeListener(first);
    state.removeListener(second);
    state.removeListener(third);
}

TEST_F(FieldStateTest, EditsMarkDirtyAndDispatchSuccessors)
{
    FieldState state(Field(formAttribute("Name")), controller);
    // One edit marks the field as dirty at the controller and dispatches one new state.
    state.performUpdate(makeUpdate(text("m")));
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0]->i(), 1);
    EXPECT_EQ(controller->dirtyMarks.back(), (std::pair<std::string, bool>{"Name", true}));
    EXPECT_EQ(std::get<std::string>(state.currentValue()->loosePayload()), "m");
    // The initial value comes from the stored record and not from its changes, so it is still "n"
    // after the edit to "m".
    EXPECT_EQ(std::get<std::string>(state.initialValue()->loosePayload()), "n");

    state.undo();
    // Undo takes the change out of the record and the mark off the field. It dispatches a state of
    // its own, the second.
    EXPECT_EQ(controller->dirtyMarks.back(), (std::pair<std::string, bool>{"Name", false}));
    EXPECT_FALSE(controller->state->objectRecord().hasChange("Name"));

    state.performUpdates({{"Status", makeUpdate(text("Sold"))}});
    EXPECT_EQ(dispatched.size(), 3u);
    // The two marks are those of the edit and of the undo. The update of Status brought the third
    // dispatch but no mark.
    EXPECT_EQ(controller->dirtyMarks.size(), 2u) << "performUpdates does not mark";

    // The record holds no field "Nope". The exception comes before anything is dispatched, so the
    // count below stays at three.
    EXPECT_THROW(FieldState(Field(formAttribute("Nope")), controller).performUpdate(makeUpdate(text("x"))),
                 std::invalid_argument);
    EXPECT_EQ(dispatched.size(), 3u);

    auto command = TestRecordState::copyOf(controller->state);
    // For a state of this kind an edit stops after the mark: the marks go up to three and the
    // dispatches stay at three.
    command->stateKind = RecordState::Kind::Command;
    controller->state = command;
    state.performUpdate(makeUpdate(text("c")));
    EXPECT_EQ(dispatched.size(), 3u) << "a command form is only marked";
    EXPECT_EQ(controller->dirtyMarks.size(), 3u);
}

TEST_F(FieldStateTest, DiffValueRaisesAndListenersSubscribeOnce)
{
    auto withDiff = TestRecordState::copyOf(controller->state);
    // Puts a nested Diff where a field expects a plain new value. The record still holds "n" for
    // Name, but currentValue must not fall back to it.
    withDiff->record = Record(withDiff->record.recordKey(), withDiff->record.record(), Revision(),
                              ChangeMap{{"Name", std::make_shared<const Diff>(ChangeMap{})}});
    controller->state = withDiff;
    FieldState state(Field(formAttribute("Name")), controller);
    try {
        state.currentValue();
        // Reached only when nothing was thrown. The try block is there to compare the text of the
        // exception, which EXPECT_THROW does not do.
        FAIL();
    } catch (const std::logic_error &error) {
        EXPECT_EQ(std::string(error.what()), "Value for Diff(ChangeType.diff,{})");
    }

    int calls = 0;
    const int first = state.addListener([&] { ++calls; });
    const int second = state.addListener([&] { ++calls; });
    // The FieldState subscribes to the controller once and passes the notice on to its own
    // listeners, so one call below reaches both.
    EXPECT_EQ(controller->subscribers.size(), 1u);
    controller->subscribers.begin()->second();
    EXPECT_EQ(calls, 2);
    state.removeListener(first);
    // The subscription stays as long as one listener is left and ends with the last.
    EXPECT_EQ(controller->unsubscribed, 0);
    state.removeListener(second);
    EXPECT_EQ(controller->unsubscribed, 1);
}

TEST_F(FieldStateTest, TextFormShowsTheInitialValueOnlyForRecordsNeitherNewNorExisting)
{
    FieldState state(Field(formAttribute("Name")), controller);
    state.performUpdate(makeUpdate(text("m")));
    const std::string attribute = state.field().attribute()->toString();
    // The record has no key here, so both values are printed: the stored "n" and the changed "m".
    EXPECT_EQ(state.toString(), "FieldState(" + attribute + ", ValueType_String, StringValue(n), StringValue(m))");

    miravolt_api::ObjectKey existing;
    existing.set_objecttype(ObjectType_Asset);
    existing.set_int32value(7);
    auto saved = TestRecordState::copyOf(controller->state);
    // Only the key is replaced. The change to "m" stays in the record, so the second text differs
    // from the first in the initial value alone, which is now null.
    saved->record = saved->record.withRecordKey(RecordKey(RecordType::Object, existing));
    controller->state = saved;
    EXPECT_EQ(state.toString(), "FieldState(" + attribute + ", ValueType_String, null, StringValue(m))");
}

TEST_F(FieldStateTest, ObjectFieldAccessorReadsAndUpdatesItsMessage)
{
    auto stored = std::make_shared<miravolt_api::Lock>();
    stored->add_status("Stored");
    // Takes the place of the fixture's state, as the accessor needs a record with a message among
    // its values.
    auto withLock = std::make_shared<TestRecordState>();
    withLock->record = Record(RecordKey(RecordType::Object, {}),
                              std::make_shared<const RecordValue>(
                                  RecordFieldMap{{"Name", text("n")}, {"Lock", ObjectValue::of<miravolt_api::Lock>(stored)}},
                                  ""),
                              Revision());
    controller->state = withLock;

    using LockAccessor = ObjectFieldAccessor<miravolt_api::Lock>;
    // At this point the controller has no items, and the accessor looks its field up there, so the
    // constructor throws although the record does hold a "Lock".
    EXPECT_THROW(LockAccessor(controller, "Lock"), std::invalid_argument) << "no form description";
    // One field with a text and one with a message, so that a wrong kind of value can be told from
    // an unknown name.
    controller->items = std::vector<FormFieldData>{
        {Field(formAttribute("Name")), "Name", text("n")},
        {Field(formAttribute("Lock")), "Lock", ObjectValue::of<miravolt_api::Lock>(stored)}};
    try {
        LockAccessor(controller, "Name");
        FAIL() << "a field without a Lock";
    } catch (const std::invalid_argument &error) {
        EXPECT_EQ(std::string(error.what()), "the form has no field Name holding a Lock");
    }
    // The field exists and holds a message, but one of another type than the accessor asks for.
    EXPECT_THROW(ObjectFieldAccessor<miravolt_api::ObjectKey>(controller, "Lock"), std::invalid_argument);
    EXPECT_THROW(LockAccessor(controller, "Nope"), std::invalid_argument);

    LockAccessor accessor(controller, "Lock");
    ASSERT_NE(accessor.value(), nullptr);
    EXPECT_EQ(accessor.value()->status(0), "Stored");

    auto edited = std::make_shared<miravolt_api::Lock>();
    edited->add_status("Edited");
    accessor.update(edited);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(controller->dirtyMarks.back(), (std::pair<std::string, bool>{"Lock", true}));
    // Compares pointers: the accessor hands back the very message it was given, from the state
    // that the dispatcher has made current.
    EXPECT_EQ(accessor.value(), edited);

    // Goes through the FieldState below the accessor, which shows that both work on the same
    // field.
    accessor.fieldState().performUpdate(makeCleared());
    EXPECT_EQ(accessor.value(), nullptr) << "a cleared field holds no message";
}

} // namespace
