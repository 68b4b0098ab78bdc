// The hierarchy and object inputs: the root and current keys, the category rule, what a
// scripted browser's answers write, when the browser and the selector open, "New Folder"
// against the fixture server, the tooltip, and which list each object field's selector
// offers (with tagged query builders).
#include "form/display_fields.h"
#include "form/hierarchy_inputs.h"
#include "meta/runtime/async.h"
#include "form/object_inputs.h"
#include "form/pre_edit_check.h"

#include "api/session/session_dependencies.h"
#include "form_fixture.h"
#include "input_window.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/record_state.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "record/header_collection.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/display/loadable_text_field.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace form;
using miravolt_api::ObjectKey;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

// The id is written even when it is 0, so the key carries a present id of 0. The tests use that
// form for the root of a tree, and WrittenValuesAndKeysHandedOn depends on the difference between
// an id of 0 and no id.
ObjectKey key(miravolt_api::ObjectType type, int id)
{
    ObjectKey k;
    k.set_objecttype(type);
    k.set_int32value(id);
    return k;
}

// Folders are told apart by a path in the string value instead of a number. "/" is the root, and
// the folder paths used below end in a slash.
ObjectKey folder(std::string path)
{
    ObjectKey k;
    k.set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    k.set_stringvalue(std::move(path));
    return k;
}

// Wraps a copy of the key in a KeyValue, the form in which these tests put plain object fields
// such as AssetID or ContractorID into a record.
meta::ValuePtr keyValue(const ObjectKey &k)
{
    return std::make_shared<const meta::KeyValue>(std::make_shared<const ObjectKey>(k));
}

// Same wrapping as keyValue, but as a HierarchyValue, the type that HierarchyInputRules::valueOf
// produces for a field picked from a tree.
meta::ValuePtr hierarchyValue(const ObjectKey &k)
{
    return std::make_shared<const meta::HierarchyValue>(std::make_shared<const ObjectKey>(k));
}

// Builds the header that stands for a picked node or a cached object. The name may stay empty
// where a test looks at nothing but the key.
miravolt_api::ObjectHeader header(const ObjectKey &k, std::string name = "")
{
    miravolt_api::ObjectHeader h;
    *h.mutable_objectkey() = k;
    h.set_objectname(std::move(name));
    return h;
}

// Records the branches the hierarchy store is asked to reload.
class RecordingHierarchyStore final : public HierarchyStore {
public:
    // Finishes at once with success, so an input that waits for its tree is not held up and no
    // server call is made.
    QCoro::Task<meta::Result<bool>> load(ObjectKey, ObjectKey) override { co_return meta::Result<bool>::success(true); }
    // Reports each node as unknown, so names and code values can't come from the tree; the tooltip
    // test therefore fills the header collection instead.
    std::optional<miravolt_api::ObjectHeader> getNodeByKey(const ObjectKey &) const override { return std::nullopt; }
    // Keeps the pair in the order root, branch. The folder test reads first as the root and second
    // as the reloaded branch.
    void refresh(const ObjectKey &root, const ObjectKey &branch) override { refreshed.emplace_back(root, branch); }
    std::vector<std::pair<ObjectKey, ObjectKey>> refreshed;
};

