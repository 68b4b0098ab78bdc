// The attribute set editor, the dimension selector and the unit drop-downs without a display:
// their rules on records, the editor's working copy and writes, the dimension that "DimValBy"
// names and the unit that follows it, and the unit list's selection and writes.
#include "custom_fields_test_support.h"

#include "custom_fields/attribute_set_editor.h"
#include "custom_fields/attribute_set_editor_state.h"
#include "custom_fields/dimension_selection.h"
#include "custom_fields/unit_type_selection.h"

#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "support/screenshot.h"
#include "widgets/display/expansion_tile.h"
#include "widgets/display/loadable_text_field.h"
#include "../lists/wait_until.h"
#include "form/combo_box.h"
#include "meta/values/attribute_set_value.h"
#include "meta/values/key_value.h"
#include "meta/values/object_value.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <google/protobuf/text_format.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace attribute_set_and_unit_inputs_test {

using namespace miravolt_api;
using custom_fields::AttributeSetEditorState;
using custom_fields::DimensionSelection;
using custom_fields::UnitTypeSelection;
using custom_fields_testing::CustomFieldsTest;
using custom_fields_testing::integer;
using custom_fields_testing::objectKey;

// Builds a message from protobuf text format. A text that does not parse fails the test and prints
// itself, but as the check is an EXPECT the helper still returns, with whatever the parser had
// filled in, so later checks may fail for the same reason.
template <typename M>
M parsed(const std::string &text)
{
    M message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

// A reference to an attribute set as a record stores it: a key value around an object key of type
// AttributeSet. An id of 0 gives a value that is present but stands for no set, which differs from
// a record without the field.
meta::ValuePtr setKey(int id)
{
    return std::make_shared<const meta::KeyValue>(
        std::make_shared<const ObjectKey>(meta::objectKeyFor(ObjectType_AttributeSet, {.id = id})));
}

// A record of `type` whose stored "AttributeID" is `stored` (none: absent), with `pending` as
// its pending change of that field (none: no change).
meta::Record recordOf(ObjectType type, std::optional<int> stored, meta::ChangePtr pending = nullptr)
{
    // The two absences stay distinct: no stored id leaves the field out of the record altogether,
    // while a stored 0 adds it with key 0. The rules table needs both, since both must count as
    // referring to no set.
    std::vector<meta::RecordFieldMap::Entry> fields;
    if (stored)
        fields.emplace_back("AttributeID", setKey(*stored));
    meta::ChangeMap changes;
    if (pending)
        changes.set("AttributeID", pending);
    // The record's own key has id 1, whatever the type; the rules under test look at the type, the
    // stored field and the pending change, not at this id.
    return meta::Record(objectKey(type, 1), std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), ""),
                        meta::Revision(), std::move(changes));
}

// Checks the hiding rule and the id to fetch side by side over one table, as both depend on the
// same effective "AttributeID": the pending change if there is one, otherwise the stored value.
// For example, stored 3 with a pending empty key gives hidden and 0, although 3 is still stored.
TEST(AttributeSetEditorRules, TheFieldHidesWhileAStandardInspectionOrDefectRefersToNoSet)
{
    // Three kinds of pending change: an update to set 12, an update to a key value without a key,
    // and a clearing. The last two are different change types that must both count as no set.
    const meta::ChangePtr toTwelve = meta::makeUpdate(setKey(12));
    const meta::ChangePtr toNothing = meta::makeUpdate(std::make_shared<const meta::KeyValue>());
    const meta::ChangePtr cleared = std::make_shared<const meta::Cleared>();
    struct Case {
        ObjectType type;
        std::optional<int> stored;
        meta::ChangePtr pending;
        bool hidden;
        std::int32_t fetched;
    } cases[] = {
        {ObjectType_StandardDefect, std::nullopt, nullptr, true, 0},
        {ObjectType_StandardDefect, 0, nullptr, true, 0},
        {ObjectType_StandardDefect, std::nullopt, toTwelve, false, 12},
        {ObjectType_StandardInspection, 3, nullptr, false, 3},
        {ObjectType_StandardInspection, 3, toNothing, true, 0},
        {ObjectType_StandardInspection, 3, cleared, true, 0},
        // Other types never hide; the set object itself fetches nothing.
        {ObjectType_AssetType, std::nullopt, nullptr, false, 0},
        {ObjectType_AssetType, 4, cleared, false, 0},
        {ObjectType_AssetType, 4, nullptr, false, 4},
        {ObjectType_ActionCategory, 2, nullptr, false, 2},
        {ObjectType_AttributeSet, 5, nullptr, false, 0},
    };
    for (const Case &c : cases) {
        const meta::Record record = recordOf(c.type, c.stored, c.pending);
        // Names the table row in a failure message, since the loop runs the same two checks for
        // each row.
        SCOPED_TRACE(ObjectType_Name(c.type) + " stored " + (c.stored ? std::to_string(*c.stored) : "none") +
                     (c.pending ? " pending " + c.pending->toString() : ""));
        EXPECT_EQ(custom_fields::attributeSetEditorHidden(&record), c.hidden);
        EXPECT_EQ(custom_fields::attributeSetIdToFetch(record), c.fetched);
    }
}

