// The copies and moves of the register's objects and the order of a user hierarchy's nodes:
// who may run them, which sources they take of the selection, the picker each opens and what
// it takes of the pick, what is sent (to the fixture server, or to a recording send), and what
// follows a success, in order, over a fake command store and a recording tree store.
#include "command_test_support.h"
#include "recording_tree_store.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/copy_move_commands.h"

#include "record/controller_seams.h"
#include "record/current_object.h"

#include "api/helpers/info_notification.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/runtime/provider.h"
#include "meta/values/attribute_set_value.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace copy_move_tests {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using commands::SendResult;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using miravolt_api::ObjectType_Asset;
using testing_support::FixtureServer;

// The id alone identifies an object here. The value 0 yields the root of a type's tree, which
// several tests use as a pick; keyOf(ObjectType_Asset, 7), for example, prints as "Asset(7)" in
// the expected texts.
ObjectKey keyOf(ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// The key of the object itself, with neither parent nor command id. Events that name this key
// concern the object's own record, while those made with commandKey concern the record of one
// command run on it.
meta::RecordKey objectKey(ObjectType type, std::int32_t id)
{
    return meta::RecordKey(meta::RecordType::Object, keyOf(type, id), std::nullopt, std::nullopt, "");
}

// Differs from objectKey in the record type and the trailing command id, so two commands on the
// same object have separate keys. The id must be the text that the command's id() returns, or the
// expected events will not match.
meta::RecordKey commandKey(ObjectType type, std::int32_t id, const std::string &command)
{
    return meta::RecordKey(meta::RecordType::Command, keyOf(type, id), std::nullopt, std::nullopt, command);
}

// The picker answers with a header rather than a bare key, so picks are built here. Only the
// object key is filled in, since the tests need nothing else of the picked node.
ObjectHeader headerOf(ObjectType type, std::int32_t id)
{
    ObjectHeader header;
    *header.mutable_objectkey() = keyOf(type, id);
    return header;
}

// Builds what a screen hands to a command: a record already loaded with the given fields, and the
// key it was opened under. The parent goes into the record key only; the record itself is built
// from the object key.
record::CallerParameters caller(ObjectType type, std::int32_t id, std::vector<meta::RecordFieldMap::Entry> fields = {},
                                std::optional<ObjectKey> parent = std::nullopt)
{
    meta::Record record = record_testing::loadedRecord(keyOf(type, id), std::move(fields));
    const meta::RecordKey key(meta::RecordType::Object, keyOf(type, id), std::nullopt, parent);
    return record::CallerParameters{.recordKey = key, .record = record};
}

// An asset the user may edit, "Existing" unless `status` says otherwise.
record::CallerParameters editableAsset(std::int32_t id, std::string status = "Existing")
{
    // Permission 11 is the value with which the availability test expects both copying and moving
    // to be offered; with 5, or with no Permission field, it expects neither.
    return caller(ObjectType_Asset, id,
                  {{"Permission", record_testing::integer(11)}, {"Status", record_testing::text(std::move(status))}});
}

// The ticked keys of a list.
class FakeSelection final : public record::SelectionSource {
public:
    // Tests change this between runs, and the order matters: the first asset in it is preselected
    // in the picker, and the assets are sent in this order.
    std::vector<ObjectKey> keys;

    // Stays Asset even while the keys include an action, so the commands have to filter the keys
    // by their own type.
    miravolt_api::ObjectType initializeObjectType() const override { return ObjectType_Asset; }
    std::string stringContainingSelectedObjectIDs() const override { return ""; }
    // Derived from the keys so that the two answers cannot disagree. It is also true when only
    // actions are ticked, which is the case the multi-selection move has to refuse.
    bool hasSelectedKeys() const override { return !keys.empty(); }
    std::vector<ObjectKey> selectedObjectKeys() const override { return keys; }
};

// Holds one log, store.events, into which the fake dependencies, the tree store, the notification
// poster and the focus signal all write, so that a test can check the order across them. A test
// sets `picked`, the selection and perhaps `answer`, then goes through run() for the full path to
// the fixture server or through prepare() for a send it controls, and compares the log.
class CopyMoveCommandsTest : public ::testing::Test {
protected:
    CopyMoveCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  // Joins the button labels so that one string shows them all: a single OK gives
                  // "[OK]", while two labels A and B would give "[A / B]".
                  std::string buttons;
                  for (const auto &[label, action] : request.actions)
                      buttons += (buttons.empty() ? "" : " / ") + label;
                  // Logged before the hook runs, so whatever happens while the message is open
                  // comes after it in the log.
                  events().push_back("dialog " + request.message + " [" + buttons + "]");
                  if (whileTheDialogIsOpen)
                      whileTheDialogIsOpen();
                  co_return;
              },
              .showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  // The quoted title keeps an empty one visible: the attribute set's copy opens
                  // with '' and the asset's with 'Asset'.
                  events().push_back("open '" + request.title + "' " + request.key.toString());
                  co_return;
              },
              .workstationMode = [] { return true; },
              .showHierarchyBrowser = [this](QObject *, commands::HierarchyBrowserRequest request)
                  -> QCoro::Task<std::optional<ObjectHeader>> {
                  // The whole request is kept as well as the logged title, because the tests check
                  // its root, selected node and flags, and use the number of requests to tell how
                  // often the user was asked.
                  browsers.push_back(request);
                  events().push_back("pick " + request.title);
                  // This local is the user's pick and has nothing to do with the fixture's
                  // `answer`, which is the reply to a send. An empty optional stands for a picker
                  // closed without a choice.
                  const std::optional<ObjectHeader> answer = picked;
                  co_return answer;
              },
              .hierarchyStore = tree,
          }),
          m_info(api::setInfoNotificationPoster(
              [this](const api::InfoNotification &notice) {
                  // The prefix keeps an error notice from passing for a success notice with the
                  // same text.
                  events().push_back(std::string(notice.isError ? "error " : "info ") + notice.message.toStdString());
              }))
    {
        // The server is shared between tests, so its journal and the objects changed by an earlier
        // test have to go before a session is opened on it.
        server.reset();
        connect("4.4.3");
        // The selection is provided on the owner and not on the screen, so it is found by going up
        // from the screen and is still there when a test destroys the screen and makes another.
        meta::provide<record::SelectionSource>(&owner, &selection);
        screen = std::make_unique<QObject>(&owner);
        // The focus is reached through a global function and may still hold a node from an earlier
        // test. It is blurred before the signal is connected, so this clean-up leaves no event in
        // the log.
        record::currentHierarchyFocus().blur();
        m_focus = QObject::connect(&record::currentHierarchyFocus(), &record::CurrentObject::changed, [this] {
            events().push_back("focus " + record::currentHierarchyFocus().current().toString());
        });
    }
    ~CopyMoveCommandsTest() override
    {
        // The focus object outlives the fixture and the connection was made without a context
        // object, so Qt would not drop it by itself. Left connected, the lambda would write
        // through a dangling `this` at the next focus change.
        QObject::disconnect(m_focus);
        // Puts back the poster that the constructor replaced. The one installed there captures
        // `this` and must not stay behind after the fixture.
        api::setInfoNotificationPoster(std::move(m_info));
    }

    // The log lives in the command store, so the store's own events, such as those starting with
    // "state ", stand in sequence with the ones recorded here.
    std::vector<std::string> &events() { return store.events; }

    // May be called in the middle of a test to switch the server version the commands see. The old
    // session is closed first; the log, the selection and the server's journal carry over, so
    // request counts go on from before.
    void connect(std::string version)
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version),
                                                                .knowledgeBasePermission = "PermissionType_Edit",
                                                                .resourcesPermission = "PermissionType_Edit"});
    }

    // Takes the command's whole route, with the availability and enablement tests and a real
    // request to the fixture server, and waits for it to end. The context is where the command
    // looks for its selection; passing another object than the screen tests a place without one.
    void run(const RecordCommandPtr &command, record::CallerParameters parameters, QObject *context = nullptr)
    {
        testing_support::runTask(command->run(context ? context : screen.get(), std::move(parameters), nullptr));
    }

    // The command's prepare step for the caller, the form holding `held` when given; the send
    // records the command's text and answers `answer`.
    void prepare(const RecordCommandPtr &command, const record::CallerParameters &parameters,
                 std::optional<SendResult> held = std::nullopt)
    {
        QObject *context = screen.get();
        // The callback captures locals by reference. That holds because runTask below finishes the
        // task before this method returns.
        auto running = command->init(parameters, [&](FormState form) {
            // Puts an earlier result into the form before the prepare step sees it, which is how a
            // form restored with its outcome is imitated.
            if (held)
                form = form.withResult(*held);
            return command->prepareCommand(context, std::move(form), [this](FormState form) -> QCoro::Task<SendResult> {
                // The text is taken at the moment of sending, so it shows the command after the
                // pick was merged into it, not as it was first built.
                sent.push_back(form.command()->ShortDebugString());
                events().push_back("send");
                // Runs after "send" is logged and before the answer is returned, so a screen
                // destroyed here is gone by the time the command handles its success.
                if (duringTheSend)
                    duringTheSend();
                co_return answer;
            });
        });
        const meta::Result<> outcome = testing_support::runTask(std::move(running));
        // Overwritten by each prepare, so it tells of the last one only. It is empty after a
        // success and also after a failure that carries no message.
        failure = outcome.isFailure() && outcome.error()->message() ? *outcome.error()->message() : "";
    }

    // The events after the last one starting with `mark`; all without one.
    std::vector<std::string> eventsAfter(const std::string &mark) const
    {
        std::size_t from = 0;
        // Goes through the whole log without stopping, so the last match wins. For {"state a",
        // "send", "state b", "focus x"} and the mark "state ", `from` becomes 1 and then 3, which
        // leaves {"focus x"}. A log that ends with the mark gives an empty list.
        for (std::size_t i = 0; i < store.events.size(); ++i)
            if (store.events[i].rfind(mark, 0) == 0)
                from = i + 1;
        return {store.events.begin() + static_cast<std::ptrdiff_t>(from), store.events.end()};
    }

    // Strips the journal down to the request bodies, oldest first. It covers the whole test and
    // includes calls the server refused, so later expectations have to count the earlier runs too.
    QJsonArray requests(const QString &method)
    {
        QJsonArray out;
        for (const QJsonValue &call : server.journal(method))
            out.append(call.toObject()["request"]);
        return out;
    }

    static std::vector<int> ids(const QJsonArray &keys)
    {
        // Reads the integer form of a key only; toInt() gives 0 for a key without one, which would
        // then show up as a wrong id in the comparison.
        std::vector<int> out;
        for (const QJsonValue &key : keys)
            out.push_back(key.toObject()["int32Value"].toInt());
        return out;
    }

    // Wraps a reply message as the result of a successful send. The message is moved into a shared
    // constant object, which the result can hold after the caller's copy is gone.
    template <typename Message>
    static SendResult success(Message message)
    {
        return SendResult::success(std::make_shared<const Message>(std::move(message)));
    }

    // A reference to the shared server, declared first because the session is opened on it.
    FixtureServer &server = FixtureServer::shared();
    // Optional so that connect() can end one session and open another on the same server.
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    RecordedErrors errors;
    // The cached action category 3 sits under 1.
    std::shared_ptr<TreeStore> tree = std::make_shared<TreeStore>(store.events, std::map<int, int>{{3, 1}});
    // Declared before the screen, which is its child. Members are destroyed in reverse order, so
    // the screen is deleted first and detaches itself, and the owner does not delete it a second
    // time.
    QObject owner;
    FakeSelection selection;
    // Stands for the screen a command was started on. Resetting it imitates the user leaving the
    // screen while a command is still running.
    std::unique_ptr<QObject> screen;
    // What the picker will answer the next time it opens. It stays set between runs until a test
    // changes or resets it.
    std::optional<ObjectHeader> picked;
    std::vector<commands::HierarchyBrowserRequest> browsers;
    std::function<void()> whileTheDialogIsOpen;
    std::function<void()> duringTheSend;
    // The reply of the recording send in prepare(); run() does not use it. Empty means a success
    // that carries no message.
    SendResult answer = SendResult::empty();
    std::vector<std::string> sent;
    std::string failure;

