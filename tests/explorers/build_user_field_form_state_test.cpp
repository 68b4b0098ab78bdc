// The user-field grid's state over a fake record field and fake code-list loads: the whole copy
// written after each edit, the record's value taken again on a rebuild, edits refused without
// permission or without a set, and the choices loaded per section; the binding to a form's
// field writes an object value from API 4.4.2 and an attribute set value before.
#include "explorers/build_user_field_form_state.h"

#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/values/attribute_set_value.h"
#include "support/fake_record_controller.h"
#include "support/fixture_session.h"

#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using explorers::BuildUserFieldFormState;

// The function returns a value, so it can't use ASSERT, which needs a void function. A text that
// fails to parse is reported with the text itself, and the test then runs on with the set as it
// is.
AttributeSet parsedSet(const std::string &text)
{
    AttributeSet set;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &set)) << text;
    return set;
}

// The record field: its stored value, its current value and every write; a write notifies
// the listener, as a record controller does after a change.
struct FakeAttributeSetField {
    // Set by the constructor and left alone by writes, so a test can tell the original set from
    // the edited one.
    BuildUserFieldFormState::AttributeSetPtr stored;
    BuildUserFieldFormState::AttributeSetPtr current;
    std::vector<AttributeSet> writes;
    std::function<void()> listener;

    // Without a value both pointers stay null, which is how a record field without an attribute
    // set looks to the state.
    explicit FakeAttributeSetField(std::optional<AttributeSet> value)
    {
        // Both pointers share one const copy. A later write swaps the current pointer and leaves
        // this object unchanged, so the stored set can't be altered through the current one.
        if (value)
            stored = current = std::make_shared<const AttributeSet>(*value);
    }

    // The lambdas capture this, so the fake must outlive the binding and the state built on it.
    // The tests declare the field before the state for that reason.
    BuildUserFieldFormState::Binding binding()
    {
        return {.current = [this]() { return current; },
            .stored = [this]() { return stored; },
            .write =
                [this](BuildUserFieldFormState::AttributeSetPtr set) {
                    // The write is recorded and made current before the listener runs, because a
                    // listener that reads the field again must already find the new set. The
                    // pointer is dereferenced, so it must not be null.
                    writes.push_back(*set);
                    current = set;
                    if (listener)
                        listener();
                },
            .subscribe = [this](std::function<void()> l) -> std::function<void()> {
                // There is one listener slot: a second subscription replaces the first, and the
                // returned function empties the slot whoever holds it.
                listener = std::move(l);
                return [this]() { listener = nullptr; };
            }};
    }
};

struct FakeCodeLists {
    // One entry for each load, in the order of the calls, holding the names that were asked for
    // together.
    std::vector<std::vector<std::string>> asked;
    // No value makes a load fail, while a present but empty result makes it succeed with no lists.
    // The tests need both cases.
    std::optional<GetCodeListsResult> answer;

    BuildUserFieldFormState::CodeListLoader loader()
    {
        // The body has no co_await, and a QCoro task starts at once, so the load is finished when
        // the call returns. That lets the tests look at the choices right after they construct a
        // state, without running an event loop.
        return [this](std::vector<std::string> names) -> QCoro::Task<meta::Result<GetCodeListsResult>> {
            asked.push_back(names);
            if (!answer)
                co_return meta::validationFailed("GetCodeLists failed");
            co_return meta::Result<GetCodeListsResult>::success(*answer);
        };
    }
};

// The second string is the stem of the stored field names and the third the stem of the row
// captions: row 0 of this section is stored as "UserText1" and shown as "User Text 1". Rows count
// from 0, the names from 1.
const record::Section userText{"User Text Fields", "UserText", "User Text"};
const record::Section userList{"User List Fields", "UserList", "User List"};
const record::Section condition{"Condition Attributes", "Attribute", "Condition Attribute"};