// Fixture for rules that depend on the connected API version and on the user's knowledge base
// permission, both of which are taken from the session and not from the record.
class AttributeSetEditorVersions : public CustomFieldsTest {
protected:
    // Connects with the given version, then replaces the session in the store by one with the
    // given permission. The order matters: the second step starts from the session that connecting
    // has put there, so the version and the other session fields are kept.
    void connectWith(const std::string &version, const std::string &knowledgePermission)
    {
        connect(version);
        const api::SessionModel model = api::sessionStore().model();
        api::MiravoltApiSession::Fields fields = model.apiSession()->fields();
        // The summary is held through a shared pointer, so it is copied and the copy changed; the
        // model already in the store keeps its own permission until the new one is dispatched.
        auto summary = std::make_shared<SessionSummary>(*fields.summary);
        summary->set_knowledgebasepermission(knowledgePermission);
        fields.summary = std::move(summary);
        api::SessionModel::Fields next = model.fields();
        next.apiSession = api::MiravoltApiSession(std::move(fields));
        api::setSession.dispatch(api::SessionModel(std::move(next)));
        // Events are run before returning, so that queued reactions to the new session are over
        // before a test builds its fields or widgets.
        testing_support::processPendingEvents();
    }
};

// The permission counts only from 4.3.8: "ReadOnly" leaves the editor writable on 4.3.7 and locks
// it on 4.3.8, where "Edit" opens it again. The rule is asked without a record, so the answer here
// rests on the session alone.
TEST_F(AttributeSetEditorVersions, ReadOnlyFrom438WithoutTheKnowledgeBaseEditPermission)
{
    const struct {
        const char *version;
        const char *permission;
        bool readOnly;
    } cases[] = {{"4.3.7", "ReadOnly", false}, {"4.3.8", "ReadOnly", true}, {"4.3.8", "Edit", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.permission);
        connectWith(c.version, c.permission);
        EXPECT_EQ(custom_fields::attributeSetEditorReadOnly(nullptr), c.readOnly);
    }
}

// The form field "AttributeSet" as metadata describes it: an object attribute of type
// AttributeSet, shown by the "attribute_set_view" widget. The tests use it both for the field
// state and for the controller's form items, so the two agree on the path.
meta::Field attributeSetField()
{
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = "AttributeSet", .caption = "Attribute set"},
        ObjectType_AttributeSet);
    auto data = std::make_shared<const meta::AttrData>("AttributeSet", "AttributeSet");
    return meta::Field(std::make_shared<const meta::FormAttribute>(data, "attribute_set_view", std::move(attribute),
                                                                   meta::FormAttributeOptions()),
                       {}, nullptr);
}

// The value an access writes, by API version: an object value from 4.4.2, an attribute set value
// before.
TEST_F(AttributeSetEditorVersions, TheSetIsWrittenAsAnObjectValueFrom442AndAsAnAttributeSetValueBefore)
{
    for (const auto &[version, className] : {std::pair{"4.4.2", "ObjectValue"}, std::pair{"4.4.1", "AttributeSetValue"}}) {
        SCOPED_TRACE(version);
        // The session comes first, because the class of the written value depends on the version
        // that is connected.
        connectWith(version, "Edit");
        // The form holds the field with set 1, so that from 4.4.2 the form's accessor finds it.
        const meta::ValuePtr stored = std::make_shared<const meta::AttributeSetValue>(
            std::make_shared<AttributeSet>(parsed<AttributeSet>("AttributeID: 1 AttributeDescription: \"Old\"")));
        auto controller = testing_support::FakeRecordController::withFields({{"AttributeSet", stored}});
        controller->items = std::vector<meta::FormFieldData>{{attributeSetField(), "AttributeSet", stored}};
        testing_support::ScopedRecordStateFeed feed(controller);
        meta::FieldState state(attributeSetField(), controller);
        // Reads the stored set through the access before anything is written; without this check a
        // wrong lookup of the field would show up only as a confusing failure after the write.
        ASSERT_EQ(custom_fields::attributeSetFieldAccess(state, controller).read()->attributedescription(), "Old");
        const custom_fields::AttributeSetFieldAccess access = custom_fields::attributeSetFieldAccess(state, controller);
        access.write(std::make_shared<const AttributeSet>(parsed<AttributeSet>("AttributeID: 1 AttributeDescription: \"Pumps\"")));
        // The write must arrive as a pending change of the record, not as a new stored value. The
        // cast to an update also rules out a clearing, and the class name of its value is what
        // differs between the two versions.
        const meta::ChangePtr change = controller->currentState()->objectRecord().changes()["AttributeSet"];
        const auto *update = dynamic_cast<const meta::Update *>(change.get());
        ASSERT_TRUE(update);
        EXPECT_EQ(update->value()->className(), className);
        // The same access object must now return the pending set: "Pumps" instead of the stored
        // "Old", whichever class the value was written as.
        ASSERT_TRUE(access.read());
        EXPECT_EQ(access.read()->attributedescription(), "Pumps");
    }
}

