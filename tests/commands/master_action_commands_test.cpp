// Create Master, Copy and Move of selected actions, against the fixture server: who may run
// them, what they take of the selection, the options form and its dialog, the hierarchy
// browser, what is sent, and what follows a success or a failure.
#include "command_test_support.h"

#include "commands/action_copy_move.h"
#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/command_hierarchy_store.h"
#include "commands/create_master_action.h"

#include "record/controller_seams.h"
#include "record/current_object.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/runtime/provider.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace master_action_tests {

using namespace command_testing;
using commands::CommandForRecordModelPage;
using commands::CommandPageDialog;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using miravolt_api::ObjectType_Action;
using miravolt_api::ObjectType_Asset;
using testing_support::FixtureServer;

// Follows Create Master, Copy and Move from their gates to the request and its consequences, with
// a faked list selection as input. Create Master hands a page to a dialog and sends when that
// page's form is submitted, so its tests take the page from `dialogs` and pass it to `submit`.
// Copy and Move ask the hierarchy browser for a destination and send within the run itself. The
// test class owns the fakes, passes most of them in through the scoped dependencies, and offers
// the selection through the parent of `context`.
ObjectKey keyOf(ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// The caller is the record the command starts from. The actions it works on come from the
// selection instead, so the two can differ in type.
record::CallerParameters caller(ObjectType type, std::int32_t id)
{
    return callerOf(meta::RecordKey(meta::RecordType::Object, keyOf(type, id)));
}

// The ticked keys of a list.
class FakeSelection final : public record::SelectionSource {
public:
    // May hold repeats and keys that are not actions, because the commands' own filtering is under
    // test.
    std::vector<ObjectKey> keys;
    int cleared = 0;

    // Stays Action even when `keys` holds assets, so this answer does not tell a command that a
    // key is out of place.
    miravolt_api::ObjectType initializeObjectType() const override { return ObjectType_Action; }
    std::string stringContainingSelectedObjectIDs() const override { return ""; }
    bool hasSelectedKeys() const override { return !keys.empty(); }
    std::vector<ObjectKey> selectedObjectKeys() const override { return keys; }
    // Counts the call but leaves `keys` alone, so the next run in a test starts from the same
    // selection.
    void clearSelection() override { ++cleared; }
};

// Records the branch loads and calls their onLoaded at once.
class RecordingHierarchies final : public commands::CommandHierarchyStore {
public:
    std::vector<commands::LoadHierarchyParameters> loads;

    // This look-up and the ones below answer as if nothing had been loaded, so a command cannot
    // rely on a cached hierarchy here.
    std::vector<std::pair<record::HierarchyStoreKey, commands::CachedHierarchy>> hierarchies() const override { return {}; }
    std::optional<commands::CachedHierarchy> getHierarchy(const ObjectKey &) const override { return std::nullopt; }
    std::optional<commands::CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &) const override
    {
        return std::nullopt;
    }
    std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &) const override { return std::nullopt; }
    QCoro::Task<void> refresh(ObjectKey, ObjectKey, bool, std::function<void(const ObjectKey &)>) override { co_return; }
    QCoro::Task<void> loadHierarchyNode(commands::LoadHierarchyParameters parameters) override
    {
        // Stored before the callback runs, and as a copy, because the parameter ends with this
        // coroutine while the test reads the entry later.
        loads.push_back(parameters);
        // The callback is optional, and calling an empty std::function would throw
        // std::bad_function_call.
        if (parameters.onLoaded)
            parameters.onLoaded(parameters.nodeKey);
        co_return;
    }
    QCoro::Task<void> moveHierarchyNode(commands::MoveHierarchyParameters) override { co_return; }
    QCoro::Task<void> dropHierarchyNodeChild(ObjectKey, ObjectKey) override { co_return; }
    void updateHierarchyByKey(const record::HierarchyStoreKey &, commands::HierarchyPtr, meta::FailurePtr) override {}
    void trigger() override {}
    QCoro::Task<void> removeDeletedFilter(int) override { co_return; }
};