// The set starts with a field of another section, UserNumber1, in order 0. This shows that a write
// carries the fields the grid doesn't display, and that the order is shared between the sections.
TEST(BuildUserFieldFormState, EachEditWritesTheWholeCopyAndShowsTheRecordAfterwards)
{
    FakeAttributeSetField field(parsedSet("AttributeID: 1 AttributeType: ObjectType_AssetType "
                                          "Fields { FieldName: \"UserNumber1\" Caption: \"n\" Order: 0 }"));
    FakeCodeLists lists;
    BuildUserFieldFormState state(userText, field.binding(), lists.loader(), {.canEdit = true});
    int redraws = 0;
    QObject::connect(&state, &BuildUserFieldFormState::changed, [&redraws]() { ++redraws; });

    EXPECT_EQ(state.rowCount(), 30);
    EXPECT_EQ(state.rowCaption(0), QStringLiteral("User Text 1"));
    // A text section offers no code lists, so building its state must not start a load.
    EXPECT_TRUE(lists.asked.empty());

    state.setLabel(0, QStringLiteral("Colour"));
    // Typed positions count from 1 and stored orders from 0: "1" puts UserText1 at order 0 and
    // pushes UserNumber1 from 0 to 1.
    state.orderTextChanged(0, QStringLiteral("1"));
    // This has to stop the test on failure, since back() on an empty vector is undefined. Two
    // edits give two writes.
    ASSERT_EQ(field.writes.size(), 2u);
    const AttributeSet &last = field.writes.back();
    EXPECT_EQ(last.attributeid(), 1);
    ASSERT_EQ(last.fields_size(), 2);
    EXPECT_EQ(last.fields(1).fieldname(), "UserText1");
    EXPECT_EQ(last.fields(1).caption(), "Colour");
    EXPECT_EQ(last.fields(1).order(), 0);
    EXPECT_EQ(last.fields(0).order(), 1);
    // A lower bound, because one edit may redraw more than once: once for the edit and once for
    // the record's notification.
    EXPECT_GE(redraws, 2);

    // Text that is no number is ignored; the record changing elsewhere shows at the rebuild.
    state.orderTextChanged(0, QStringLiteral("x"));
    EXPECT_EQ(field.writes.size(), 2u);
    // Replacing the pointer directly goes round the write function, so this change isn't counted
    // as a write. The listener has to be called by hand to tell the state about it.
    field.current = std::make_shared<const AttributeSet>(
        parsedSet("AttributeType: ObjectType_AssetInspection Fields { FieldName: \"UserText1\" Caption: \"Other\" }"));
    field.listener();
    EXPECT_EQ(explorers::user_fields::getFieldvalue(state.attributeSet(), "UserText1"), "Other");
    // The label follows the new set, but the attribute type stays the one of the first set,
    // although the record now says ObjectType_AssetInspection.
    EXPECT_EQ(state.attributeType(), ObjectType_AssetType);
    EXPECT_EQ(state.columns().size(), 4u);
}

// Two separate reasons for a refusal: one state has a set but no permission, the other has the
// permission but no set. For the second, canEdit must be false despite the option.
TEST(BuildUserFieldFormState, NothingChangesWithoutPermissionOrWithoutASet)
{
    FakeCodeLists lists;
    FakeAttributeSetField readOnly(parsedSet("Fields { FieldName: \"UserText1\" Caption: \"c\" Order: 0 }"));
    BuildUserFieldFormState refused(userText, readOnly.binding(), lists.loader(), {.canEdit = false});
    FakeAttributeSetField missing(std::nullopt);
    BuildUserFieldFormState empty(userText, missing.binding(), lists.loader(), {.canEdit = true});
    EXPECT_FALSE(empty.hasAttributeSet());
    EXPECT_FALSE(empty.canEdit());
    // The arguments are ones an editable state could accept, such as the number "3" for the order,
    // so a missing write comes from the refusal and not from bad input.
    for (BuildUserFieldFormState *state : {&refused, &empty}) {
        state->setLabel(0, QStringLiteral("x"));
        state->setHint(0, QStringLiteral("x"));
        state->orderUp(0);
        state->orderDown(0);
        state->orderTextChanged(0, QStringLiteral("3"));
        state->setRequired(0, true);
        state->setWeight(0, QStringLiteral("2"));
        AttributeSet_ListValue list;
        list.set_codelistid(3);
        state->chooseList(0, list);
    }
    EXPECT_TRUE(readOnly.writes.empty());
    EXPECT_TRUE(missing.writes.empty());
    // The state's own copy must be unchanged too; checking the writes alone would miss an edit
    // that was kept locally.
    EXPECT_EQ(refused.attributeSet().fields(0).caption(), "c");
}

TEST(BuildUserFieldFormState, ChoicesPerSectionAndFailedLoadsStayEmpty)
{
    FakeAttributeSetField field(parsedSet("AttributeType: ObjectType_Asset"));
    FakeCodeLists lists;
    // emplace() creates the empty result and the parser fills it in place, so the loader answers
    // with it from here on.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        "Lists { CodeListID: 5 Description: \"Roof\" } Lists { CodeListID: 4 Description: \"Percent in Condition\" }",
        &lists.answer.emplace()));
    BuildUserFieldFormState conditions(condition, field.binding(), lists.loader(), {.canEdit = true});
    BuildUserFieldFormState userLists(userList, field.binding(), lists.loader(), {.canEdit = true});
    // One load for each state, in the order of construction. The condition section asks for its
    // two names in a single call.
    ASSERT_EQ(lists.asked.size(), 2u);
    EXPECT_EQ(lists.asked[0], (std::vector<std::string>{"condition", "conditionList"}));
    EXPECT_EQ(lists.asked[1], std::vector<std::string>{"UserList"});
    // Two answered lists give three values, one more than was loaded. The failed and the empty
    // load further down give none at all, so the extra value doesn't appear there.
    ASSERT_EQ(conditions.weightedValues().size(), 3u);
    EXPECT_EQ(conditions.weightedValues()[1].codelistdescription(), "Percent in Condition");
    EXPECT_EQ(userLists.listValues().size(), 3u);
    EXPECT_TRUE(userLists.weightedValues().empty());

    // First a load that fails, then one that succeeds with nothing in it; both must leave the
    // choices empty.
    lists.answer.reset();
    BuildUserFieldFormState failed(userList, field.binding(), lists.loader(), {.canEdit = true});
    EXPECT_TRUE(failed.listValues().empty());
    lists.answer.emplace();
    BuildUserFieldFormState none(userList, field.binding(), lists.loader(), {.canEdit = true});
    EXPECT_TRUE(none.listValues().empty());
}

} // namespace