// Builds the whole editor twice on 4.3.8, the first version at which the permission matters, and
// compares the state of its inputs. Each round has its own controller, field state and window, so
// nothing carries over from the read-only round to the editable one.
TEST_F(AttributeSetEditorVersions, WithoutTheEditPermissionTheEditorIsReadOnlyWithGreyTitles)
{
    for (const auto &[permission, editable] : {std::pair{"ReadOnly", false}, std::pair{"Edit", true}}) {
        SCOPED_TRACE(permission);
        connectWith("4.3.8", permission);
        const meta::ValuePtr stored = std::make_shared<const meta::AttributeSetValue>(std::make_shared<AttributeSet>(
            parsed<AttributeSet>("AttributeID: 1 AttributeDescription: \"Pumps\" AttributeType: ObjectType_Asset")));
        // The record is the attribute set itself, a type for which no set is fetched and the field
        // never hides, so the editor can be built directly over the stored value.
        auto controller = testing_support::FakeRecordController::withFields(
            {{"AttributeSet", stored}}, meta::objectKeyFor(ObjectType_AttributeSet, {.id = 1}));
        controller->items = std::vector<meta::FormFieldData>{{attributeSetField(), "AttributeSet", stored}};
        testing_support::ScopedRecordStateFeed feed(controller);
        meta::FieldState state(attributeSetField(), controller);
        QWidget window;
        window.resize(800, 900);
        auto *layout = new QVBoxLayout(&window);
        auto *editor = new custom_fields::AttributeSetFields(state, controller, &window);
        layout->addWidget(editor);
        window.show();
        testing_support::processPendingEvents();
        ASSERT_TRUE(editor->description());
        EXPECT_EQ(editor->description()->isReadOnly(), !editable);
        EXPECT_EQ(editor->description()->isEnabled(), editable);
        // The sections are found by object name, which includes the section title; renaming a
        // section therefore breaks this lookup as well as the visible text.
        auto *condition = editor->findChild<widgets::ExpansionTile *>(QStringLiteral("expansion_tile_Condition Attributes"));
        auto *other = editor->findChild<widgets::ExpansionTile *>(QStringLiteral("expansion_tile_Other Fields"));
        ASSERT_TRUE(condition && other);
        EXPECT_EQ(condition->header()->styleSheet().contains(QStringLiteral("color:")), !editable) << "grey titles";
        // Both sections are expanded and the events run before their inputs are asked for. The
        // condition type, the element list and the notes are checked only after this step, unlike
        // the description, which is there from the start.
        condition->setExpanded(true);
        other->setExpanded(true);
        testing_support::processPendingEvents();
        ASSERT_TRUE(editor->conditionType() && editor->elementList() && editor->notes());
        EXPECT_EQ(editor->conditionType()->isEnabled(), editable);
        EXPECT_EQ(editor->elementList()->isEnabled(), editable);
        // The notes are checked for being read-only and not for being disabled, unlike the
        // description, which must be both.
        EXPECT_EQ(editor->notes()->isReadOnly(), !editable);
        EXPECT_GE(editor->notes()->minimumHeight(), 150);
        EXPECT_TRUE(condition->content()->findChild<QWidget *>(QStringLiteral("notAvailableYet")))
            << "without the grid's hook a section says the grid is not available yet";
        if (!editable)
            testing_support::saveScreenshot(&window, QStringLiteral("attribute_set_editor_read_only"));
    }
}

// A standard defect referring to a set, before and after the fetch: "..." with its spinner,
// then the editor over the fetched set written into the field; a failed fetch shows the
// field's own value and writes nothing.
TEST_F(AttributeSetEditorVersions, AReferencedSetIsFetchedIntoTheFieldBeforeTheEditorShows)
{
    // Runs the same set-up with a successful and a failing answer. The field holds set 3 while
    // "AttributeID" names 12 or 13, so the id of the set shown at the end tells which source the
    // editor used.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed fetch" : "fetched");
        // A set of its own each time: the fetched one stays cached.
        const int id = fails ? 13 : 12;
        connectWith("4.4.3", "Edit");
        const meta::ValuePtr stored = std::make_shared<const meta::AttributeSetValue>(
            std::make_shared<AttributeSet>(parsed<AttributeSet>("AttributeID: 3 AttributeDescription: \"Old\"")));
        auto controller = testing_support::FakeRecordController::withFields(
            {{"AttributeSet", stored}, {"AttributeID", setKey(id)}}, meta::objectKeyFor(ObjectType_StandardDefect, {.id = 1}));
        controller->items = std::vector<meta::FormFieldData>{{attributeSetField(), "AttributeSet", stored}};
        testing_support::ScopedRecordStateFeed feed(controller);
        meta::FieldState state(attributeSetField(), controller);
        // The answer is queued before the input exists, because the input starts its fetch by
        // itself; a reply given later could come after the request.
        if (fails)
            fail(api::StatusCode::Unavailable, QStringLiteral("down"));
        else
            reply(parsed<AttributeSetEntity>("AttributeSet { AttributeID: 12 AttributeDescription: \"Leaks\" "
                                             "AttributeType: ObjectType_Defect }"));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *input = new custom_fields::LoadAttributeSetsViewsInput(state, controller, &window);
        layout->addWidget(input);
        window.show();
        // No events are run between showing the window and these checks, so the input is still in
        // its loading state. Waiting first would let the fetch finish and replace the spinner by
        // the editor.
        auto *loading = input->findChild<widgets::LoadableTextField *>();
        ASSERT_TRUE(loading) << "the fetch shows first";
        EXPECT_EQ(loading->state().text, "...");
        EXPECT_TRUE(loading->state().loading);
        // The content's object name carries the id being fetched, for example "attr1_12", so it
        // can be told apart from the content for another set.
        EXPECT_EQ(input->content()->objectName(), QStringLiteral("attr1_%1").arg(id));
        // The editor must appear in both rounds, as a failed fetch ends the loading state too.
        // Waiting on the editor rather than on the call means that the result has already been
        // handled when the checks below run.
        ASSERT_TRUE(lists_testing::waitUntil([&] { return input->editor() != nullptr; }));
        ASSERT_EQ(paths().back(), "/miravolt_api.KnowledgeBaseService/GetAttributeSetById");
        // The last recorded call is the fetch; earlier ones may stem from connecting. Its
        // attribute type is that of the set object, ObjectType_AttributeSet, and not the
        // ObjectType_Defect which the returned set carries.
        const auto query = request<GetAttributeSetQuery>(calls().calls().size() - 1);
        EXPECT_EQ(query.attributesetkey().int32value(), id);
        EXPECT_EQ(query.attributetype(), ObjectType_AttributeSet);
        const auto held = custom_fields::attributeSetFieldAccess(state, controller).read();
        ASSERT_TRUE(held);
        // After success the field holds the fetched set 12 as a pending change. After a failure it
        // still holds set 3 and the record has no change for the field, so merely opening the form
        // with a failed fetch does not make it dirty.
        EXPECT_EQ(held->attributeid(), fails ? 3 : 12);
        EXPECT_EQ(controller->currentState()->objectRecord().changes().contains("AttributeSet"), !fails);
        EXPECT_EQ(input->editor()->state().attributeSet().attributeid(), fails ? 3 : 12);
    }
}