// Replaces the hooks through which the inputs reach the outside (tree store, notifications, object
// display, browser and selector) with recorders. A test sets browserAnswer or selectorAnswer,
// moves the focus, lets pending events run, and then checks the recorded requests and the record's
// changes. The answers must be set before the focus moves, because the hooks hand back whatever is
// stored when they run.
class HierarchyObjectInputsTest : public testing_support::FormFixture, public testing_support::InputWindow {
protected:
    // The members are already built when this body runs, so the store can be installed here. Each
    // setter returns the hook it replaces, which is kept for the destructor.
    HierarchyObjectInputsTest()
    {
        // The server is one instance shared between tests, so it is reset before this test counts
        // calls in its journal.
        server.reset();
        previousStore = setHierarchyStore(store);
        previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { posted.push_back(n); });
        previousShow = setShowObject([this](QWidget *, const std::string &text, const meta::RecordKey &k) {
            shownObjects.emplace_back(text, k);
        });
        // Answers without suspending, so the browser appears to close as soon as it opens. An
        // empty browserAnswer plays the user cancelling.
        previousBrowser = setHierarchyBrowser([this](HierarchyBrowserRequest request) -> QCoro::Task<std::optional<HierarchySelection>> {
            browserRequests.push_back(request);
            co_return browserAnswer;
        });
        // Works as the browser hook does: the request is recorded first, then the stored key is
        // returned, with an empty one meaning a cancel.
        previousSelector = setObjectSelector([this](ObjectSelectorRequest request) -> QCoro::Task<std::optional<ObjectKey>> {
            selectorRequests.push_back(request);
            co_return selectorAnswer;
        });
    }
    // The notification, display, browser and selector lambdas capture this, so they have to be out
    // of use before the members they write to are destroyed. The destructor body runs ahead of
    // that.
    ~HierarchyObjectInputsTest() override
    {
        setHierarchyStore(previousStore);
        meta::setNotificationPoster(previousPoster);
        setShowObject(previousShow);
        setHierarchyBrowser(previousBrowser);
        setObjectSelector(previousSelector);
        setPreEditCheck(previousCheck);
    }

    // Describes a field of the Action type whatever recordKey says. The defect test uses this to
    // place an Action's category field on a record of another type.
    std::shared_ptr<meta::FieldState> actionField(const std::string &path, bool readOnly = false)
    {
        return fieldState(testing_support::objectTypeField(miravolt_api::ObjectType_Action, path,
                                                           {.formId = "action_general", .readOnly = readOnly}));
    }
    // The DocumentContainer type is what makes this a folder tree: its root is "/", its browser
    // starts with children collapsed, and it can offer "New Folder".
    std::shared_ptr<meta::FieldState> documentField()
    {
        auto attribute = std::make_shared<const meta::ObjectAttribute>(
            meta::AttributeLookup(), meta::ObjectAttributeData{.path = "FolderPath", .dataType = "Hierarchy", .caption = "Folder"},
            miravolt_api::ObjectType_DocumentContainer);
        return fieldState(testing_support::formField(attribute));
    }
    // Installs a check that answers false for whichever field is asked about, so an input that
    // takes the focus must not open its picker.
    void refuseEdits()
    {
        previousCheck = setPreEditCheck([](QObject *, meta::FieldState &) -> QCoro::Task<bool> { co_return false; });
    }
    // The pending change of `name` in the controller's record.
    meta::ChangePtr changeOf(const std::string &name) { return controller->state->objectRecord().changes()[name]; }
    // Sets what the browser will answer from now on, not just for the next visit: the answer stays
    // until it is replaced or reset. The action is the text of the button pressed, and it decides
    // whether the key is written, shown or ignored.
    void select(const ObjectKey &k, const char *action = "Select")
    {
        browserAnswer = HierarchySelection{header(k), QString::fromLatin1(action)};
    }
    // Counts the requests that reached the server, so 0 proves that a name was turned down before
    // any call went out.
    int addFolderCalls() { return int(server.journal(QStringLiteral("DocumentService/AddFolder")).size()); }

    FixtureServer &server = FixtureServer::shared();
    // Built from server, so it has to stay declared after it; members are initialised in order of
    // declaration.
    testing_support::FixtureSession session{server};
    meta::ScopedFutureValueStore futures;
    std::shared_ptr<RecordingHierarchyStore> store = std::make_shared<RecordingHierarchyStore>();
    std::shared_ptr<HierarchyStore> previousStore;
    meta::NotificationPoster previousPoster;
    ShowObject previousShow;
    HierarchyBrowser previousBrowser;
    ObjectSelector previousSelector;
    PreEditCheck previousCheck;
    std::vector<meta::UnknownErrorNotification> posted;
    std::vector<std::pair<std::string, meta::RecordKey>> shownObjects;
    std::vector<HierarchyBrowserRequest> browserRequests;
    std::optional<HierarchySelection> browserAnswer;
    std::vector<ObjectSelectorRequest> selectorRequests;
    std::optional<ObjectKey> selectorAnswer;
};

// Hierarchies.

TEST_F(HierarchyObjectInputsTest, RootKeysByObjectType)
{
    // An ordinary tree starts at id 0 of its own object type, while the document tree starts at
    // the path "/".
    const ObjectKey location = HierarchyInputRules::rootObjectKey(testing_support::assetField("LocationID"));
    EXPECT_EQ(location.objecttype(), miravolt_api::ObjectType_Location);
    EXPECT_EQ(location.int32value(), 0);
    EXPECT_EQ(HierarchyInputRules::rootObjectKey(documentField()->field()).stringvalue(), "/");

    // Makes a field over a code list. Without a list id the attribute set field stays null, which
    // is the case of a field that names no list.
    const auto codeHierarchy = [](std::optional<int> listId) {
        auto attribute = std::make_shared<const meta::ObjectAttribute>(
            meta::AttributeLookup(), meta::ObjectAttributeData{.path = "Attribute1", .dataType = "Hierarchy"},
            miravolt_api::ObjectType_Hierarchy);
        std::shared_ptr<miravolt_api::AttributeSetField> setField;
        if (listId) {
            setField = std::make_shared<miravolt_api::AttributeSetField>();
            setField->mutable_hierarchyvalue()->set_codelistid(*listId);
        }
        return testing_support::formField(attribute, {.attributeSetField = setField});
    };
    // The root of a code list is the negated list id, so list 7 gives -7.
    const ObjectKey seven = HierarchyInputRules::rootObjectKey(codeHierarchy(7));
    EXPECT_EQ(seven.objecttype(), miravolt_api::ObjectType_Hierarchy);
    EXPECT_EQ(seven.int32value(), -7);
    // With no list there is no root to start from, and the key must come out invalid instead of
    // pointing at id 0.
    const ObjectKey none = HierarchyInputRules::rootObjectKey(codeHierarchy(std::nullopt));
    EXPECT_FALSE(meta::isObjectKeyValid(none));
    // Given an invalid root, the input builds no display and keeps just its margins of 20 on each
    // side. Callers must therefore expect display() to be null.
    auto *empty = new SimpleHierarchyInput({}, none, none, {});
    show(empty);
    EXPECT_FALSE(empty->display());
    EXPECT_EQ(empty->layout()->contentsMargins(), QMargins(20, 20, 20, 20));

    // An unset value shows the field's foreign object key.
    const auto unset = fieldState("LocationID");
    EXPECT_EQ(HierarchyInputRules::currentValue(*unset).objecttype(), miravolt_api::ObjectType_Location);
}