private:
    // Has to stay below the store and the tree: members are initialised in declaration order, and
    // the initialiser copies `tree` and installs lambdas that write to the store's log. For the
    // same reason it is torn down before them.
    commands::ScopedCommandDependencies m_dependencies;
    api::InfoNotificationPoster m_info;
    QMetaObject::Connection m_focus;
};

TEST_F(CopyMoveCommandsTest, WhoMayCopyAndMoveAssets)
{
    const RecordCommandPtr copy = commands::newCopyAssetRecordCommand();
    const RecordCommandPtr move = commands::newMoveAssetRecordCommand();
    EXPECT_EQ(copy->id() + " " + copy->caption(), "copy_asset Copy");
    EXPECT_EQ(move->id() + " " + move->caption(), "move_asset Move");
    struct Case {
        const char *version;
        record::CallerParameters asset;
        bool copies;
        bool moves;
    };
    // The first two rows set the version from which copying is offered, 4.0.2, while moving is
    // offered before it as well. The third shows that a disposed asset can be moved but not
    // copied. In the last two the permission is too low or absent, and neither is offered.
    const std::vector<Case> cases{
        {"4.0.2", editableAsset(4), true, true},
        {"4.0.1", editableAsset(4), false, true},
        {"4.4.3", editableAsset(4, "Disposed"), false, true},
        {"4.4.3", caller(ObjectType_Asset, 4, {{"Permission", record_testing::integer(5)}}), false, false},
        {"4.4.3", caller(ObjectType_Asset, 4), false, false},
    };
    for (const Case &c : cases) {
        // The session is switched before the checks because availability is read from the current
        // session's version, not from the caller.
        connect(c.version);
        EXPECT_EQ(copy->commandAvailable(c.asset), c.copies) << c.version;
        EXPECT_EQ(move->commandAvailable(c.asset), c.moves) << c.version;
    }

    // The members of a selection: from 4.4.3 only, on the asset tabs, always for a selection.
    const RecordCommandPtr copyMulti = commands::newCopyAssetRecordCommandForMultipleSelection();
    const RecordCommandPtr moveMulti = commands::newMoveAssetRecordCommandForMultiSelection();
    EXPECT_EQ(copyMulti->id(), "copy_asset_multi");
    EXPECT_EQ(moveMulti->id(), "move_asset_multi_selection");
    for (const char *version : {"4.4.2", "4.4.3"}) {
        connect(version);
        const bool from443 = std::string(version) == "4.4.3";
        for (const RecordCommandPtr &command : {copyMulti, moveMulti}) {
            // This caller has no Permission field, for which the single-asset members above are
            // unavailable. The selection members are offered all the same, so here the version
            // decides.
            EXPECT_EQ(command->commandAvailable(caller(ObjectType_Asset, 4)), from443) << command->id() << version;
            EXPECT_EQ(command->isCommandAvailableOnRecordTab(ObjectType_Asset), from443) << command->id() << version;
            EXPECT_FALSE(command->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action)) << command->id();
            // Holds for both versions, unlike the two checks above that depend on the version.
            EXPECT_TRUE(command->commandSupportsMultipleSelection(caller(ObjectType_Asset, 4))) << command->id();
        }
    }

    // Copying a selection needs ids in the caller's key.
    ObjectKey listed = keyOf(ObjectType_Asset, 0);
    listed.set_stringvalue("[4, 5]");
    record::CallerParameters withIds = caller(ObjectType_Asset, 4);
    withIds.recordKey = meta::RecordKey(meta::RecordType::Object, listed);
    EXPECT_TRUE(copyMulti->commandEnabled(withIds));
    // The caller's key names a single asset and holds no list, so the run stops at the enablement
    // test and posts an error instead of opening the picker.
    run(copyMulti, caller(ObjectType_Asset, 4));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].message(), "Copy is disabled");

    // Moving a selection needs an asset among the selected keys, whatever the caller's key holds:
    // the page's own asset is never taken for it.
    record::CallerParameters onTab = withIds;
    // The context leads the command to the selection. Without it there would be no selected keys
    // to look at, only the caller's own key.
    onTab.context = screen.get();
    selection.keys = {keyOf(miravolt_api::ObjectType_Action, 1)};
    // The key still lists assets 4 and 5, yet the move is disabled because the only ticked key is
    // an action.
    EXPECT_FALSE(moveMulti->commandEnabled(onTab));
    selection.keys.push_back(keyOf(ObjectType_Asset, 5));
    EXPECT_TRUE(moveMulti->commandEnabled(onTab));
    selection.keys = {};
    record::CallerParameters page = caller(ObjectType_Asset, 4);
    page.context = screen.get();
    // Run with nothing ticked on the page of asset 4. The checks below show that it stopped before
    // the picker, so asset 4 was not moved in place of a selection.
    run(moveMulti, page);
    ASSERT_EQ(errors.posted.size(), 2u);
    EXPECT_EQ(errors.posted[1].message(), "Move is disabled");
    EXPECT_TRUE(browsers.empty());
    EXPECT_TRUE(requests("AssetService/MoveAsset").isEmpty());
}