// A working copy over a set held in the test, counting writes, saves and questions.
struct EditorHarness {
    // An empty text leaves the held pointer null, which stands for a field without a set. The
    // state's callbacks capture this harness by pointer, so a harness must stay where it was
    // constructed.
    explicit EditorHarness(ObjectType recordType, const std::string &set, bool canEdit = true)
    {
        if (!set.empty())
            held = std::make_shared<const AttributeSet>(parsed<AttributeSet>(set));
        state = std::make_unique<AttributeSetEditorState>(
            recordType,
            AttributeSetEditorState::Access{
                .read = [this] { return held; },
                .write = [this](AttributeSetEditorState::SetPtr next) {
                    // Replacing the held pointer closes the loop: the next read returns what was
                    // just written, as a real field would. Tests can therefore check the stored
                    // set after a series of edits and not just the last call.
                    held = next;
                    ++writes;
                },
                .hidden = [this] { return hidden; },
                .save = [this] { ++saves; },
                .confirm = [this](QString question) -> QCoro::Task<bool> {
                    // Records the question and answers at once with the prepared reply. The
                    // default is "No", so a test must set the answer to true before it expects a
                    // write.
                    questions << question;
                    co_return answer;
                },
                .loadElementLists = [this]() -> QCoro::Task<std::optional<GetCodeListsResult>> { co_return lists; },
            },
            canEdit);
        // Runs the events so that the element lists, loaded through a coroutine, are there when
        // the constructor returns and the tests can index the choices straight away.
        testing_support::processPendingEvents();
    }

    // The members above the state are what its callbacks read and change. The state is declared
    // last so that it is destroyed first, while they still exist, and their initial values are set
    // before the constructor body creates it.
    AttributeSetEditorState::SetPtr held;
    std::optional<GetCodeListsResult> lists = parsed<GetCodeListsResult>(
        "Lists { CodeListID: 61 Description: \"Pipe elements\" } Lists { CodeListID: 62 Description: \"Building elements\" }");
    bool hidden = false;
    bool answer = false;
    int writes = 0;
    int saves = 0;
    QStringList questions;
    std::unique_ptr<AttributeSetEditorState> state;
};

// An asset set that names no condition type and no element list, so tests on those start from the
// defaults. The notes are a wrapper message, hence the nested value.
constexpr const char *assetSet = "AttributeID: 4 AttributeDescription: \"Pipes\" AttributeType: ObjectType_Asset "
                                 "AttributeNotes { value: \"old\" }";