TEST_F(HierarchyObjectInputsTest, ANewCategoryClearsTheContractorsInOneUpdate)
{
    // The record has to be an Action for the category rule to apply; the defect test below shows
    // the other case.
    recordKey = key(miravolt_api::ObjectType_Action, 1);
    setRecord({{"CategoryID", hierarchyValue(key(miravolt_api::ObjectType_ActionCategory, 2))},
               {"ContractorID", keyValue(key(miravolt_api::ObjectType_Contractor, 1))},
               {"SubContractorID", keyValue(key(miravolt_api::ObjectType_Contractor, 2))}});
    const auto category = actionField("CategoryID");
    auto *input = new HierarchyInput(*category);
    show(input);
    // Comparing the number of dispatched updates shows that the category and both cleared
    // contractors travel together. Separate updates would leave a moment with the new category
    // beside contractors chosen for the old one.
    const std::size_t before = feed.dispatched.size();
    // The record holds category 2, so 3 is a real change and sets off the clearing.
    input->onChanged(key(miravolt_api::ObjectType_ActionCategory, 3));
    EXPECT_EQ(feed.dispatched.size(), before + 1) << "one update";
    ASSERT_TRUE(changeOf("ContractorID"));
    EXPECT_TRUE(dynamic_cast<const meta::Cleared *>(changeOf("ContractorID").get()));
    EXPECT_TRUE(dynamic_cast<const meta::Cleared *>(changeOf("SubContractorID").get()));
    EXPECT_EQ(HierarchyInputRules::currentValue(*category).int32value(), 3);

    // The same category again clears nothing more.
    setRecord({{"CategoryID", hierarchyValue(key(miravolt_api::ObjectType_ActionCategory, 3))},
               {"ContractorID", keyValue(key(miravolt_api::ObjectType_Contractor, 1))},
               {"SubContractorID", keyValue(key(miravolt_api::ObjectType_Contractor, 2))}});
    // The record already holds 3, so nothing differs and the contractors just set must stay.
    input->onChanged(key(miravolt_api::ObjectType_ActionCategory, 3));
    EXPECT_FALSE(changeOf("ContractorID"));

    // The rule comes before a given callback, which hears only what the rule leaves.
    std::vector<ObjectKey> heard;
    auto *custom = new HierarchyInput(*category, [&](const ObjectKey &k) { heard.push_back(k); });
    show(custom);
    // Moves from 3 to 4. The rule writes the category and clears the contractors itself, so the
    // callback is not called.
    custom->onChanged(key(miravolt_api::ObjectType_ActionCategory, 4));
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(dynamic_cast<const meta::Cleared *>(changeOf("ContractorID").get()));
    // The field now holds 4, so the rule has nothing to do and the key goes through to the
    // callback, giving exactly one entry.
    custom->onChanged(key(miravolt_api::ObjectType_ActionCategory, 4));
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(HierarchyObjectInputsTest, OnADefectTheCategoryIsWrittenAlone)
{
    // Same field and same kind of change as in the previous test, but the record is a Defect: the
    // category is written and the contractor keeps no pending change.
    recordKey = key(miravolt_api::ObjectType_Defect, 1);
    setRecord({{"ContractorID", keyValue(key(miravolt_api::ObjectType_Contractor, 1))}});
    const auto category = actionField("CategoryID");
    // The input is not shown in a window here; onChanged writes to the record without one.
    HierarchyInput input(*category);
    input.onChanged(key(miravolt_api::ObjectType_ActionCategory, 3));
    EXPECT_FALSE(changeOf("ContractorID"));
    EXPECT_EQ(HierarchyInputRules::currentValue(*category).int32value(), 3);
}

TEST_F(HierarchyObjectInputsTest, WrittenValuesAndKeysHandedOn)
{
    // Unwraps what valueOf made. An empty optional means that no key is held, which is how the
    // root of a numbered tree is stored.
    const auto written = [](const ObjectKey &k) {
        const meta::ValuePtr held = HierarchyInputRules::valueOf(k);
        const auto *value = dynamic_cast<const meta::HierarchyValue *>(held.get());
        return value && value->value() ? std::optional<ObjectKey>(*value->value()) : std::nullopt;
    };
    EXPECT_EQ(written(key(miravolt_api::ObjectType_Location, 4))->int32value(), 4);
    EXPECT_EQ(written(folder("/"))->stringvalue(), "/");
    // Id 0 is the root and is stored as an empty value, unlike the folder root "/", which is a
    // real choice and is kept as a path.
    EXPECT_FALSE(written(key(miravolt_api::ObjectType_Location, 0)));

    // The second argument of keyHandedOn says whether offline mode is on. Online the id 0 is
    // dropped and the type alone is left; offline the id stays present. A path key has no such id
    // and passes unchanged.
    const ObjectKey root = key(miravolt_api::ObjectType_Location, 0);
    const ObjectKey online = HierarchyInputRules::keyHandedOn(root, false);
    EXPECT_EQ(online.objecttype(), miravolt_api::ObjectType_Location);
    EXPECT_FALSE(online.has_int32value());
    EXPECT_TRUE(HierarchyInputRules::keyHandedOn(root, true).has_int32value());
    EXPECT_EQ(HierarchyInputRules::keyHandedOn(folder("/"), false).stringvalue(), "/");
}

TEST_F(HierarchyObjectInputsTest, BrowserAnswers)
{
    const auto location = fieldState("LocationID");
    auto *input = new HierarchyInput(*location);
    show(input);
    // The inner input is the one that takes the focus and opens the browser, so the tests focus it
    // and not the outer widget.
    SimpleHierarchyInput *inner = input->input();

    // Must come before the focus call, since the browser hook reads the answer as soon as it is
    // opened.
    select(key(miravolt_api::ObjectType_Location, 3));
    focus(inner);
    processPendingEvents();
    ASSERT_EQ(browserRequests.size(), 1u);
    EXPECT_EQ(browserRequests[0].caption, "Location ID");
    EXPECT_EQ(browserRequests[0].fieldState, location.get());
    EXPECT_FALSE(browserRequests[0].readOnly);
    EXPECT_FALSE(browserRequests[0].collapsedChildren);
    EXPECT_FALSE(inner->hasFocus()) << "the focus is given away";
    EXPECT_EQ(HierarchyInputRules::currentValue(*location).int32value(), 3);
    EXPECT_EQ(inner->browserVisits(), 1);

    // keyHandedOn treats the root differently online and offline, so both modes are run to show
    // that the stored result is the same.
    for (const bool offline : {false, true}) {
        api::SessionDependencies::install({.offlineModeActive = [offline] { return offline; }});
        select(key(miravolt_api::ObjectType_Location, 0));
        focus(inner);
        processPendingEvents();
        const auto *value = dynamic_cast<const meta::HierarchyValue *>(location->getCurrentValue().get());
        // The value must exist as a HierarchyValue and hold no key. That is an explicitly empty
        // field, not one that was left alone.
        ASSERT_TRUE(value);
        EXPECT_FALSE(value->value()) << "the root writes an empty value, offline " << offline;
    }
    // Takes the offline answer out again, so the visits that follow don't run with the loop's last
    // setting.
    api::SessionDependencies::install({});

    // This action opens the object instead of choosing it: the key 5 goes to the show hook and the
    // field keeps the empty value written by the loop.
    select(key(miravolt_api::ObjectType_Location, 5), "View Location");
    focus(inner);
    processPendingEvents();
    ASSERT_EQ(shownObjects.size(), 1u);
    EXPECT_EQ(shownObjects[0].second, meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_Location, 5),
                                                      std::nullopt, std::nullopt, ""));
    EXPECT_FALSE(dynamic_cast<const meta::HierarchyValue *>(location->getCurrentValue().get())->value());

    // Two visits follow, the second after the answer was reset to a cancel. Neither an unknown
    // action nor a cancel may write key 5.
    select(key(miravolt_api::ObjectType_Location, 5), "Something else");
    focus(inner);
    browserAnswer.reset();
    focus(elsewhere);
    focus(inner);
    processPendingEvents();
    EXPECT_FALSE(dynamic_cast<const meta::HierarchyValue *>(location->getCurrentValue().get())->value());
    // One visit for id 3, two in the loop, one for "View Location" and two just now make 6. Visits
    // count even if nothing was written.
    EXPECT_EQ(inner->browserVisits(), 6) << "every visit remakes the display";
    focus(elsewhere);
    processPendingEvents();
    EXPECT_EQ(inner->browserVisits(), 6) << "focus leaving opens nothing";

    auto *document = new HierarchyInput(*documentField());
    show(document);
    select(folder("/"));
    focus(document->input());
    processPendingEvents();
    // The six location visits above plus this one for the document field.
    ASSERT_EQ(browserRequests.size(), 7u);
    EXPECT_TRUE(browserRequests.back().collapsedChildren);
    // Asserted before the call, because the next lines invoke it.
    ASSERT_TRUE(browserRequests.back().actionEnabled);
    // A folder tree can hold files as well, and a file can't be chosen as a folder. "/Plans/" ends
    // in a slash and may be selected; "/Plans/site.pdf" may not.
    EXPECT_TRUE(browserRequests.back().actionEnabled(folder("/Plans/"), QStringLiteral("Select")));
    EXPECT_FALSE(browserRequests.back().actionEnabled(folder("/Plans/site.pdf"), QStringLiteral("Select")));
    testing_support::saveScreenshot(&window, QStringLiteral("hierarchy_input"));
}