TEST_F(CopyMoveCommandsTest, CopyingAssetsCopiesTheSelectedAssetsUnderThePickedParentAndOpensTheCopies)
{
    const RecordCommandPtr copy = commands::newCopyAssetRecordCommand();
    // Mixes in an action and puts 5 before 3, so that both the filter by type and the kept order
    // show in the request.
    selection.keys = {keyOf(miravolt_api::ObjectType_Action, 1), keyOf(ObjectType_Asset, 5), keyOf(ObjectType_Asset, 3)};

    // Closed, or the root picked: nothing is sent, nothing shown.
    run(copy, editableAsset(4));
    // The id 0 is the root of the asset tree. The picker shows it as the top node, but for a copy
    // of assets it does not count as a destination.
    picked = headerOf(ObjectType_Asset, 0);
    run(copy, editableAsset(4));
    EXPECT_TRUE(requests("AssetService/CopyAsset").isEmpty());
    // Both runs did open the picker, so the missing request comes from the answer and not from a
    // command that was refused earlier.
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(browsers[0].title, "Copy Asset");
    EXPECT_EQ(meta::objectKeyString(browsers[0].root), "Asset(0)");
    EXPECT_EQ(meta::objectKeyString(browsers[0].selected), "Asset(5)") << "the first selected asset";
    EXPECT_FALSE(browsers[0].readOnly || browsers[0].showViewAction || browsers[0].shouldShowOrganizationRoot ||
                 browsers[0].shouldHideDeletedNode || browsers[0].shouldHideSelectedNode);
    // Closing the picker is a normal way out and posts no error.
    EXPECT_TRUE(errors.posted.empty());

    picked = headerOf(ObjectType_Asset, 7);
    run(copy, editableAsset(4));
    const QJsonArray sentCopies = requests("AssetService/CopyAsset");
    ASSERT_EQ(sentCopies.size(), 1);
    EXPECT_EQ(ids(sentCopies[0].toObject()["AssetObjectKeys"].toArray()), (std::vector<int>{5, 3})) << "only the assets, in order";
    EXPECT_EQ(sentCopies[0].toObject()["ParentID"].toInt(), 7);
    // The fixture numbers new objects from 100.
    const std::vector<int> copies{100, 101};
    // Both sources are cleared and forgotten first, then the tree is loaded down to the new parent
    // 7 and that parent gets the focus. The message comes next and the pages of the copies last,
    // since they wait for it to be closed.
    EXPECT_EQ(eventsAfter("state "), (std::vector<std::string>{
                                         "clear " + objectKey(ObjectType_Asset, 5).toString(),
                                         "forget " + objectKey(ObjectType_Asset, 5).toString(),
                                         "clear " + objectKey(ObjectType_Asset, 3).toString(),
                                         "forget " + objectKey(ObjectType_Asset, 3).toString(),
                                         "load Asset(0) Asset(7) workstation purge",
                                         "focus " + objectKey(ObjectType_Asset, 7).toString(),
                                         "dialog The copy operation completed successfully. [OK]",
                                         "open 'Asset' " + objectKey(ObjectType_Asset, copies[0]).toString(),
                                         "open 'Asset' " + objectKey(ObjectType_Asset, copies[1]).toString(),
                                     }));

    // Nothing selected: the command's own asset. Before 4.4.3 it goes as AssetID alone.
    connect("4.4.2");
    // With the list empty the command falls back on the caller's asset, both in the request and as
    // the node preselected in the picker.
    selection.keys = {};
    run(copy, editableAsset(4));
    const QJsonArray older = requests("AssetService/CopyAsset");
    // The journal still holds the request made under 4.4.3, so the one of interest is at index 1.
    ASSERT_EQ(older.size(), 2);
    EXPECT_EQ(older[1].toObject()["AssetID"].toInt(), 4);
    EXPECT_FALSE(older[1].toObject().contains("AssetObjectKeys"));
    EXPECT_EQ(meta::objectKeyString(browsers.back().selected), "Asset(4)");

    // Without a selection above the screen the run fails before the picker.
    const std::size_t asked = browsers.size();
    // Has no parent, so the search for a selection finds none. That differs from an empty
    // selection, which is a valid answer and leads to the caller's own asset.
    QObject alone;
    run(copy, editableAsset(4), &alone);
    EXPECT_EQ(browsers.size(), asked);
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key.toString(), editableAsset(4).recordKey.toString()) << "posted for the caller";
}

TEST_F(CopyMoveCommandsTest, ACopyOpensNothingOnceTheScreenIsGoneOrWhenTheServerNamesNoCopy)
{
    const RecordCommandPtr copy = commands::newCopyAssetRecordCommand();
    picked = headerOf(ObjectType_Asset, 2);
    miravolt_api::CopyAssetResult two;
    *two.add_copiedobjectkeys() = keyOf(ObjectType_Asset, 8);
    *two.add_copiedobjectkeys() = keyOf(ObjectType_Asset, 9);

    // The reply names two copies, so pages would be opened if the screen were still there.
    answer = success(two);
    whileTheDialogIsOpen = [this] { screen.reset(); };
    prepare(copy, editableAsset(4));
    // Had no message been shown, eventsAfter would return the whole log, which holds at least the
    // pick. The zero therefore proves both that the message appeared and that nothing followed it.
    EXPECT_EQ(eventsAfter("dialog ").size(), 0u) << "the screen was left while the message was open";

    // The previous step destroyed the screen, and prepare() needs a living one as its context. The
    // hook is removed too, or the new screen would go the same way.
    screen = std::make_unique<QObject>(&owner);
    whileTheDialogIsOpen = {};
    answer = success(miravolt_api::CopyAssetResult());
    prepare(copy, editableAsset(4));
    // The message is the last event, so a success without copied keys opens no page, though the
    // screen is still there.
    EXPECT_EQ(eventsAfter("send").back(), "dialog The copy operation completed successfully. [OK]") << "the message only";

    // A screen gone before the message: no message, no page; the caches are brought in step.
    answer = success(two);
    duringTheSend = [this] { screen.reset(); };
    prepare(copy, editableAsset(4));
    const std::vector<std::string> after = eventsAfter("send");
    // Nothing is ticked, so asset 4 is the source, and its record is the first to be cleared even
    // though no one is left to see the result.
    EXPECT_EQ(after.front(), "clear " + objectKey(ObjectType_Asset, 4).toString());
    for (const std::string &event : after)
        EXPECT_TRUE(event.rfind("dialog", 0) != 0 && event.rfind("open", 0) != 0) << event;
}