// Compares an asset type, an action category and a field without a set, as the sections and inputs
// offered differ between them.
TEST(AttributeSetEditorState, SectionsDescriptionAndChoicesFollowTheSetAndTheRecord)
{
    EditorHarness asset(ObjectType_AssetType, assetSet);
    // The count is asserted before the first section is read, since taking the front of an empty
    // list would be undefined.
    ASSERT_EQ(asset.state->sections().size(), 9u);
    EXPECT_EQ(asset.state->sections().front().title, "Condition Attributes");
    EXPECT_TRUE(asset.state->showsDescription());
    EXPECT_TRUE(asset.state->showsConditionType());
    std::vector<std::string> choices;
    for (const auto &choice : asset.state->elementListChoices())
        choices.push_back(std::to_string(choice.codelistid()) + " " + choice.codelistdescription());
    // The lists arrive as 61 "Pipe elements" and 62 "Building elements" but are offered by
    // description, so 62 comes before 61. The entry for no list, with id -1, is put in front of
    // them.
    EXPECT_EQ(choices, (std::vector<std::string>{"-1 <Empty>", "62 Building elements", "61 Pipe elements"}));

    EditorHarness action(ObjectType_ActionCategory, "AttributeID: 2 AttributeType: ObjectType_Action");
    EXPECT_EQ(action.state->sections().size(), 6u);
    EXPECT_EQ(action.state->sections().front().title, "User Text Fields");
    EXPECT_FALSE(action.state->showsDescription());
    EXPECT_FALSE(action.state->showsConditionType());
    EXPECT_FALSE(action.state->showsElementList());
    EXPECT_TRUE(action.state->elementListChoices().empty()) << "only asset sets load the element lists";

    EditorHarness none(ObjectType_AttributeSet, "");
    EXPECT_FALSE(none.state->hasSet());
    EXPECT_FALSE(none.state->canEdit()) << "a field without a set shows an empty, read-only editor";
    // The harness allows editing by default, so the refusal comes from the missing set: the text
    // is dropped instead of creating a new set around it.
    none.state->descriptionChanged(QStringLiteral("x"));
    EXPECT_EQ(none.writes, 0);
}

// Follows the write count through a series of edits: 0 after the unchanged description, 1 after
// the new one, 2 after the notes, and still 2 after both edits while hidden.
TEST(AttributeSetEditorState, TextsWriteTheWholeSetOnlyWhenTheyChangeItAndTheFieldShows)
{
    EditorHarness editor(ObjectType_AttributeSet, assetSet);
    editor.state->descriptionChanged(QStringLiteral("Pipes"));
    EXPECT_EQ(editor.writes, 0) << "the stored description writes nothing";
    editor.state->descriptionChanged(QStringLiteral("Water pipes"));
    ASSERT_EQ(editor.writes, 1);
    EXPECT_EQ(editor.held->attributedescription(), "Water pipes");
    EXPECT_EQ(editor.held->attributeid(), 4) << "the whole set is written";
    editor.state->notesChanged(QStringLiteral("new notes"));
    EXPECT_EQ(editor.held->attributenotes().value(), "new notes");
    // The notes edit must build on the set as last written. If the working copy started again from
    // the original set, the description would fall back to "Pipes" here.
    EXPECT_EQ(editor.held->attributedescription(), "Water pipes");
    // The state was created while the field was visible, so this also shows that the hidden
    // callback is asked at the time of an edit and not just once at the start.
    editor.hidden = true;
    editor.state->notesChanged(QStringLiteral("while hidden"));
    editor.state->descriptionChanged(QStringLiteral("while hidden"));
    EXPECT_EQ(editor.writes, 2) << "nothing is written while the field is hidden";

    EditorHarness readOnly(ObjectType_AttributeSet, assetSet, false);
    readOnly.state->descriptionChanged(QStringLiteral("Water pipes"));
    EXPECT_EQ(readOnly.writes, 0);
}

TEST(AttributeSetEditorState, PickingEmptyStoresMinusOneAndShowsNoSelection)
{
    EditorHarness editor(ObjectType_AttributeSet, assetSet);
    // By the order of the choices, index 2 is list 61 "Pipe elements" and index 0 the empty entry.
    // A real list is chosen first so that the empty pick has a selection to remove.
    editor.state->chooseElementList(editor.state->elementListChoices()[2]);
    ASSERT_TRUE(editor.state->selectedElementList());
    EXPECT_EQ(editor.state->selectedElementList()->codelistid(), 61);
    editor.state->chooseElementList(editor.state->elementListChoices()[0]);
    // The stored form and the shown form differ: the set keeps id -1 with the text "<Empty>",
    // while the selection is reported as none. Code that reads the stored set must treat -1 as no
    // list.
    EXPECT_EQ(editor.held->elementlist().codelistid(), -1);
    EXPECT_EQ(editor.held->elementlist().codelistdescription(), "<Empty>");
    EXPECT_FALSE(editor.state->selectedElementList());
}

// The held set is an asset set, for which lists are loaded, so the empty result comes from the
// failed load and not from the set's type. Even the "<Empty>" entry is missing. Just the two
// callbacks this path needs are given.
TEST(AttributeSetEditorState, AFailedElementListLoadLeavesNoChoices)
{
    auto held = std::make_shared<const AttributeSet>(parsed<AttributeSet>(assetSet));
    AttributeSetEditorState state(ObjectType_AttributeSet,
                                  {.read = [held] { return held; },
                                   .loadElementLists = []() -> QCoro::Task<std::optional<GetCodeListsResult>> { co_return std::nullopt; }},
                                  true);
    testing_support::processPendingEvents();
    EXPECT_TRUE(state.elementListChoices().empty());
}