TEST_F(HierarchyObjectInputsTest, TapsOpenOnlyWithoutAFocusNodeAndOnlyWhenAllowed)
{
    int heard = 0;
    // Built directly with the empty last argument, so it has no focus node, and a mouse click is
    // what opens the browser.
    auto *tapped = new SimpleHierarchyInput([&](const ObjectKey &) { ++heard; }, key(miravolt_api::ObjectType_Location, 0),
                                            key(miravolt_api::ObjectType_Location, 3), {});
    show(tapped);
    select(key(miravolt_api::ObjectType_Location, 4));
    QTest::mouseClick(tapped, Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(browserRequests.size(), 1u);
    // Key 4 differs from the displayed 3 and reaches the callback once.
    EXPECT_EQ(heard, 1);

    refuseEdits();
    const auto location = fieldState("LocationID");
    auto *refused = new HierarchyInput(*location);
    show(refused);
    focus(refused->input());
    processPendingEvents();
    // Still the one request from the tap: the refused check stops the visit before the browser
    // opens.
    EXPECT_EQ(browserRequests.size(), 1u);

    // While the question is open, the input taking the focus again (a press reaching the input
    // and its row) asks nothing more.
    meta::Completion<bool> answer;
    int asked = 0;
    // Counts the question first and then waits, so asked goes up even while no answer exists.
    setPreEditCheck([&](QObject *, meta::FieldState &) -> QCoro::Task<bool> {
        ++asked;
        co_return co_await answer;
    });
    auto *pending = new HierarchyInput(*location);
    show(pending);
    focus(pending->input());
    processPendingEvents();
    // The first question is still waiting, so this second focus must join it. Were it to ask
    // again, the single answer below could open two browsers.
    focus(pending->input());
    processPendingEvents();
    EXPECT_EQ(asked, 1);
    // Resumes the waiting check; the pending visit then goes on to open the browser.
    answer.complete(true);
    processPendingEvents();
    EXPECT_EQ(browserRequests.size(), 2u) << "the one question opens the picker once";
    focus(elsewhere);
    focus(pending->input());
    // The completion already holds true, so this new question is answered without another call to
    // complete. The earlier answer isn't remembered by the input, which is why asked rises to 2.
    processPendingEvents();
    EXPECT_EQ(asked, 2) << "a later visit asks again";
    EXPECT_EQ(browserRequests.size(), 3u);
    refuseEdits();

    const auto readOnly = fieldState("LocationID", {.readOnly = true});
    auto *fixed = new HierarchyInput(*readOnly);
    show(fixed);
    EXPECT_EQ(fixed->input()->cursor().shape(), Qt::ArrowCursor);
    // Calls the opening step directly instead of through the focus, and expects no request from a
    // read-only field.
    runTask(fixed->input()->showBrowser());
    EXPECT_EQ(browserRequests.size(), 3u) << "a read-only field opens nothing";
}

TEST_F(HierarchyObjectInputsTest, TooltipNamesThePathTheIdAndTheCodeValue)
{
    const auto location = fieldState("LocationID");
    // With an id the text is the field's path and the id, not its caption.
    EXPECT_EQ(HierarchyInputRules::tooltip(location.get(), key(miravolt_api::ObjectType_Location, 12)), "LocationID : 12");
    auto cached = header(key(miravolt_api::ObjectType_Location, 12), "Quay Road");
    cached.set_codevalue("LOC-12");
    // The code value is looked up in the header collection by key. It is put there after the first
    // check, so the same call gives one line before and two lines after.
    record::headerCollection().put(cached);
    EXPECT_EQ(HierarchyInputRules::tooltip(location.get(), key(miravolt_api::ObjectType_Location, 12)),
              "LocationID : 12\nLOC-12");
    // The root has no id worth naming, so the caption stands in. Without a field there is no
    // caption either and the text is empty, while a real id is still shown behind a plain "ID".
    EXPECT_EQ(HierarchyInputRules::tooltip(location.get(), key(miravolt_api::ObjectType_Location, 0)), "Location ID");
    EXPECT_EQ(HierarchyInputRules::tooltip(nullptr, key(miravolt_api::ObjectType_Location, 0)), "");
    EXPECT_EQ(HierarchyInputRules::tooltip(nullptr, key(miravolt_api::ObjectType_Location, 7)), "ID : 7");
}

TEST_F(HierarchyObjectInputsTest, NewFolderOnlyInDocumentTreesOfNewerServers)
{
    auto *document = new HierarchyInput(*documentField());
    show(document);
    focus(document->input());
    processPendingEvents();
    // Asserted, as are the actions, because the lines below index into both lists.
    ASSERT_EQ(browserRequests.size(), 1u);
    ASSERT_EQ(browserRequests[0].actions.size(), 1u);
    EXPECT_EQ(browserRequests[0].actions[0].text, "New Folder");

    auto *location = new HierarchyInput(*fieldState("LocationID"));
    show(location);
    focus(location->input());
    processPendingEvents();
    EXPECT_TRUE(browserRequests.back().actions.empty());

    // Takes over as the session for the rest of the test, so the document input built next sees a
    // server too old for the action. The field is of the same kind as the first, which leaves the
    // version as the one difference.
    testing_support::FixtureSession older(server, {.apiVersion = "4.3.0"});
    auto *old = new HierarchyInput(*documentField());
    show(old);
    focus(old->input());
    processPendingEvents();
    EXPECT_TRUE(browserRequests.back().actions.empty());
}

TEST_F(HierarchyObjectInputsTest, TheFolderDialogAndTheFoldersItMakes)
{
    NameFolderDialog dialog;
    dialog.show();
    // Lets the dialog's show events run, so that the focus can be checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), "Enter folder name");
    EXPECT_TRUE(dialog.nameField()->hasFocus());
    QStringList buttons;
    for (const QPushButton *button : dialog.findChildren<QPushButton *>())
        buttons << button->text();
    // The order is part of the check: findChildren lists the buttons as the dialog holds them.
    EXPECT_EQ(buttons, QStringList({"Cancel", "OK"}));
    QTest::keyClicks(dialog.nameField(), QStringLiteral("Reports"));
    // Return in the name field must accept the dialog, so the user needn't reach for OK.
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const ObjectKey root = folder("/");
    // An empty name and one of blanks alone both end quietly, with no call and no notification,
    // unlike the refused names in the next test.
    runTask(addFolder(root, "/Plans/", ""));
    runTask(addFolder(root, "/Plans/", "   "));
    EXPECT_EQ(addFolderCalls(), 0);
    EXPECT_TRUE(posted.empty());

    // The blanks around the name are trimmed, then parent, name and a closing slash are joined:
    // "/Plans/" and " Reports " give "/Plans/Reports/".
    runTask(addFolder(root, "/Plans/", " Reports "));
    const QJsonArray calls = server.journal(QStringLiteral("DocumentService/AddFolder"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()[QStringLiteral("request")].toObject()[QStringLiteral("Path")].toString(), "/Plans/Reports/");
    // The reloaded branch is the parent "/Plans/" and not the new folder, since it is the parent's
    // list of children that has changed.
    ASSERT_EQ(store->refreshed.size(), 1u);
    EXPECT_EQ(store->refreshed[0].first.stringvalue(), "/");
    EXPECT_EQ(store->refreshed[0].second.objecttype(), miravolt_api::ObjectType_DocumentContainer);
    EXPECT_EQ(store->refreshed[0].second.stringvalue(), "/Plans/");

    // Makes the next AddFolder call fail on the server. Its message is put behind a fixed prefix,
    // and the notification is marked to be shown in any case.
    server.injectFault({{"method", "DocumentService/AddFolder"}, {"kind", "status"}, {"code", 3}, {"message", "exists"}});
    runTask(addFolder(root, "/Plans/", "Reports"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].error->message(), "problem creating folder: exists");
    EXPECT_TRUE(posted[0].alwaysShow);
    // The single entry is from the successful call above.
    EXPECT_EQ(store->refreshed.size(), 1u) << "a failure refreshes nothing";
}

TEST_F(HierarchyObjectInputsTest, NamesThatWouldNameAnotherPathAreRefused)
{
    // Separators, a step to the parent and a control character are turned down before a request is
    // sent. Joined to "/Plans/", "../Secret" would lead out of the chosen folder and "a/b" would
    // name a folder one level deeper.
    for (const char *name : {"../Secret", "a/b", "a\\b", "..", "tab\there"}) {
        runTask(addFolder(folder("/"), "/Plans/", name));
    }
    EXPECT_EQ(addFolderCalls(), 0);
    // One notification for each of the five names, so the user learns why no folder appeared.
    ASSERT_EQ(posted.size(), 5u);
    for (const auto &notification : posted) {
        EXPECT_TRUE(notification.error->message()->starts_with("problem creating folder: "));
        EXPECT_TRUE(notification.alwaysShow);
    }
    // A blank inside the name is allowed; just the ends are trimmed.
    EXPECT_EQ(HierarchyInputRules::newFolderPath("/", "Plans 2024"), "/Plans 2024/");
}

// Objects.

ContextQueryBuilders tagged(std::vector<std::string> &built, bool assetHasStandardActions = true)
{
    ContextQueryBuilders b;
    const auto tag = [&built](std::string text) {
        built.push_back(text);
        return query::ContextQuery::forContext(text);
    };
    // As a coroutine lambda it reads its captures from the closure, so the builders must live
    // until the task has finished. The callers make sure of that by running the task to its end
    // with runTask. An empty result plays an asset without standard actions.
    b.standardActionGivenAsset = [tag, assetHasStandardActions](ObjectKey asset) -> QCoro::Task<std::optional<query::ContextQuery>> {
        if (!assetHasStandardActions)
            co_return std::nullopt;
        co_return tag("asset:" + std::to_string(asset.int32value()));
    };
    b.standardActionRelatedToTypeId = [tag](std::int32_t type) { return tag("type:" + std::to_string(type)); };
    b.requestStandardAction = [tag] { return tag("request"); };
    b.masterAction = [tag] { return tag("master"); };
    // Category 2 alone gives "contractors:2"; for a subcontractor under contractor 1 it gives
    // "contractors:2:sub:1". A missing contractor would show up as -1.
    b.contractorsGivenCategory = [tag](std::int32_t category, bool sub, std::optional<std::int32_t> contractor) {
        return tag("contractors:" + std::to_string(category) + (sub ? ":sub:" + std::to_string(contractor.value_or(-1)) : ""));
    };
    b.forObjectType = [tag](miravolt_api::ObjectType type) { return tag("type " + miravolt_api::ObjectType_Name(type)); };
    b.forContext = [tag](const std::string &context) { return tag("context " + context); };
    b.financialUtils = [tag](miravolt_api::ObjectType type, const std::string &context) {
        return tag("financial " + miravolt_api::ObjectType_Name(type) + " " + context);
    };
    // The text matches the forContext pattern although a builder of its own makes it, so the table
    // below expects "context RollBack" for this type.
    b.batchRollBack = [tag] { return tag("context RollBack"); };
    return b;
}

TEST_F(HierarchyObjectInputsTest, WhichListEachObjectFieldOffers)
{
    std::vector<std::string> built;
    std::vector<QString> messages;
    // Stands in for the message box: keeps the text and returns at once, so a lookup that has to
    // explain itself doesn't wait for a user.
    const MessagePresenter presenter = [&messages](const QString &message) -> QCoro::Task<void> {
        messages.push_back(message);
        co_return;
    };
    // Keeps two outcomes apart: "none" means no query was offered at all, "?" a query that has no
    // context.
    const auto queryOf = [&](const meta::FieldState &field, const ContextQueryBuilders &builders) {
        const std::optional<query::ContextQuery> q = runTask(contextQueryFor(field, builders, presenter));
        return q ? q->context().value_or("?") : std::string("none");
    };
    const ContextQueryBuilders builders = tagged(built);
    // The primaryKey flag on an Int32 attribute makes the field an object key of the given type,
    // which lets each type be tried without a real form.
    const auto custom = [this](miravolt_api::ObjectType type, std::string path) {
        auto attribute = std::make_shared<const meta::ObjectAttribute>(
            meta::AttributeLookup(), meta::ObjectAttributeData{.path = std::move(path), .dataType = "Int32", .primaryKey = true},
            type);
        return fieldState(testing_support::formField(attribute));
    };

    recordKey = key(miravolt_api::ObjectType_Action, 1);
    setRecord({{"AssetID", keyValue(key(miravolt_api::ObjectType_Asset, 5))}});
    const auto standard = custom(miravolt_api::ObjectType_StandardAction, "StdActionID");
    // The record's asset is used first, so AssetID 5 gives the list for that asset.
    EXPECT_EQ(queryOf(*standard, builders), "asset:5");
    // The temporary builders last until the whole expression ends, which covers the task run
    // inside queryOf. This path must also tell the user why no list opens.
    EXPECT_EQ(queryOf(*standard, tagged(built, false)), "none");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "There is no Standard Action available for this Action");

    // Without an AssetID the type decides; with neither of the two, the general request list is
    // offered.
    setRecord({{"TypeID", keyValue(key(miravolt_api::ObjectType_AssetType, 9))}});
    EXPECT_EQ(queryOf(*custom(miravolt_api::ObjectType_StandardAction, "StdActionID"), builders), "type:9");
    setRecord({});
    EXPECT_EQ(queryOf(*custom(miravolt_api::ObjectType_StandardAction, "StdActionID"), builders), "request");
    // An AssetID that is present but 0 does not fall back to the type: TypeID 9 is set here and
    // still the request list comes out.
    setRecord({{"AssetID", keyValue(key(miravolt_api::ObjectType_Asset, 0))},
               {"TypeID", keyValue(key(miravolt_api::ObjectType_AssetType, 9))}});
    EXPECT_EQ(queryOf(*custom(miravolt_api::ObjectType_StandardAction, "StdActionID"), builders), "request");

    // Pairs each type and path with the expected tag. The path matters for Action, where ParentID
    // offers the master actions and MasterID nothing; the financial types also pass the name of
    // their filter context.
    const std::vector<std::tuple<miravolt_api::ObjectType, std::string, std::string>> table{
        {miravolt_api::ObjectType_Action, "ParentID", "master"},
        {miravolt_api::ObjectType_Action, "MasterID", "none"},
        {miravolt_api::ObjectType_DeteriorationCurve, "CurveID", "context DeteriorationCurve"},
        {miravolt_api::ObjectType_Calendar, "CalendarID", "context Calendar"},
        {miravolt_api::ObjectType_BatchRollBack, "BatchID", "context RollBack"},
        {miravolt_api::ObjectType_BatchValuation, "BatchID", "financial ObjectType_BatchValuation BatchValuationFilters"},
        {miravolt_api::ObjectType_ExpiryDateCalculator, "CalcID",
         "financial ObjectType_ExpiryDateCalculator ExpiryDateCalculatorFilters"},
        {miravolt_api::ObjectType_PostTransactions, "PostID", "financial ObjectType_PostTransactions PostTransactionsFilters"},
        {miravolt_api::ObjectType_Defect, "DefectID", "none"},
    };
    for (const auto &[type, path, expected] : table)
        EXPECT_EQ(queryOf(*custom(type, path), builders), expected) << path;

    // A field that is no object key gets none.
    EXPECT_EQ(queryOf(*actionField("ActionDescription"), builders), "none");
}

TEST_F(HierarchyObjectInputsTest, ContractorListsNeedTheirCategoryAndContractor)
{
    std::vector<std::string> built;
    std::vector<QString> messages;
    const MessagePresenter presenter = [&messages](const QString &message) -> QCoro::Task<void> {
        messages.push_back(message);
        co_return;
    };
    const ContextQueryBuilders builders = tagged(built);
    const auto queryOf = [&](const std::string &path) {
        const auto field = actionField(path);
        const std::optional<query::ContextQuery> q = runTask(contextQueryFor(*field, builders, presenter));
        return q ? q->context().value_or("?") : std::string("none");
    };

    // On a User record there is no category to respect, so all contractors are offered and no
    // message appears.
    recordKey = key(miravolt_api::ObjectType_User, 1);
    setRecord({});
    EXPECT_EQ(queryOf("ContractorID"), "type ObjectType_Contractor");

    recordKey = key(miravolt_api::ObjectType_Action, 1);
    setRecord({});
    // On an Action the same field needs the category first, and the lookup ends with a message
    // instead of a list.
    EXPECT_EQ(queryOf("ContractorID"), "none");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "An Action Category must be set to select a Contractor");

    // The category is given as a plain KeyValue here, and the lookup accepts it as it stands.
    setRecord({{"CategoryID", keyValue(key(miravolt_api::ObjectType_ActionCategory, 2))}});
    EXPECT_EQ(queryOf("ContractorID"), "contractors:2");
    // A subcontractor needs the category and the contractor. The category is set now, so this
    // second message is about the contractor.
    EXPECT_EQ(queryOf("SubContractorID"), "none");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "A Contractor must be set to select a Sub Contractor");

    setRecord({{"CategoryID", keyValue(key(miravolt_api::ObjectType_ActionCategory, 2))},
               {"ContractorID", keyValue(key(miravolt_api::ObjectType_Contractor, 1))}});
    EXPECT_EQ(queryOf("SubContractorID"), "contractors:2:sub:1");
}