// One row of the table below: a command, the object it is run on, what its picker must look like
// and what is sent for a given pick.
struct Style {
    std::function<RecordCommandPtr()> factory;
    // The type and id of the source object. For standard inspections and defects the type differs
    // from that of the picker's root, which is an asset type.
    ObjectType type;
    int id;
    std::string title;
    // Root and preselected node are written as text, such as "Location(0)" and "Location(3)", so a
    // mismatch can be read in the test output.
    std::string root;
    std::string selected;
    // True where the root is a valid destination. For such a row the root pick must lead to one
    // send, for the others to none.
    bool rootTaken;
    // True for the resource members, whose picker shows the organisation root and hides both
    // deleted nodes and the selected one.
    bool resourcePicker;
    // The node picked, and the command sent with it.
    ObjectHeader pick;
    // The one-line debug text of the command message, so an extra field or a missing one fails the
    // row as well as a wrong id.
    std::string sent;
};

// Writes one key field as protobuf's one-line debug text does: keyText("ParentObjectKey",
// "ObjectType_ActionCategory", 2) gives "ParentObjectKey { objectType: ObjectType_ActionCategory
// int32Value: 2 }".
std::string keyText(const char *field, const std::string &type, int id)
{
    return std::string(field) + " { objectType: " + type + " int32Value: " + std::to_string(id) + " }";
}

TEST_F(CopyMoveCommandsTest, EachMemberPicksItsDestinationInItsStyle)
{
    using namespace commands;
    using miravolt_api::ObjectType_ActionCategory;
    using miravolt_api::ObjectType_AssetType;
    using miravolt_api::ObjectType_ResourceL;
    // Standard inspections and defects use the same message fields for copying and moving, so
    // these texts serve both rows.
    const std::string insp = keyText("StdInspectionObjectKey", "ObjectType_StandardInspection", 41);
    const std::string defect = keyText("StandardDefectObjectKey", "ObjectType_StandardDefect", 31);
    const std::string target = keyText("TargetTypeObjectKey", "ObjectType_AssetType", 5);
    // The rows fall into groups. The tree members send plain ids and refuse the root, and their
    // picker opens on the source. The standard inspection and defect members pick an asset type,
    // so their source cannot be preselected and the picker opens at the root. The resource and
    // action category members send whole keys and accept the root.
    const std::vector<Style> styles{
        {newCopyAssetTypeRecordCommand, ObjectType_AssetType, 5, "Copy Asset Type", "AssetType(0)", "AssetType(5)", false, false,
         headerOf(ObjectType_AssetType, 1), "AssetTypeID: 5 ParentID: 1"},
        {newCopyLocationSetCommand, miravolt_api::ObjectType_Location, 3, "Select location to copy", "Location(0)", "Location(3)",
         false, false, headerOf(miravolt_api::ObjectType_Location, 4), "locationID: 3 TargetID: 4"},
        {newCopyFunctionCommand, miravolt_api::ObjectType_Function, 2, "Select location to copy", "Function(0)", "Function(2)",
         false, false, headerOf(miravolt_api::ObjectType_Function, 4), "FunctionID: 2 TargetID: 4"},
        {newCopyOrganisationUnitCommand, miravolt_api::ObjectType_OrganisationUnit, 3, "Select organisationUnit to copy",
         "OrganisationUnit(0)", "OrganisationUnit(3)", false, false, headerOf(miravolt_api::ObjectType_OrganisationUnit, 2),
         "OrganisationUnitID: 3 TargetID: 2"},
        {newMoveAssetTypeRecordCommand, ObjectType_AssetType, 4, "Move Asset", "AssetType(0)", "AssetType(4)", false, false,
         headerOf(ObjectType_AssetType, 2), "AssetTypeID: 4 ParentID: 2"},
        {newMoveLocationRecordCommand, miravolt_api::ObjectType_Location, 5, "Select inherited location to move to", "Location(0)",
         "Location(5)", false, false, headerOf(miravolt_api::ObjectType_Location, 2), "locationID: 5 ParentID: 2"},
        {newMoveFunctionRecordCommand, miravolt_api::ObjectType_Function, 4, "Select inherited function to move to", "Function(0)",
         "Function(4)", false, false, headerOf(miravolt_api::ObjectType_Function, 1), "FunctionID: 4 ParentID: 1"},
        {newMoveOrganisationUnitRecordCommand, miravolt_api::ObjectType_OrganisationUnit, 3,
         "Select inherited organisationUnit to move to", "OrganisationUnit(0)", "OrganisationUnit(3)", false, false,
         headerOf(miravolt_api::ObjectType_OrganisationUnit, 2), "OrganisationUnitID: 3 ParentID: 2"},
        {copyStandardInspectionCommand, miravolt_api::ObjectType_StandardInspection, 41, "Copy Standard Inspection", "AssetType(0)",
         "AssetType(0)", false, false, headerOf(ObjectType_AssetType, 5), insp + " " + target},
        {copyStandardDefectCommand, miravolt_api::ObjectType_StandardDefect, 31, "Copy Standard Defect", "AssetType(0)",
         "AssetType(0)", false, false, headerOf(ObjectType_AssetType, 5), defect + " " + target},
        {moveStandardInspectionCommand, miravolt_api::ObjectType_StandardInspection, 41, "Move Standard Inspection", "AssetType(0)",
         "AssetType(0)", false, false, headerOf(ObjectType_AssetType, 5), insp + " " + target},
        {moveStandardDefectCommand, miravolt_api::ObjectType_StandardDefect, 31, "Move Standard Defect", "AssetType(0)",
         "AssetType(0)", false, false, headerOf(ObjectType_AssetType, 5), defect + " " + target},
        {copyResourceTypeCommand, ObjectType_ResourceL, 3, "Select a destination", "ResourceL(0)", "ResourceL(3)", true, true,
         headerOf(ObjectType_ResourceL, 1),
         keyText("ResourceObjectKey", "ObjectType_ResourceL", 3) + " " + keyText("ParentResourceObjectKey", "ObjectType_ResourceL", 1)},
        {moveResourceTypeCommand, ObjectType_ResourceL, 3, "Select a destination", "ResourceL(0)", "ResourceL(3)", true, true,
         headerOf(ObjectType_ResourceL, 1),
         keyText("ResourceObjectKey", "ObjectType_ResourceL", 3) + " " + keyText("ParentResourceObjectKey", "ObjectType_ResourceL", 1)},
        {copyActionCategoryCommand, ObjectType_ActionCategory, 3, "Select a destination", "ActionCategory(0)", "ActionCategory(3)",
         true, false, headerOf(ObjectType_ActionCategory, 2),
         keyText("CategoryObjectKey", "ObjectType_ActionCategory", 3) + " " + keyText("ParentObjectKey", "ObjectType_ActionCategory", 2)},
        {moveActionCategoryCommand, ObjectType_ActionCategory, 3, "Select a destination", "ActionCategory(0)", "ActionCategory(3)",
         true, false, headerOf(ObjectType_ActionCategory, 2),
         keyText("CategoryObjectKey", "ObjectType_ActionCategory", 3) + " " + keyText("ParentObjectKey", "ObjectType_ActionCategory", 2)},
    };
    // Each command is prepared three times, with the picker closed, with the root and with a real
    // node. Both lists are emptied per row so that the counts below concern this command only.
    for (const Style &s : styles) {
        const RecordCommandPtr command = s.factory();
        const std::string name = command->id();
        browsers.clear();
        sent.clear();
        EXPECT_TRUE(command->commandAvailable(caller(s.type, s.id))) << name;
        // Closed without a choice.
        picked.reset();
        prepare(command, caller(s.type, s.id));
        // The root.
        picked = headerOf(ObjectType(meta::rootObjectKeyForType(s.type == miravolt_api::ObjectType_StandardInspection ||
                                                                        s.type == miravolt_api::ObjectType_StandardDefect
                                                                    ? ObjectType_AssetType
                                                                    : s.type)
                                         ->objecttype()),
                          0);
        // The root belongs to the tree shown in the picker: that of the asset types for standard
        // inspections and defects, and that of the source's own type for the rest.
        prepare(command, caller(s.type, s.id));
        // This counts the closed picker's run too, so a command that sent without any choice would
        // break the number here.
        EXPECT_EQ(sent.size(), s.rootTaken ? 1u : 0u) << name << ": the root";
        sent.clear();
        picked = s.pick;
        prepare(command, caller(s.type, s.id));
        ASSERT_EQ(sent.size(), 1u) << name;
        EXPECT_EQ(sent[0], s.sent) << name;
        // One picker per run: neither the closed one nor the root makes the command ask again or
        // skip the question.
        ASSERT_EQ(browsers.size(), 3u) << name;
        // Taken from the run in which the picker was closed, which is enough because the request
        // is made before the pick is known.
        const commands::HierarchyBrowserRequest &request = browsers[0];
        EXPECT_EQ(request.title, s.title) << name;
        EXPECT_EQ(meta::objectKeyString(request.root), s.root) << name;
        EXPECT_EQ(meta::objectKeyString(request.selected), s.selected) << name;
        EXPECT_EQ(request.shouldShowOrganizationRoot && request.shouldHideDeletedNode && request.shouldHideSelectedNode,
                  s.resourcePicker)
            << name;
        EXPECT_FALSE(request.readOnly || request.showViewAction) << name;
        EXPECT_TRUE(failure.empty()) << name << ": " << failure;
    }

    // The attribute set has no destination: it sends at once.
    const RecordCommandPtr attributeSet = copyAttributeSetCommand();
    miravolt_api::AttributeSet set;
    set.set_attributetype(miravolt_api::ObjectType_Defect);
    // The copy takes the attribute type out of the set stored in the caller's record, so the
    // record has to carry this value under "AttributeSet".
    const auto value = std::make_shared<const meta::AttributeSetValue>(std::make_shared<const miravolt_api::AttributeSet>(set));
    browsers.clear();
    sent.clear();
    prepare(attributeSet, caller(miravolt_api::ObjectType_AttributeSet, 6, {{"AttributeSet", value}}));
    EXPECT_TRUE(browsers.empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], keyText("AttributeSetKey", "ObjectType_AttributeSet", 6) + " AttributeType: ObjectType_Defect");
    // Without a stored set the command cannot be built and nothing is sent.
    prepare(attributeSet, caller(miravolt_api::ObjectType_AttributeSet, 6));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_NE(failure.find("not loaded"), std::string::npos) << failure;
}