// Walks through three cases in one editor: choosing the type already shown, refusing the question
// and accepting it. The writes and saves are counted over the whole test, so a late effect of the
// refused choice would still be noticed.
TEST(AttributeSetEditorState, AnotherConditionTypeAsksAndOnlyYesWritesItAndSavesOnceAtTheNextRebuild)
{
    EditorHarness editor(ObjectType_AttributeSet, assetSet);
    // The set names no condition type, and the weighted average is the one that counts as shown
    // for it. Choosing it is therefore no change.
    testing_support::runTask(editor.state->chooseConditionType(ConditionType_WeightedAverage));
    EXPECT_TRUE(editor.questions.isEmpty()) << "the shown type asks nothing";

    testing_support::runTask(editor.state->chooseConditionType(ConditionType_ConditionDistribution));
    ASSERT_EQ(editor.questions.size(), 1);
    EXPECT_EQ(editor.questions[0], QString::fromUtf8(custom_fields::conditionTypeQuestion));
    EXPECT_TRUE(editor.questions[0].contains(QStringLiteral("Assets that use this Attribute Set. \n\nAre you sure")));
    // A rebuild after "No" would trigger a save left over from the refused choice, so the counts
    // are checked after it and not before.
    editor.state->rebuild();
    EXPECT_EQ(editor.writes, 0) << "\"No\" changes nothing";
    EXPECT_EQ(editor.saves, 0);

    editor.answer = true;
    testing_support::runTask(editor.state->chooseConditionType(ConditionType_ConditionDistribution));
    ASSERT_EQ(editor.writes, 1);
    EXPECT_EQ(editor.held->conditiontype(), ConditionType_ConditionDistribution);
    EXPECT_EQ(editor.saves, 0) << "the save waits for the rebuild";
    // The write requests one save, which the first rebuild carries out and uses up; the second
    // finds nothing to do. Without that, each later rebuild would save the record again.
    editor.state->rebuild();
    editor.state->rebuild();
    EXPECT_EQ(editor.saves, 1) << "saved once";
}

// Covers the decision on its own, with the held set first and the fetched set second. The two sets
// with id 12 are separate objects, so the comparison goes by id and not by pointer.
TEST(AttributeSetEditorRules, AFetchedSetIsWrittenOnlyOverAnotherSet)
{
    const auto set = [](int id) { return std::make_shared<const AttributeSet>(parsed<AttributeSet>("AttributeID: " + std::to_string(id))); };
    EXPECT_TRUE(custom_fields::writesFetchedSet(nullptr, set(12)));
    EXPECT_TRUE(custom_fields::writesFetchedSet(set(4), set(12)));
    EXPECT_FALSE(custom_fields::writesFetchedSet(set(12), set(12))) << "the user's unsaved edits of the set stay";
    EXPECT_FALSE(custom_fields::writesFetchedSet(set(12), nullptr)) << "a failed fetch writes nothing";
}

// A selector over values held in the test; the fake clock runs the delayed unit write.
struct DimensionHarness {
    DimensionHarness()
    {
        // Set 4 has two dimensions with units 4 and 9 and one text field, which must not be
        // offered as a dimension. Set 5 lists "Dimension10" before "Dimension1" and gives the
        // latter no unit, for the checks on name matching and on a missing unit.
        sets[4] = parsed<AttributeSet>(
            "AttributeID: 4 Fields { FieldName: \"Dimension1\" Caption: \"Length\" DimensionValue { CodeID: 4 } } "
            "Fields { FieldName: \"Dimension2\" Caption: \"Mass\" DimensionValue { CodeID: 9 } } "
            "Fields { FieldName: \"UserText1\" Caption: \"Material\" }");
        sets[5] = parsed<AttributeSet>(
            "AttributeID: 5 Fields { FieldName: \"Dimension10\" Caption: \"Depth\" DimensionValue { CodeID: 11 } } "
            "Fields { FieldName: \"Dimension1\" Caption: \"Width\" } ");
        selection = std::make_unique<DimensionSelection>(DimensionSelection::Access{
            .value = [this] { return value; },
            .pendingKey = [this] { return pending; },
            .storedKey = [this] { return stored; },
            .unit = [this] { return unit; },
            .writeValue = [this](std::int32_t number) { value = number; },
            .writeUnit = [this](std::int32_t code) {
                // The unit is stored as well as recorded. The next look at the record then sees
                // it, which is how a test can tell that an already matching unit is not written
                // twice.
                unit = code;
                unitWrites.push_back(code);
            },
            .load = [this](ObjectKey key) -> QCoro::Task<std::optional<AttributeSet>> {
                // The id is noted before the lookup, so a load that finds nothing is counted too.
                // An unknown id answers with no set, as a failed load would.
                loads.push_back(key.int32value());
                const auto found = sets.find(key.int32value());
                co_return found == sets.end() ? std::nullopt : std::optional<AttributeSet>(found->second);
            },
        });
    }

    static ObjectKey key(int id) { return meta::objectKeyFor(ObjectType_AttributeSet, {.id = id}); }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (const auto &field : selection->dimensions())
            out.push_back(field.caption());
        return out;
    }
    std::string selected() const { return selection->selected() ? selection->selected()->caption() : "none"; }

    // The clock stands before the object that installs it, and the selection comes last.
    // Destruction runs the other way round, so the selection goes while its values and the fake
    // clock are still there.
    testing_support::FakeClock clock;
    meta::ScopedClock scopedClock{clock};
    std::map<int, AttributeSet> sets;
    std::optional<std::int64_t> value;
    std::optional<DimensionSelection::PendingKey> pending;
    std::optional<ObjectKey> stored;
    std::optional<std::int64_t> unit;
    std::vector<std::int32_t> unitWrites;
    std::vector<int> loads;
    std::unique_ptr<DimensionSelection> selection;
};