TEST_F(HierarchyObjectInputsTest, TheSelectorOpensOnFocusAndWritesTheChosenKey)
{
    recordKey = key(miravolt_api::ObjectType_Action, 1);
    // Without a category the contractor field would get no query and the selector would not open.
    setRecord({{"CategoryID", keyValue(key(miravolt_api::ObjectType_ActionCategory, 2))}});
    std::vector<std::string> built;
    const auto contractor = actionField("ContractorID");
    ObjectInput::Options options;
    options.builders = tagged(built);
    auto *input = new ObjectInput(*contractor, options);
    show(input);
    EXPECT_EQ(ObjectInput::currentValue(*contractor, std::nullopt).objecttype(), miravolt_api::ObjectType_Contractor)
        << "an unset value shows the type's root key";

    selectorAnswer = key(miravolt_api::ObjectType_Contractor, 2);
    // Taken just before the visit, so the difference counts the updates caused by the choice
    // alone.
    const std::size_t before = feed.dispatched.size();
    focus(input);
    processPendingEvents();
    ASSERT_EQ(selectorRequests.size(), 1u);
    EXPECT_EQ(selectorRequests[0].query.context(), "contractors:2");
    EXPECT_EQ(selectorRequests[0].title, "Contractor ID");
    EXPECT_EQ(feed.dispatched.size(), before + 1);
    EXPECT_EQ(ObjectInput::currentValue(*contractor, std::nullopt).int32value(), 2);
    // The input gives the focus away after a choice, so coming back to it counts as a new visit.
    EXPECT_FALSE(input->input()->hasFocus());
    testing_support::saveScreenshot(&window, QStringLiteral("object_input"));

    selectorAnswer.reset();
    // The focus has to leave first; focusing an input that may still hold it would raise no new
    // event.
    focus(elsewhere);
    focus(input);
    processPendingEvents();
    EXPECT_EQ(selectorRequests.size(), 2u);
    EXPECT_EQ(feed.dispatched.size(), before + 1) << "a cancel writes nothing";
    focus(elsewhere);
    processPendingEvents();
    EXPECT_EQ(selectorRequests.size(), 2u) << "focus leaving opens nothing";

    refuseEdits();
    focus(input);
    processPendingEvents();
    EXPECT_EQ(selectorRequests.size(), 2u);
    setPreEditCheck(previousCheck);

    // A given query and value stand in for the field's.
    ObjectInput::Options given;
    // The record's category would lead to "contractors:2", so seeing "Given" in the request proves
    // that the option wins.
    given.contextQuery = query::ContextQuery::forContext("Given");
    given.value = key(miravolt_api::ObjectType_Contractor, 1);
    auto *custom = new ObjectInput(*contractor, given);
    show(custom);
    // The field itself holds contractor 2 from the choice above, so 1 can come from nowhere but
    // the given value.
    EXPECT_EQ(ObjectInput::currentValue(*contractor, given.value).int32value(), 1);
    focus(custom);
    processPendingEvents();
    ASSERT_EQ(selectorRequests.size(), 3u);
    EXPECT_EQ(selectorRequests[2].query.context(), "Given");
}

TEST_F(HierarchyObjectInputsTest, AReadOnlyObjectFieldNeverOpens)
{
    const auto contractor = actionField("ContractorID", true);
    auto *input = new ObjectInput(*contractor);
    show(input);
    EXPECT_EQ(input->input()->cursor().shape(), Qt::ArrowCursor);
    // With no focus policy, neither Tab nor a click gives it the focus, so the usual way to the
    // selector is closed.
    EXPECT_EQ(input->input()->focusPolicy(), Qt::NoFocus);
    // Goes around the focus and calls the opening step directly: it must refuse on its own too.
    runTask(input->input()->showSelector());
    EXPECT_TRUE(selectorRequests.empty());
}

} // namespace