// Members are built in the order of their declaration. `m_dependencies` stands last, so
// `hierarchies` already points to an object when it is copied in, and the lists outlive the
// lambdas that reach them through `this`.
class MasterActionCommandsTest : public ::testing::Test {
protected:
    MasterActionCommandsTest()
        : m_dependencies({
              .showObject = [this](QObject *from, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  shown.push_back(request);
                  // Kept in step with `shown`, index by index, so a test can tell whether a page
                  // was opened from the command's caller or from the dialog's page.
                  shownFrom.push_back(from);
                  co_return;
              },
              .closeNavigation = [this](QObject *) { ++closed; },
              .workstationMode = [] { return true; },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  // Nothing is displayed. The shared pointer keeps the page alive after the run,
                  // so a test can inspect and submit it, even more than once.
                  dialogs.push_back({std::move(page), dialog});
                  co_return;
              },
              .showHierarchyBrowser = [this](QObject *, commands::HierarchyBrowserRequest request)
                  -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
                  browsers.push_back(request);
                  // A copy: the member stays for the next run.
                  const std::optional<miravolt_api::ObjectHeader> answer = picked;
                  co_return answer;
              },
              .hierarchyStore = hierarchies,
          })
    {
        server.reset();
        // Begins with a version the three commands accept, so just the gate test has to connect
        // with others.
        connect("4.4.3");
        // The selection is provided on `owner` and `context` becomes its child, so a command that
        // gets `context` can find the selection through the parent.
        meta::provide<record::SelectionSource>(&owner, &selection);
        context.setParent(&owner);
    }
    // A QObject deletes its children, and `context` is a member that must not be deleted that way.
    // Detaching it keeps this independent of the order in which the two members are destroyed.
    ~MasterActionCommandsTest() override { context.setParent(nullptr); }

    // Ends the old session before the new one is made, so that no two exist at once. It can be
    // called again within a test.
    void connect(std::string version)
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version)});
    }

    // For Create Master this ends with the dialog recorded and nothing submitted; for Copy and
    // Move the request has been made by then.
    void run(const commands::RecordCommandPtr &command, record::CallerParameters parameters)
    {
        testing_support::runTask(command->run(&context, std::move(parameters), nullptr));
    }

    // Reduces the journal entries to their request bodies, in journal order, so tests can read the
    // fields directly.
    QJsonArray requests(const QString &method)
    {
        QJsonArray out;
        for (const QJsonValue &call : server.journal(method))
            out.append(call.toObject()["request"]);
        return out;
    }

    // Takes the steps in the order the form needs: model for the key, load, build. A failed load
    // is reported and the build still tried. A failed build throws, since there is no description
    // to return and the ASSERT macros cannot be used in a function with a return value.
    static record::RecordFormDescription formDescription(const CommandForRecordModelPage &page,
                                                         const meta::RecordKey &key)
    {
        const std::unique_ptr<record::RecordModel> model = page.selectModel(key);
        EXPECT_TRUE(testing_support::runTask(model->load()).isSuccess());
        const auto built = testing_support::runTask(model->buildRecord());
        if (built.isFailure())
            throw std::runtime_error("the form does not build");
        // Returned as a copy, because the model and the build result end with this function.
        return *built.value();
    }

    // Submits the page's form as built and waits until `done`.
    void submit(const CommandForRecordModelPage &page, const std::function<bool()> &done)
    {
        const record::RecordFormDescription description = formDescription(page, page.getRecordKey());
        const auto state = std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 2},
                                                                             description.record());
        // The form items get a shared collection of their own, so what is submitted does not
        // depend on the local description staying alive.
        testing_support::runTask(
            page.submitRecord(&pageWidget, state, std::make_shared<record::FormItemCollection>(description.formItems())));
        // Sending may go on after submitRecord has returned, so the caller names the sign that it
        // is over: a shown page for a success, the forget event for a refusal.
        testing_support::waitFor(done);
    }

    static ObjectKey asset(std::int32_t id) { return keyOf(ObjectType_Asset, id); }
    static ObjectKey action(std::int32_t id) { return keyOf(ObjectType_Action, id); }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    RecordedErrors errors;
    QObject owner;
    QObject context;
    std::vector<QObject *> shownFrom;
    QObject pageWidget;
    FakeSelection selection;
    std::shared_ptr<RecordingHierarchies> hierarchies = std::make_shared<RecordingHierarchies>();
    // The browser's answer. Empty means that it was closed without a choice.
    std::optional<miravolt_api::ObjectHeader> picked;

    std::vector<commands::ObjectRouteRequest> shown;
    int closed = 0;
    std::vector<std::pair<std::shared_ptr<const CommandForRecordModelPage>, CommandPageDialog>> dialogs;
    std::vector<commands::HierarchyBrowserRequest> browsers;