// One row of the table below: a command with its caller, pick and reply, and the exact events that
// must come after the send.
struct FollowUp {
    std::function<RecordCommandPtr()> factory;
    record::CallerParameters caller;
    // Empty for the attribute set alone, which opens no picker.
    std::optional<ObjectHeader> pick;
    SendResult answer;
    // The complete list in order, from just after "send" to the end of the log, so an unexpected
    // extra event fails the row too.
    std::vector<std::string> events;
    // The list editor's current record after the next frame.
    std::vector<std::string> shown;
};

TEST_F(CopyMoveCommandsTest, WhatFollowsEachSuccessInOrder)
{
    using namespace commands;
    using miravolt_api::ObjectType_ActionCategory;
    using miravolt_api::ObjectType_AssetType;
    using miravolt_api::ObjectType_Location;
    // These replies carry ids that appear nowhere in their rows' callers or picks, 9 and 15, so an
    // expected event with such an id can only come from the reply.
    miravolt_api::CopyAssetTypeResult copiedType;
    *copiedType.add_copiedobjectkeys() = keyOf(ObjectType_AssetType, 9);
    miravolt_api::CopyAttributeSetResult copiedSet;
    *copiedSet.mutable_attributesetkey() = keyOf(miravolt_api::ObjectType_AttributeSet, 15);
    miravolt_api::AttributeSet set;
    set.set_attributetype(ObjectType_Asset);
    const auto setValue = std::make_shared<const meta::AttributeSetValue>(std::make_shared<const miravolt_api::AttributeSet>(set));
    // Shortens the table: gives the text of a command's record key as the events print it.
    const auto cmd = [](ObjectType type, int id, const std::string &command) { return commandKey(type, id, command).toString(); };
    const SendResult none = SendResult::empty();
    // The action category rows load ActionCategory(1) though 0 or 2 was picked, because 1 is the
    // parent the cached tree knows for category 3. The resource copy focuses its source, 3, and
    // hands the new id 12 to the list editor. Copies of locations, functions and organisation
    // units load from the source to the target and clear nothing.
    const std::vector<FollowUp> cases{
        {newCopyAssetTypeRecordCommand, caller(ObjectType_AssetType, 5), headerOf(ObjectType_AssetType, 1), success(copiedType),
         {"clear " + cmd(ObjectType_AssetType, 5, "copy_asset_type"), "forget " + cmd(ObjectType_AssetType, 5, "copy_asset_type"),
          "load AssetType(0) AssetType(1) workstation", "focus " + objectKey(ObjectType_AssetType, 9).toString()}},
        // Without a copied key nothing is focused.
        {newCopyAssetTypeRecordCommand, caller(ObjectType_AssetType, 5), headerOf(ObjectType_AssetType, 1),
         success(miravolt_api::CopyAssetTypeResult()),
         {"clear " + cmd(ObjectType_AssetType, 5, "copy_asset_type"), "forget " + cmd(ObjectType_AssetType, 5, "copy_asset_type"),
          "load AssetType(0) AssetType(1) workstation"}},
        {newCopyLocationSetCommand, caller(ObjectType_Location, 3), headerOf(ObjectType_Location, 4), none,
         {"load Location(3) Location(4) workstation", "focus " + cmd(ObjectType_Location, 3, "copy_location")}},
        {newCopyFunctionCommand, caller(miravolt_api::ObjectType_Function, 2), headerOf(miravolt_api::ObjectType_Function, 4), none,
         {"load Function(2) Function(4) workstation", "focus " + cmd(miravolt_api::ObjectType_Function, 2, "copy_function")}},
        {newCopyOrganisationUnitCommand, caller(miravolt_api::ObjectType_OrganisationUnit, 3),
         headerOf(miravolt_api::ObjectType_OrganisationUnit, 2), none,
         {"load OrganisationUnit(3) OrganisationUnit(2) workstation",
          "focus " + cmd(miravolt_api::ObjectType_OrganisationUnit, 3, "copy_organisationUnit")}},
        {copyStandardInspectionCommand, caller(miravolt_api::ObjectType_StandardInspection, 41), headerOf(ObjectType_AssetType, 5), none,
         {"clear " + cmd(miravolt_api::ObjectType_StandardInspection, 41, "copy_standard_inspection_command"),
          "forget " + cmd(miravolt_api::ObjectType_StandardInspection, 41, "copy_standard_inspection_command"),
          "info The Copy Standard Inspection operation completed successfully"}},
        {copyStandardDefectCommand, caller(miravolt_api::ObjectType_StandardDefect, 31), headerOf(ObjectType_AssetType, 5), none,
         {"clear " + cmd(miravolt_api::ObjectType_StandardDefect, 31, "copy_standard_defect_command"),
          "forget " + cmd(miravolt_api::ObjectType_StandardDefect, 31, "copy_standard_defect_command"),
          "info The Copy Standard Defect operation completed successfully"}},
        {moveStandardInspectionCommand, caller(miravolt_api::ObjectType_StandardInspection, 41), headerOf(ObjectType_AssetType, 5), none,
         {"clear " + cmd(miravolt_api::ObjectType_StandardInspection, 41, "move_standard_inspection_command"),
          "forget " + cmd(miravolt_api::ObjectType_StandardInspection, 41, "move_standard_inspection_command"),
          "info The Move Standard Inspection operation completed successfully"}},
        {moveStandardDefectCommand, caller(miravolt_api::ObjectType_StandardDefect, 31), headerOf(ObjectType_AssetType, 5), none,
         {"clear " + cmd(miravolt_api::ObjectType_StandardDefect, 31, "move_standard_defect_command"),
          "forget " + cmd(miravolt_api::ObjectType_StandardDefect, 31, "move_standard_defect_command"),
          "info The Move Standard Defect operation completed successfully"}},
        {copyResourceTypeCommand, caller(miravolt_api::ObjectType_ResourceL, 3), headerOf(miravolt_api::ObjectType_ResourceL, 1),
         success(numberResult(12)),
         {"refresh ResourceL(0) ResourceL(3) clear", "focus " + objectKey(miravolt_api::ObjectType_ResourceL, 3).toString(), "trigger",
          "clear " + cmd(miravolt_api::ObjectType_ResourceL, 3, "copy_resource_type_command"),
          "forget " + cmd(miravolt_api::ObjectType_ResourceL, 3, "copy_resource_type_command")},
         {"ResourceL(12)"}},
        {copyAttributeSetCommand, caller(miravolt_api::ObjectType_AttributeSet, 6, {{"AttributeSet", setValue}}), std::nullopt,
         success(copiedSet),
         {"clear " + cmd(miravolt_api::ObjectType_AttributeSet, 6, "copy_attribute_set"),
          "open '' " + objectKey(miravolt_api::ObjectType_AttributeSet, 15).toString()}},
        {copyActionCategoryCommand, caller(ObjectType_ActionCategory, 3), headerOf(ObjectType_ActionCategory, 0), success(numberResult(7)),
         {"clear " + cmd(ObjectType_ActionCategory, 3, "copy_action_category_command"),
          "forget " + cmd(ObjectType_ActionCategory, 3, "copy_action_category_command"),
          "load ActionCategory(0) ActionCategory(1) workstation purge", "focus " + objectKey(ObjectType_ActionCategory, 1).toString()},
         {"ActionCategory(7)"}},
        {moveActionCategoryCommand, caller(ObjectType_ActionCategory, 3), headerOf(ObjectType_ActionCategory, 2), success(numberResult(3)),
         {"clear " + cmd(ObjectType_ActionCategory, 3, "move_action_category_command"),
          "forget " + cmd(ObjectType_ActionCategory, 3, "move_action_category_command"),
          "load ActionCategory(0) ActionCategory(1) workstation purge", "focus " + objectKey(ObjectType_ActionCategory, 1).toString()},
         {"ActionCategory(3)"}},
        // The asset type's move clears its record; the other tree moves leave it.
        {newMoveAssetTypeRecordCommand, caller(ObjectType_AssetType, 4), headerOf(ObjectType_AssetType, 2), none,
         {"clear " + cmd(ObjectType_AssetType, 4, "move_asset_type"), "forget " + cmd(ObjectType_AssetType, 4, "move_asset_type"),
          "move AssetType(4) under AssetType(2)", "focus " + cmd(ObjectType_AssetType, 4, "move_asset_type")}},
        {newMoveLocationRecordCommand, caller(ObjectType_Location, 5), headerOf(ObjectType_Location, 2), none,
         {"move Location(5) under Location(2)", "focus " + cmd(ObjectType_Location, 5, "move_location")}},
        {newMoveFunctionRecordCommand, caller(miravolt_api::ObjectType_Function, 4), headerOf(miravolt_api::ObjectType_Function, 1), none,
         {"move Function(4) under Function(1)", "focus " + cmd(miravolt_api::ObjectType_Function, 4, "move_function")}},
        {newMoveOrganisationUnitRecordCommand, caller(miravolt_api::ObjectType_OrganisationUnit, 3),
         headerOf(miravolt_api::ObjectType_OrganisationUnit, 2), none,
         {"move OrganisationUnit(3) under OrganisationUnit(2)",
          "focus " + cmd(miravolt_api::ObjectType_OrganisationUnit, 3, "move_organisation_unit")}},
    };
    RecordingListEditor editor;
    // Provided on the owner so that the commands find it from the screen, as they find the
    // selection. Rows without a list editor update must leave it empty.
    meta::provide<commands::ListEditorAccess>(&owner, &editor);
    for (const FollowUp &c : cases) {
        const RecordCommandPtr command = c.factory();
        // Starts the row from no focus, so that a node focused by the row before counts as a
        // change again. Both action category rows, for example, focus ActionCategory(1). Anything
        // logged here falls before "send" and is cut off.
        record::currentHierarchyFocus().blur();
        editor.current.clear();
        picked = c.pick;
        answer = c.answer;
        prepare(command, c.caller);
        // The list editor is updated in a later turn of the event loop, so the comparison below
        // would come too early without this.
        testing_support::processPendingEvents();
        EXPECT_EQ(eventsAfter("send"), c.events) << command->id();
        EXPECT_EQ(editor.current, c.shown) << command->id();
    }
}