TEST(DimensionSelection, TheNamedDimensionIsSelectedAndItsUnitWrittenOnce100msLater)
{
    DimensionHarness h;
    h.stored = DimensionHarness::key(4);
    // The value 2 names "Dimension2", whose caption in set 4 is "Mass".
    h.value = 2;
    testing_support::runTask(h.selection->start());
    EXPECT_EQ(h.captions(), (std::vector<std::string>{"Length", "Mass"}));
    EXPECT_EQ(h.selected(), "Mass");

    h.selection->pick(h.selection->dimensions()[0]);
    EXPECT_EQ(h.value, 1);
    // Picking writes the number 1; telling the selection that the record changed is what starts
    // the delayed unit write. The test makes that call itself, as no form is there to do it.
    // "Length" has unit code 4, the value expected after the delay.
    testing_support::runTask(h.selection->recordChanged());
    EXPECT_TRUE(h.unitWrites.empty()) << "the unit waits 100 ms";
    h.clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(h.unitWrites, (std::vector<std::int32_t>{4}));
    // The unit now holds 4, the code of the selected dimension, so this change must not start
    // another write. The clock moves well past the delay to let a wrong second one appear.
    testing_support::runTask(h.selection->recordChanged());
    h.clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(h.unitWrites.size(), 1u) << "written once";
}

TEST(DimensionSelection, EdgesOfTheValueTheSetAndTheUnit)
{
    {
        // "DimValBy" empty: no selection, no unit.
        DimensionHarness h;
        h.stored = DimensionHarness::key(4);
        testing_support::runTask(h.selection->start());
        testing_support::runTask(h.selection->recordChanged());
        // The clock moves 200 ms, twice the delay, before the check that nothing was written.
        // Checking at once would pass even with a write still waiting.
        h.clock.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(h.selected(), "none");
        EXPECT_TRUE(h.unitWrites.empty());
    }
    {
        // A whole name: 1 is "Dimension1" even after "Dimension10"; one without a unit writes none.
        DimensionHarness h;
        h.stored = DimensionHarness::key(5);
        // A match by the beginning of the name would pick "Depth", since "Dimension10" comes first
        // in the set and starts with "Dimension1".
        h.value = 1;
        testing_support::runTask(h.selection->start());
        EXPECT_EQ(h.selected(), "Width");
        testing_support::runTask(h.selection->recordChanged());
        h.clock.advance(std::chrono::milliseconds(200));
        EXPECT_TRUE(h.unitWrites.empty());
    }
    {
        // No "AttributeID": no call and no dimensions.
        DimensionHarness h;
        testing_support::runTask(h.selection->start());
        EXPECT_TRUE(h.loads.empty());
        EXPECT_TRUE(h.selection->dimensions().empty());
    }
    {
        // The unit already holding the dimension's code is not written again.
        DimensionHarness h;
        h.stored = DimensionHarness::key(4);
        h.value = 1;
        // The unit already equals the code of "Length", the dimension that value 1 selects, so the
        // comparison with the current unit is what prevents the write.
        h.unit = 4;
        testing_support::runTask(h.selection->start());
        testing_support::runTask(h.selection->recordChanged());
        h.clock.advance(std::chrono::milliseconds(200));
        EXPECT_TRUE(h.unitWrites.empty());
    }
}

TEST(DimensionSelection, APendingSetShowsItsDimensionsAndUndoingItTheStoredOnes)
{
    DimensionHarness h;
    h.stored = DimensionHarness::key(4);
    testing_support::runTask(h.selection->start());
    // A pending key takes precedence over the stored one, which stays at set 4 throughout. An
    // empty outer optional means that there is no pending change, the state the test returns to
    // below.
    h.pending = DimensionSelection::PendingKey{DimensionHarness::key(5)};
    testing_support::runTask(h.selection->recordChanged());
    EXPECT_EQ(h.captions(), (std::vector<std::string>{"Depth", "Width"}));
    testing_support::runTask(h.selection->recordChanged());
    // The loads are compared before the pending key is taken back, so the check covers just the
    // repeated change and says nothing on whether going back to set 4 loads it again.
    EXPECT_EQ(h.loads, (std::vector<int>{4, 5})) << "the same pending set is not fetched again";
    h.pending.reset();
    testing_support::runTask(h.selection->recordChanged());
    EXPECT_EQ(h.captions(), (std::vector<std::string>{"Length", "Mass"}));
}

// The number stored for a dimension is the part of its field name after "Dimension", so
// "Dimension12" gives 12. A name with nothing or with a letter there gives no number rather than
// 0.
TEST(DimensionSelection, TheStoredNumberIsTheNameWithoutDimension)
{
    const auto number = [](const std::string &name) {
        AttributeSetField field;
        field.set_fieldname(name);
        return custom_fields::dimensionNumber(field);
    };
    EXPECT_EQ(number("Dimension12"), 12);
    EXPECT_EQ(number("Dimension"), std::nullopt);
    EXPECT_EQ(number("DimensionX"), std::nullopt);
}