private:
    commands::ScopedCommandDependencies m_dependencies;
};

// Create Master accepts an action or an asset as caller but not a defect, while Copy and Move
// accept the defect too. On a record tab the three are offered for actions and not for assets.
TEST_F(MasterActionCommandsTest, TheCommandsGatesByCallerTypeVersionAndRecordTab)
{
    const commands::RecordCommandPtr master = commands::createMasterActionRecordCommandForMultipleSelection();
    const commands::RecordCommandPtr copy = commands::copyActionsRecordCommand();
    const commands::RecordCommandPtr move = commands::moveActionsRecordCommand();
    EXPECT_EQ(master->caption() + " " + master->id(), "Create Master create_master_action");
    EXPECT_EQ(copy->caption() + " " + copy->id(), "Copy copy_actions");
    EXPECT_EQ(move->caption() + " " + move->id(), "Move move_actions");
    struct Case {
        const char *version;
        bool master;
        bool copyAndMove;
    };
    // Create Master begins at 4.3.7, Copy and Move are refused there and offered at 4.3.10. The
    // last version also requires its parts to be compared as numbers, because as text "4.3.10"
    // would sort before "4.3.7".
    for (const Case &c : std::vector<Case>{{"4.3.6", false, false}, {"4.3.7", true, false}, {"4.3.10", true, true}}) {
        connect(c.version);
        EXPECT_EQ(master->commandAvailable(caller(ObjectType_Action, 4)), c.master) << c.version;
        EXPECT_EQ(master->commandAvailable(caller(ObjectType_Asset, 5)), c.master) << c.version;
        EXPECT_EQ(master->isCommandAvailableOnRecordTab(ObjectType_Action), c.master) << c.version;
        for (const auto &command : {copy, move}) {
            EXPECT_EQ(command->commandAvailable(caller(miravolt_api::ObjectType_Defect, 1)), c.copyAndMove) << c.version;
            EXPECT_EQ(command->isCommandAvailableOnRecordTab(ObjectType_Action), c.copyAndMove) << c.version;
        }
    }
    // The session is still at 4.3.10 from the last pass, so this refusal and those below come from
    // the type and not from an old server.
    EXPECT_FALSE(master->commandAvailable(caller(miravolt_api::ObjectType_Defect, 1)));
    for (const auto &command : {master, copy, move}) {
        EXPECT_FALSE(command->isCommandAvailableOnRecordTab(ObjectType_Asset)) << command->id();
        EXPECT_TRUE(command->commandSupportsMultipleSelection(caller(ObjectType_Asset, 5))) << command->id();
    }
}

// Running the command sends nothing yet; the test looks at the page prepared for the dialog,
// namely its command, its record key and its form rows.
TEST_F(MasterActionCommandsTest, CreateMasterOpensTheOptionsOfTheSelectedActionsInAFixedDialog)
{
    const commands::RecordCommandPtr command = commands::createMasterActionRecordCommandForMultipleSelection();
    // The asset and the second 4 have to drop out, which turns 4, asset 5, 2, 4 into 4, 2. The
    // order is that of the selection, not a sorted one.
    selection.keys = {action(4), asset(5), action(2), action(4)};
    run(command, caller(ObjectType_Asset, 5));
    ASSERT_EQ(dialogs.size(), 1u);
    // These names refer into `dialogs`. The second run below adds an entry, which can move the
    // vector's contents, so they must not be used after it.
    const auto &[page, dialog] = dialogs[0];
    EXPECT_FALSE(dialog.barrierDismissible);
    EXPECT_EQ(dialog.widthFraction, 0.4);
    EXPECT_EQ(dialog.heightFraction, 0.5);
    EXPECT_EQ(page->title(), "Master Action Creation Options");

    const auto &sent = commands::commandOf<miravolt_api::CreateMasterActionCommand>(page->model());
    EXPECT_EQ(std::vector<std::int32_t>(sent.actionids().begin(), sent.actionids().end()), (std::vector<std::int32_t>{4, 2}))
        << "no repeats, assets left out, first-occurrence order";
    EXPECT_EQ(sent.actiondescription(), "Master Action");
    const meta::RecordKey key = page->getRecordKey();
    EXPECT_EQ(key.type(), meta::RecordType::Object);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(key.objectKey2().has_value());
    EXPECT_EQ(key.objectKey2()->objecttype(), ObjectType_Action);
    // The selected ids also travel as text inside the page's record key, in the same order as in
    // the command.
    EXPECT_EQ(key.objectKey2()->stringvalue(), "[4, 2]");
    EXPECT_EQ(key.typeParameter(), "create_master_action");

    const record::RecordFormDescription form = formDescription(*page, key);
    // Gathering the rows in one text checks order, group, name and caption together, and an extra
    // row would fail the comparison too.
    std::string rows;
    for (const record::FormFieldData &item : form.formItems().fieldItems())
        rows += "'" + item.group() + "' " + item.name() + " \"" + item.field().formAttribute()->caption() + "\"\n";
    EXPECT_EQ(rows, "' ' ActionDescription \"Action Description\"\n"
                    "' ' MasterActionAssetID \"Selection Method\"\n"
                    "' ' StdMasterActionID \"Standard Master Actions\"\n");
    EXPECT_EQ(commands::CreateMasterActionRecordModel::masterActionAssetID(), 0) << "the setting is unset";

    // Nothing selected: the list text is "[]".
    selection.keys = {asset(5)};
    // The filter leaves no action, yet the dialog still opens; an empty selection is not refused
    // at this point.
    run(command, caller(ObjectType_Asset, 5));
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].first->getRecordKey().objectKey2()->stringvalue(), "[]");
}