TEST_F(CopyMoveCommandsTest, ARestoredResultStandsInForTheSendWhereTheStyleReusesIt)
{
    const RecordCommandPtr inspection = commands::copyStandardInspectionCommand();
    const record::CallerParameters item = caller(miravolt_api::ObjectType_StandardInspection, 41);
    picked = headerOf(miravolt_api::ObjectType_AssetType, 5);

    // A held failure ends the command: nothing is asked, sent or refreshed.
    prepare(inspection, item, SendResult(serverFailure()));
    EXPECT_TRUE(browsers.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(eventsAfter("title ").empty());

    // A held success goes on to the follow-up without asking or sending again.
    prepare(inspection, item, SendResult::empty());
    EXPECT_TRUE(browsers.empty());
    EXPECT_TRUE(sent.empty());
    // The notice is the same one a fresh send leads to, so a restored success is completed like a
    // new one.
    EXPECT_EQ(eventsAfter("title ").back(), "info The Copy Standard Inspection operation completed successfully");

    // A tree-by-id member always asks and sends.
    prepare(commands::newCopyLocationSetCommand(), caller(miravolt_api::ObjectType_Location, 3), SendResult::empty());
    picked = headerOf(miravolt_api::ObjectType_Location, 4);
    prepare(commands::newCopyLocationSetCommand(), caller(miravolt_api::ObjectType_Location, 3), SendResult::empty());
    // Counts both runs above, each of which sent in spite of the held success. The first still had
    // the asset type from the start of the test as its pick.
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(CopyMoveCommandsTest, MovingAnAssetTellsTheUserBeforeTheCachedTreeFollows)
{
    const RecordCommandPtr move = commands::newMoveAssetRecordCommand();
    selection.keys = {keyOf(ObjectType_Asset, 5), keyOf(ObjectType_Asset, 3)};
    picked = headerOf(ObjectType_Asset, 7);
    // The asset is disposed, which rules out a copy but not a move. Its id, 4, must not appear in
    // the request, since 5 and 3 are ticked.
    run(move, editableAsset(4, "Disposed"));
    const QJsonArray moves = requests("AssetService/MoveAsset");
    ASSERT_EQ(moves.size(), 1) << "one call for the selection";
    EXPECT_EQ(ids(moves[0].toObject()["AssetObjectKeys"].toArray()), (std::vector<int>{5, 3}));
    EXPECT_EQ(moves[0].toObject()["ParentID"].toInt(), 7);
    EXPECT_EQ(browsers.at(0).title, "Move Asset");
    EXPECT_EQ(meta::objectKeyString(browsers.at(0).selected), "Asset(5)");
    // The order is the reverse of the copy's: the message comes first and the caches follow. Both
    // assets have their records cleared, while the tree move and the focus concern asset 5 alone.
    EXPECT_EQ(eventsAfter("state "), (std::vector<std::string>{
                                         "dialog The move operation completed successfully. [OK]",
                                         "clear " + objectKey(ObjectType_Asset, 5).toString(),
                                         "forget " + objectKey(ObjectType_Asset, 5).toString(),
                                         "clear " + objectKey(ObjectType_Asset, 3).toString(),
                                         "forget " + objectKey(ObjectType_Asset, 3).toString(),
                                         "move Asset(5) under Asset(7)",
                                         "focus " + objectKey(ObjectType_Asset, 5).toString(),
                                     }))
        << "only the first is moved in the cached tree";

    // A refused move (under its own child) does nothing more.
    selection.keys = {};
    picked = headerOf(ObjectType_Asset, 8);
    run(move, editableAsset(7));
    // The second call reached the server and was refused there; the client does not check for this
    // itself.
    EXPECT_EQ(requests("AssetService/MoveAsset").size(), 2);
    EXPECT_EQ(errors.posted.size(), 1u);
    // Empty because a state event is the last thing in the log: no message, no clearing and no
    // move in the tree came after it.
    EXPECT_EQ(eventsAfter("state ").size(), 0u);

    // The screen left before the answer: no message, the caches still follow.
    duringTheSend = [this] { screen.reset(); };
    picked = headerOf(ObjectType_Asset, 7);
    prepare(move, editableAsset(4));
    // The same steps as after a message that was read, only without the message: the tree and the
    // focus follow the server although the screen is gone.
    EXPECT_EQ(eventsAfter("send"), (std::vector<std::string>{
                                       "clear " + objectKey(ObjectType_Asset, 4).toString(),
                                       "forget " + objectKey(ObjectType_Asset, 4).toString(),
                                       "move Asset(4) under Asset(7)",
                                       "focus " + objectKey(ObjectType_Asset, 4).toString(),
                                   }));
}

TEST_F(CopyMoveCommandsTest, TheSelectionMembersSendTheSelectedAssetsAndTheMoveNeverThePagesOwn)
{
    const RecordCommandPtr move = commands::newMoveAssetRecordCommandForMultiSelection();
    // A valid destination is ready from the start, so whenever nothing is sent below, it is not
    // for want of a pick.
    picked = headerOf(ObjectType_Asset, 7);
    record::CallerParameters onTab = caller(ObjectType_Asset, 4);
    onTab.context = screen.get();
    // Were the command run without its enablement test, nothing would be picked or sent.
    selection.keys = {keyOf(miravolt_api::ObjectType_Action, 1)};
    // Calls the prepare step directly with an empty command, going past both init and the
    // enablement test. The step has to look for an asset among the ticked keys itself and stop
    // when it finds none.
    testing_support::runTask(move->prepareCommand(screen.get(), FormState(commandKey(ObjectType_Asset, 4, move->id()),
                                                                          std::make_shared<const miravolt_api::MoveAssetCommand>()),
                                                  [this](FormState) -> QCoro::Task<SendResult> {
                                                      sent.push_back("sent");
                                                      co_return SendResult::empty();
                                                  }));
    EXPECT_TRUE(browsers.empty());
    EXPECT_TRUE(sent.empty());

    // The selected assets replace whatever the caller's key named.
    selection.keys = {keyOf(ObjectType_Asset, 5)};
    prepare(move, onTab);
    ASSERT_EQ(sent.size(), 1u);
    // The debug text prints fields in the order of their numbers, so ParentID stands before the
    // keys. Asset 4, the page's own, does not appear.
    EXPECT_EQ(sent[0], "ParentID: 7 " + keyText("AssetObjectKeys", "ObjectType_Asset", 5));

    // Copying a selection likewise sends the selected assets in place of the ids of the caller's
    // key, and those ids only while nothing is selected.
    const RecordCommandPtr copy = commands::newCopyAssetRecordCommandForMultipleSelection();
    ObjectKey listed = keyOf(ObjectType_Asset, 0);
    // Lists 4 and 6 while the record belongs to asset 4 and the ticked asset is 3, so the three
    // possible sources can be told apart in what is sent.
    listed.set_stringvalue("[4, 6]");
    record::CallerParameters withIds = caller(ObjectType_Asset, 4);
    withIds.recordKey = meta::RecordKey(meta::RecordType::Object, listed);
    // A reply without copied keys is enough, since only the sent commands are of interest here.
    answer = success(miravolt_api::CopyAssetResult());
    selection.keys = {keyOf(ObjectType_Asset, 3)};
    prepare(copy, withIds);
    selection.keys = {};
    prepare(copy, withIds);
    // One send from the move above and two from the copies.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], "ParentID: 7 " + keyText("AssetObjectKeys", "ObjectType_Asset", 3));
    // With nothing ticked, the ids are read from the list in the key, in its order, and each
    // becomes a key of its own in the command.
    EXPECT_EQ(sent[2], "ParentID: 7 " + keyText("AssetObjectKeys", "ObjectType_Asset", 4) + " " +
                           keyText("AssetObjectKeys", "ObjectType_Asset", 6));
    // The first id of the list is preselected, in line with a ticked selection, where the first
    // asset is.
    EXPECT_EQ(meta::objectKeyString(browsers.back().selected), "Asset(4)");
}

TEST_F(CopyMoveCommandsTest, TheResourceMoveIsNotOfferedForContractorsNorWithUnsavedChanges)
{
    const RecordCommandPtr move = commands::moveResourceTypeCommand();
    // The type of the resource decides: ResourceC cannot be moved, yet the last check of this test
    // shows that it can be copied.
    EXPECT_FALSE(move->commandAvailable(caller(miravolt_api::ObjectType_ResourceC, 31)));
    EXPECT_TRUE(move->commandAvailable(caller(miravolt_api::ObjectType_ResourceL, 3)));
    record::CallerParameters changed = caller(miravolt_api::ObjectType_ResourceL, 3, {{"Name", record_testing::text("Electrician")}});
    // A loaded field is not a change, so the record with only its Name read from the server still
    // allows the move.
    EXPECT_TRUE(move->commandAvailable(changed));
    // Lays an edit of Name over the loaded value. The record then has unsaved changes, and that
    // alone withdraws the move.
    changed.record = changed.record.updated(meta::ChangeMap{{"Name", meta::makeUpdate(record_testing::text("Welder"))}});
    EXPECT_FALSE(move->commandAvailable(changed));
    EXPECT_TRUE(commands::copyResourceTypeCommand()->commandAvailable(caller(miravolt_api::ObjectType_ResourceC, 31)));
}

TEST_F(CopyMoveCommandsTest, MovingADefectSendsByItselfWithoutACommandRecord)
{
    const RecordCommandPtr move = commands::moveDefectCommand();
    // The two versions on either side of the limit: the move of a defect is offered from 4.3.7.
    connect("4.3.6");
    EXPECT_FALSE(move->commandAvailable(caller(miravolt_api::ObjectType_Defect, 2)));
    connect("4.3.7");
    EXPECT_TRUE(move->commandAvailable(caller(miravolt_api::ObjectType_Defect, 2)));

    picked = headerOf(ObjectType_Asset, 0);
    run(move, caller(miravolt_api::ObjectType_Defect, 2));
    EXPECT_TRUE(requests("DefectService/MoveDefect").isEmpty()) << "the root changes nothing";
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(browsers[0].title, "Move Defect");
    EXPECT_EQ(meta::objectKeyString(browsers[0].root), "Asset(0)");
    // The picker shows assets, so the defect cannot be preselected in it, and it opens at the
    // root.
    EXPECT_EQ(meta::objectKeyString(browsers[0].selected), "Asset(0)") << "whatever the defect's asset";

    picked = headerOf(ObjectType_Asset, 7);
    // This command leaves no state events to cut the log at, so the log is emptied by hand and
    // compared as a whole.
    store.events.clear();
    run(move, caller(miravolt_api::ObjectType_Defect, 2));
    const QJsonArray sentMoves = requests("DefectService/MoveDefect");
    ASSERT_EQ(sentMoves.size(), 1);
    // Compared as a complete object, so the request must hold these two ids and no other field.
    EXPECT_EQ(sentMoves[0].toObject(), (QJsonObject{{"DefectID", 2}, {"AssetID", 7}}));
    // Clearing and errors both go by the command's key, although no record is kept in the store
    // under it.
    const std::string key = commandKey(miravolt_api::ObjectType_Defect, 2, "move_defect_command").toString();
    EXPECT_EQ(store.events, (std::vector<std::string>{"pick Move Defect", "clear " + key, "forget " + key,
                                                      "info The Move Defect operation completed successfully"}))
        << "no command state in the store";

    // Makes the server answer with an internal error, to reach the branch in which the pick is
    // valid and the send fails.
    server.injectFault({{"method", "DefectService/MoveDefect"}, {"kind", "status"}, {"code", "internal"}, {"message", "cannot move"}});
    store.events.clear();
    run(move, caller(miravolt_api::ObjectType_Defect, 2));
    ASSERT_EQ(errors.posted.size(), 1u);
    // The error is posted under the command's key and not under that of the defect, unlike the
    // copy without a selection, which posts for the caller.
    EXPECT_EQ(errors.posted[0].key.toString(), key);
    EXPECT_NE(errors.posted[0].message().find("cannot move"), std::string::npos) << errors.posted[0].message();
    // Only the pick is logged: after a failure nothing is cleared or forgotten and no success
    // notice is shown.
    EXPECT_EQ(store.events, (std::vector<std::string>{"pick Move Defect"}));
}

TEST_F(CopyMoveCommandsTest, MoveUpAndDownSendEveryTimeAndKeepTheNodeFocused)
{
    const RecordCommandPtr up = commands::newMoveHierarchyRecordUpCommand();
    const RecordCommandPtr down = commands::newMoveHierarchyRecordDownCommand();
    EXPECT_EQ(up->caption() + " " + up->id(), "Move Up move_hierarchy_up");
    EXPECT_EQ(down->caption() + " " + down->id(), "Move Down move_hierarchy_down");
    // Negative ids stand for the roots of user hierarchies in this test. This one serves both as
    // the parent in the callers' keys and as the root of the cached tree.
    const ObjectKey list = keyOf(miravolt_api::ObjectType_Hierarchy, -6);
    const record::CallerParameters medium = caller(miravolt_api::ObjectType_Hierarchy, 2, {}, list);
    // The parent is part of the command's key, so the expected text has to be built with it;
    // commandKey leaves the parent out and would not match.
    const std::string upKey = meta::RecordKey(meta::RecordType::Command, keyOf(miravolt_api::ObjectType_Hierarchy, 2), std::nullopt,
                                              list, "move_hierarchy_up")
                                  .toString();
    const std::string downKey = meta::RecordKey(meta::RecordType::Command, keyOf(miravolt_api::ObjectType_Hierarchy, 2),
                                                std::nullopt, list, "move_hierarchy_down")
                                    .toString();
    const std::string focused = "focus " + objectKey(miravolt_api::ObjectType_Hierarchy, 2).toString();
    // Makes the tree store log when it is asked for a root, which shows whether the focus comes
    // before or after that question.
    tree->recordRootQuestions = true;
    tree->root = meta::RecordKey(meta::RecordType::Object, list);

    run(up, medium);
    // Moving up focuses the node first and asks for the root afterwards; moving down, below, asks
    // first. With a cached tree both end the same way, with a refresh from the root to the node
    // and a trigger.
    EXPECT_EQ(eventsAfter("state "),
              (std::vector<std::string>{focused, "root of " + upKey, "refresh Hierarchy(-6) Hierarchy(2)", "trigger"}));
    // The node is already focused from the move up. Blurring it makes the focus after the move
    // down a change that is logged.
    record::currentHierarchyFocus().blur();
    run(down, medium);
    EXPECT_EQ(eventsAfter("state "),
              (std::vector<std::string>{"root of " + downKey, focused, "refresh Hierarchy(-6) Hierarchy(2)", "trigger"}));
    const QJsonArray orders = requests("UserHierarchyService/UpdateUserHierarchyOrder");
    ASSERT_EQ(orders.size(), 2);
    // The client sends a relative offset, -1 for up and 1 for down, and leaves the new position to
    // the server.
    EXPECT_EQ(orders[0].toObject(), (QJsonObject{{"UserHierarchyID", 2}, {"OrderOffset", -1}}));
    EXPECT_EQ(orders[1].toObject(), (QJsonObject{{"UserHierarchyID", 2}, {"OrderOffset", 1}}));

    // Without a cached tree: Move Up only focuses, Move Down changes nothing.
    tree->root.reset();
    record::currentHierarchyFocus().blur();
    run(up, medium);
    EXPECT_EQ(eventsAfter("state "), (std::vector<std::string>{focused, "root of " + upKey}));
    record::currentHierarchyFocus().blur();
    run(down, medium);
    EXPECT_EQ(eventsAfter("state "), (std::vector<std::string>{"root of " + downKey}));

    // The first node ("High") cannot move up: the server refuses, the client changes nothing.
    tree->root = meta::RecordKey(meta::RecordType::Object, list);
    run(up, caller(miravolt_api::ObjectType_Hierarchy, 3, {}, list));
    // Two runs with the tree, two without it and the refused one make five; neither the missing
    // tree nor the earlier successes saved a request.
    EXPECT_EQ(requests("UserHierarchyService/UpdateUserHierarchyOrder").size(), 5) << "every run sends";
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key.toString(), meta::RecordKey(meta::RecordType::Command, keyOf(miravolt_api::ObjectType_Hierarchy, 3),
                                                                std::nullopt, list, "move_hierarchy_up")
                                                    .toString());
    EXPECT_TRUE(eventsAfter("state ").empty());

    // A root is offered neither.
    const record::CallerParameters root = caller(miravolt_api::ObjectType_Hierarchy, -6);
    EXPECT_FALSE(up->commandAvailable(root));
    EXPECT_FALSE(down->commandAvailable(root));
    // A run stops at the availability test with its own wording, "is not available", where a
    // command that is offered but not enabled reports "is disabled".
    run(up, root);
    EXPECT_EQ(errors.posted.back().message(), "Move Up is not available");
}

} // namespace copy_move_tests