namespace {

TEST(BuildUserFieldFormState, ConditionTypeShowsOrHidesTheConditionListAtTheNextRebuild)
{
    FakeAttributeSetField field(parsedSet("AttributeType: ObjectType_Asset ConditionType: ConditionType_WeightedAverage"));
    FakeCodeLists lists;
    BuildUserFieldFormState state(condition, field.binding(), lists.loader(), {.canEdit = true});
    // The columns are read from the state at each call, so the same lambda serves before and after
    // the rebuild.
    const auto captions = [&state]() {
        QStringList shown;
        for (const auto &column : state.columns())
            shown << column.caption;
        return shown;
    };
    EXPECT_EQ(captions(), (QStringList{"Field", "Label", "Condition List", "Weight"}));
    EXPECT_EQ(state.rowCount(), 10);
    field.current = std::make_shared<const AttributeSet>(
        parsedSet("AttributeType: ObjectType_Asset ConditionType: ConditionType_ConditionDistribution"));
    // Only the condition type differs between the two sets: the weighted average shows the
    // "Condition List" column, the distribution drops it and keeps "Weight".
    field.listener();
    EXPECT_EQ(captions(), (QStringList{"Field", "Label", "Weight"}));
}

// The form's "AttributeSet" field, as the attribute set page's form holds it.
meta::Field formAttributeSetField()
{
    // The path must match the key under which the test stores the value in the fake record and
    // looks up its change.
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = "AttributeSet", .caption = "Attribute set"},
        ObjectType_AttributeSet);
    auto data = std::make_shared<const meta::AttrData>("AttributeSet", "AttributeSet");
    return meta::Field(std::make_shared<const meta::FormAttribute>(data, "attribute_set_view", std::move(attribute),
                                                                   meta::FormAttributeOptions()),
                       {}, nullptr);
}

TEST(BuildUserFieldFormBinding, TheGridWritesAnObjectValueFrom442AndAnAttributeSetValueBefore)
{
    for (const auto &[version, className] : {std::pair{"4.4.2", "ObjectValue"}, std::pair{"4.4.1", "AttributeSetValue"}}) {
        SCOPED_TRACE(version);
        testing_support::ScopedSession session(testing_support::connectedSessionModel(
            QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("api"), {.apiVersion = version}));
        // The stored value has the same class in both passes, so the class of the written value
        // can come only from the API version of the session.
        const meta::ValuePtr stored = std::make_shared<const meta::AttributeSetValue>(
            std::make_shared<AttributeSet>(parsedSet("AttributeID: 1 AttributeDescription: \"Old\"")));
        auto controller = testing_support::FakeRecordController::withFields({{"AttributeSet", stored}});
        controller->items = std::vector<meta::FormFieldData>{{formAttributeSetField(), "AttributeSet", stored}};
        testing_support::ScopedRecordStateFeed feed(controller);
        meta::FieldState state(formAttributeSetField(), controller);
        const BuildUserFieldFormState::Binding binding = BuildUserFieldFormState::bindingFor(state);
        ASSERT_TRUE(binding.current());
        EXPECT_EQ(binding.current()->attributedescription(), "Old");
        // The written set repeats the id and description, because a write replaces the whole set
        // and doesn't merge into the old one.
        binding.write(std::make_shared<const AttributeSet>(
            parsedSet("AttributeID: 1 AttributeDescription: \"Old\" Fields { FieldName: \"UserText1\" Caption: \"Shift\" Order: 0 }")));
        // Held in a local variable so that the change stays alive while the raw pointer from the
        // cast below is in use.
        const meta::ChangePtr change = controller->currentState()->objectRecord().changes()["AttributeSet"];
        const auto *update = dynamic_cast<const meta::Update *>(change.get());
        // The cast gives null both for a missing change and for one of another kind, so this
        // single check covers the two.
        ASSERT_TRUE(update);
        EXPECT_EQ(update->value()->className(), className);
        ASSERT_TRUE(binding.current());
        ASSERT_EQ(binding.current()->fields_size(), 1) << "the written copy is what the field now reads";
        EXPECT_EQ(binding.current()->fields(0).caption(), "Shift");
        EXPECT_EQ(binding.stored()->fields_size(), 0) << "the stored set is the record's original";
    }
}

} // namespace