TEST(UnitSelectorRules, ReadOnlyHiddenAndCompanionRules)
{
    // The helper returns a record by value while the rules take a pointer. The casts below bind
    // the temporary to a const reference so that its address can be taken; it lives until the end
    // of the full expression, which includes the rule's call but no more.
    const auto record = [](ObjectType type, meta::RecordFieldMap fields) {
        return meta::Record(objectKey(type, 1), std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision());
    };
    // A unit is locked once "DimValBy" names a dimension, as it then follows that dimension. A
    // stored 0 and a missing field both mean that none is named and leave the unit editable.
    EXPECT_TRUE(custom_fields::assetTypeUnitReadOnly(&static_cast<const meta::Record &>(record(ObjectType_AssetType, {{"DimValBy", integer(2)}}))));
    EXPECT_FALSE(custom_fields::assetTypeUnitReadOnly(&static_cast<const meta::Record &>(record(ObjectType_AssetType, {{"DimValBy", integer(0)}}))));
    EXPECT_FALSE(custom_fields::assetTypeUnitReadOnly(&static_cast<const meta::Record &>(record(ObjectType_AssetType, {}))));
    // The standard rate of a ResourceC record is hidden while "CParent" is missing or 0 and shown
    // for a parent such as 17. A ResourceM record without that field still shows it, so the rule
    // depends on the type first.
    EXPECT_TRUE(custom_fields::contractorStandardRateHidden(&static_cast<const meta::Record &>(record(ObjectType_ResourceC, {}))));
    EXPECT_TRUE(custom_fields::contractorStandardRateHidden(&static_cast<const meta::Record &>(record(ObjectType_ResourceC, {{"CParent", integer(0)}}))));
    EXPECT_FALSE(custom_fields::contractorStandardRateHidden(&static_cast<const meta::Record &>(record(ObjectType_ResourceC, {{"CParent", integer(17)}}))));
    EXPECT_FALSE(custom_fields::contractorStandardRateHidden(&static_cast<const meta::Record &>(record(ObjectType_ResourceM, {}))));
    EXPECT_TRUE(custom_fields::resourceStandardRateReadOnly(&static_cast<const meta::Record &>(record(ObjectType_ResourceM, {{"Deleted", custom_fields_testing::flag(true)}}))));
    // The unit field that goes with a rate is the rate's name followed by "DisplayUnit". A field
    // without such a companion gives an empty name, which callers must tell apart from a real
    // path.
    EXPECT_EQ(custom_fields::unitOfTimeCompanion("OvertimeRate"), "OvertimeRateDisplayUnit");
    EXPECT_EQ(custom_fields::unitOfTimeCompanion("StandbyRate"), "StandbyRateDisplayUnit");
    EXPECT_EQ(custom_fields::unitOfTimeCompanion("EstQuantity"), "");
}

// Uses one unit value and one list of writes for three selections: an editable one, a read-only
// one and one whose list fails to load.
TEST(UnitTypeSelection, TheListSelectsTheStoredCodeAndAChoiceWritesTheUnitField)
{
    const CodeList units = parsed<CodeList>("Items { CodeID: 901 Description: \"m\" } "
                                            "Items { CodeID: 7 Description: \"h\" }");
    std::optional<std::int64_t> unit = 99;
    std::vector<std::int32_t> writes;
    // The unit and the writes are shared by reference, while the list is copied into the loading
    // callback, because the parameter is gone by the time the load runs.
    const auto access = [&](std::optional<CodeList> list) {
        return UnitTypeSelection::Access{
            .unit = [&] { return unit; },
            .writeUnit = [&](std::int32_t code) { writes.push_back(code); },
            .loadList = [list]() -> QCoro::Task<std::optional<CodeList>> { co_return list; },
        };
    };
    UnitTypeSelection selection(access(units), false);
    testing_support::runTask(selection.start());
    EXPECT_EQ(selection.items().size(), 2u);
    EXPECT_FALSE(selection.selected()) << "a stored code not in the list shows no selection";
    unit = 7;
    // The unit is read again against the list already loaded, so no task has to be run here: 99
    // matched no item, 7 now matches "h".
    selection.recordChanged();
    ASSERT_TRUE(selection.selected());
    EXPECT_EQ(selection.selected()->description(), "h");
    // Choosing the first item passes its code, 901, to the unit callback. That callback just
    // records the code, so the unit itself stays 7 in this test.
    selection.choose(selection.items()[0]);
    EXPECT_EQ(writes, (std::vector<std::int32_t>{901}));

    UnitTypeSelection readOnly(access(units), true);
    testing_support::runTask(readOnly.start());
    readOnly.choose(readOnly.items()[1]);
    // The count is still 1 from the editable selection above, so the read-only one has added
    // nothing although an item was chosen.
    EXPECT_EQ(writes.size(), 1u) << "a read-only drop-down writes nothing";

    UnitTypeSelection failed(access(std::nullopt), false);
    testing_support::runTask(failed.start());
    EXPECT_TRUE(failed.items().empty()) << "a failed list leaves the drop-down empty";
}

} // namespace attribute_set_and_unit_inputs_test