// A submit closes the navigation once, sends action 4, and opens the new action. A refusal opens
// no page, but the command record is cleared and forgotten in both cases.
TEST_F(MasterActionCommandsTest, CreateMasterSubmitClosesSendsClearsAndOpensOnlyANewId)
{
    const commands::RecordCommandPtr command = commands::createMasterActionRecordCommandForMultipleSelection();
    selection.keys = {action(4)};
    run(command, caller(ObjectType_Asset, 5));
    ASSERT_EQ(dialogs.size(), 1u);
    // Removes the events from opening the dialog, so the "clear " and "forget " found later come
    // from the submit.
    store.events.clear();
    // The events name the command by its key, so the key is taken beforehand to match them
    // exactly.
    const std::string commandKey = dialogs[0].first->model().recordKey().toString();
    const auto has = [this](const std::string &event) {
        return std::find(store.events.begin(), store.events.end(), event) != store.events.end();
    };
    submit(*dialogs[0].first, [&] { return !shown.empty(); });
    EXPECT_EQ(closed, 1);
    const QJsonArray sent = requests(QStringLiteral("ActionService/CreateMasterActionForSubActions"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["ActionIDs"].toArray(), QJsonArray({4}));
    // The field is sent although nothing was entered, since the form is submitted as built.
    EXPECT_TRUE(sent[0].toObject().contains("MasterActionAssetID"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Master Action");
    EXPECT_TRUE(shown[0].isNewAction);
    // The dialog's page has gone with the dialog: the page opens from the command's caller.
    EXPECT_EQ(shownFrom[0], &context);
    EXPECT_EQ(shown[0].key.objectKey().objecttype(), ObjectType_Action);
    // The id comes from the server's answer and not from the selection, which held action 4.
    EXPECT_EQ(shown[0].key.objectKey().int32value(), 100);
    EXPECT_TRUE(has("clear " + commandKey));
    EXPECT_TRUE(has("forget " + commandKey));

    // A refused call opens nothing, and the command record goes all the same.
    store.events.clear();
    server.injectFault({{"method", "ActionService/CreateMasterActionForSubActions"}, {"kind", "status"},
                        {"code", "internal"}, {"message", "no master today"}});
    // Waits for the forget event, because `shown` still holds the page of the first submit and a
    // wait on it would end at once.
    submit(*dialogs[0].first, [&] { return has("forget " + commandKey); });
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(has("clear " + commandKey));
    EXPECT_FALSE(errors.posted.empty()) << "the recording send posts the failure";
}

// Copy and Move differ here in method and title, so one loop serves both. Each pass makes three
// runs: browser closed, root picked, asset 6 picked. The first two must send nothing, and the
// third sends one request.
TEST_F(MasterActionCommandsTest, CopyAndMovePickTheDestinationSendTheActionsAndReloadTheBranch)
{
    miravolt_api::ObjectHeader destination;
    *destination.mutable_objectkey() = asset(6);
    struct Case {
        commands::RecordCommandPtr command;
        QString method;
        std::string title;
    };
    const std::vector<Case> cases{
        {commands::copyActionsRecordCommand(), "ActionService/CopyActions", "Copy Action To"},
        {commands::moveActionsRecordCommand(), "ActionService/MoveActions", "Move Action To"},
    };
    for (const Case &c : cases) {
        server.reset();
        browsers.clear();
        hierarchies->loads.clear();
        // Drops the focus left by the pass before. Otherwise the check for asset 0 at the end
        // could succeed without the command having set it.
        record::currentHierarchyFocus().blur();
        // The asset and the repeated 4 must go, leaving 4 and 5. Asset 5 and action 5 share a
        // number, so the filter has to go by type as well.
        selection.keys = {action(4), asset(5), action(4), action(5)};

        // Closed without a choice, or the root picked: nothing is sent.
        picked.reset();
        run(c.command, caller(ObjectType_Asset, 5));
        miravolt_api::ObjectHeader root;
        *root.mutable_objectkey() = asset(0);
        // The root is a filled header with id 0, not an empty answer, so the command has to turn
        // it down by its id.
        picked = root;
        run(c.command, caller(ObjectType_Action, 4));
        EXPECT_TRUE(requests(c.method).isEmpty()) << c.title;
        ASSERT_EQ(browsers.size(), 2u);
        EXPECT_EQ(browsers[0].title, c.title);
        EXPECT_EQ(browsers[0].root.int32value(), 0);
        EXPECT_EQ(browsers[0].selected.int32value(), 5) << "the caller asset is marked";
        // This caller was action 4, which is no asset to mark in the tree, so the browser starts
        // at asset 0.
        EXPECT_EQ(browsers[1].selected.objecttype(), ObjectType_Asset);
        EXPECT_EQ(browsers[1].selected.int32value(), 0) << "else the root";

        picked = destination;
        run(c.command, caller(ObjectType_Asset, 5));
        const QJsonArray sent = requests(c.method);
        ASSERT_EQ(sent.size(), 1) << c.title;
        EXPECT_EQ(sent[0].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 6);
        std::vector<int> ids;
        for (const QJsonValue &key : sent[0].toObject()["ActionObjectKeys"].toArray())
            ids.push_back(key.toObject()["int32Value"].toInt());
        EXPECT_EQ(ids, (std::vector<int>{4, 5})) << c.title;
        ASSERT_EQ(hierarchies->loads.size(), 1u);
        // The reload concerns just the destination's branch: objectKey 0 names the root of the
        // tree and nodeKey 6 the branch in it.
        const commands::LoadHierarchyParameters &load = hierarchies->loads[0];
        EXPECT_EQ(load.objectKey.int32value(), 0);
        EXPECT_EQ(load.nodeKey.int32value(), 6);
        EXPECT_TRUE(load.workstation);
        // Holds only if the three flags are all false.
        EXPECT_FALSE(load.purgeExisting || load.includeFiles || load.includeInactive);
        EXPECT_TRUE(load.nodes.empty());
        EXPECT_EQ(record::currentHierarchyFocus().current().objectKey().objecttype(), ObjectType_Asset);
        EXPECT_EQ(record::currentHierarchyFocus().current().objectKey().int32value(), 0);
        // The count runs on across both passes and is not reset, so it is checked as a minimum.
        EXPECT_GE(selection.cleared, 1) << "the framework clears the list's selection";
    }

    // A refused move keeps the record and reloads nothing.
    hierarchies->loads.clear();
    store.events.clear();
    server.injectFault({{"method", "ActionService/MoveActions"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "cannot move"}});
    // `picked` is still asset 6 and the selection still holds actions 4 and 5, so this run gets as
    // far as the call and fails there.
    run(commands::moveActionsRecordCommand(), caller(ObjectType_Asset, 5));
    EXPECT_TRUE(hierarchies->loads.empty());
    // Searching from position 0 compares just the start of the text, so an event beginning with
    // "clear " fails here whatever key follows.
    for (const std::string &event : store.events)
        EXPECT_NE(event.rfind("clear ", 0), 0u) << event;

    // A selection without actions still sends the call, with no action keys.
    selection.keys = {asset(5)};
    server.reset();
    // The destination is still asset 6, so the selection without actions is what sets this run
    // apart from the successful copy above.
    run(commands::copyActionsRecordCommand(), caller(ObjectType_Asset, 5));
    const QJsonArray empty = requests(QStringLiteral("ActionService/CopyActions"));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty[0].toObject()["ActionObjectKeys"].toArray().isEmpty());
}

} // namespace master_action_tests
