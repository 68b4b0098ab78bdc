// Record commands in the running client against the fixture server: one listed in the task
// drawer of an asset page, sent from there, and its working copy stashed offline and sent
// again by the sync once the network is back; one whose form page opens in a desktop tab and
// sends the form on "Save"; and a stored command of an id the registry does not offer, which
// the sync leaves in the stash.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "commands/command_for_record_model_page.h"
#include "commands/record_command.h"
#include "commands/record_command_registry.h"
#include "commands/record_command_spec.h"
#include "form/save_record_button.h"
#include "meta/metadata/form_attribute.h"
#include "record/record_model.h"
#include "shell/models/page_navigation_controller.h"
#include "record/command_form_state.h"
#include "record/command_state.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/store.h"
#include "store/record_store.h"

#include "api/asset_service_client.h"
#include "api/map_view_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace end_to_end_testing;
using miravolt_api::CreateAssetCommand;
using google::protobuf::Int32Value;

// The id becomes the type parameter of the command's record key. The first test checks it there
// once the command has been sent.
constexpr auto commandId = "create_test_asset";
constexpr auto caption = "Create Test Asset";

// The request names its parent asset and carries a description. The tests tell their requests
// apart by it: "Test Asset" comes from the tap, "Offline Test Asset" from the stash.
CreateAssetCommand childOf(const miravolt_api::ObjectKey &parent, const std::string &description)
{
    CreateAssetCommand command;
    command.set_assetdescription(description);
    *command.mutable_parentassetobjectkey() = parent;
    return command;
}

// One command over AssetService/CreateAsset: a child asset of the caller, sent at once.
commands::RecordCommandPtr createTestAsset()
{
    // No prepareCommand is given, unlike createTestMapView below, so no page comes between the tap
    // and sendCommand. The parent is the caller's object key, so tapped on asset 3's page the
    // command creates a child of asset 3.
    return commands::makeRecordCommand(commands::RecordCommandSpec<CreateAssetCommand, Int32Value>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = commandId,
        .initKey = commands::initEntityKey,
        .createCommand = [](meta::RecordKey, record::CallerParameters caller)
            -> QCoro::Task<CreateAssetCommand> { co_return childOf(caller.recordKey.objectKey(), "Test Asset"); },
        .sendCommand = [](commands::FormState, CreateAssetCommand command) -> QCoro::Task<meta::Result<Int32Value>> {
            // The inner lambda holds command by reference. That holds because command is a
            // parameter of this coroutine and lives in its frame until the call awaited below has
            // finished.
            QCoro::Task<meta::Result<Int32Value>> call = api::currentApiClient().call(
                [&command](const api::Api &api) { return api.asset().createAsset(command); });
            co_return co_await std::move(call);
        },
        .icon = {.materialName = "add"},
    });
}

// The run's registries holding the test command only, online and offline, as they were again
// afterwards.
class OneCommandRegistry {
public:
    // Both lists get the same command, because the test switches between online and offline while
    // this object lives and the command has to be known in both states.
    OneCommandRegistry()
        : m_lists({.online = [] { return oneCommand(); }, .offline = [] { return oneCommand(); }})
    {
    }

private:
    // Returns the factory function itself, not a built command, so whoever calls the factory gets
    // a command of its own.
    static std::vector<commands::RecordCommandFactory> oneCommand() { return {createTestAsset}; }

    commands::ScopedRecordCommandLists m_lists;
};

// The command states dispatched to the record store, as dispatched.
class DispatchedCommandStates : public meta::StoreBase {
public:
    // Listening starts with construction, so a test creates this object right before the action it
    // watches. States dispatched earlier are missing from the list.
    DispatchedCommandStates()
    {
        on(store::setRecordState, [this](const meta::RecordStatePtr &state) {
            // The asset page's own record states can pass through the same action. Without the
            // type check they would be counted too and upset the test's exact count of two.
            if (state && state->recordKey().type() == meta::RecordType::Command)
                states.push_back(state);
        });
    }
    // Oldest first, so front() is the first state after construction and back() the latest. The
    // list keeps growing while the object lives.
    std::vector<meta::RecordStatePtr> states;
};

// Reads the whole stash and keeps the rows of one key. The result is a list and not a single entry
// so that callers can tell no row (empty) and a doubled row (size 2) from the one they expect.
std::vector<store::StashEntryInfo> stashOf(const meta::RecordKey &key)
{
    std::vector<store::StashEntryInfo> rows;
    for (const store::StashEntryInfo &entry : testing_support::runTask(store::SyncManager::stashList()))
        if (entry.recordKey == key)
            rows.push_back(entry);
    return rows;
}

// One record key runs through the whole test. The tap creates it, the offline copy is stashed
// under it, and the sync has to send and clear that same row. The CreateAsset journal is emptied
// once, before the tap, so its count goes from 1 after the tap to 2 after the sync.
TEST_F(ClientEndToEnd, ARecordCommandRunsFromTheTaskDrawerAndItsOfflineCopyIsSentByTheSync)
{
    // Declared before the client starts, so the command is registered when the drawer is built. As
    // the first local it is also destroyed last, after the connectivity fake.
    const OneCommandRegistry registry;
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    // A fatal assertion inside the helper returns from the helper alone. The macro ends this test
    // as well, so it does not go on with a client that failed to start.
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The asset page's task drawer lists the command.
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    // The condition assigns the tile as it searches, so after the wait tile is the button found by
    // the last, successful look.
    ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, QString::fromLatin1(caption))) != nullptr; }))
        << "the drawer shows the command's tile";
    EXPECT_TRUE(tile->isEnabled());
    screenshot(QStringLiteral("command_in_task_drawer"));

    // Tapped, it sends CreateAsset at once and keeps its record as sent.
    server->control("DELETE", QStringLiteral("journal"));
    // Created after the journal is cleared and just before the click, so the first state it holds
    // is the one the tap causes.
    DispatchedCommandStates dispatched;
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/CreateAsset")).isEmpty(); }))
        << "the command is sent";
    // The journal shows that the server got the request, which can be before the client has
    // handled the answer. The second state marks that. The wait accepts two or more so that it
    // ends even with a surplus, which the exact check below then reports.
    ASSERT_TRUE(waitUntil([&] { return dispatched.states.size() >= 2; }));
    // Held separately because later dispatches in this test append to the list, and back() would
    // then be another state.
    const meta::RecordStatePtr sent = dispatched.states.back();
    const meta::RecordKey key = sent->recordKey();
    EXPECT_EQ(key.typeParameter(), commandId);
    EXPECT_EQ(meta::objectKeyString(key.objectKey()), meta::objectKeyString(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3})));
    ASSERT_EQ(dispatched.states.size(), 2u) << "submitting, then the answer";
    // The first state carries an operation marked Submitting. The last one must have no operation
    // left, but a successful result, so the record does not look as if it were still being sent.
    ASSERT_TRUE(dispatched.states.front()->op());
    EXPECT_EQ(dispatched.states.front()->op()->status, meta::StashItemOperationStatus::Submitting);
    EXPECT_EQ(sent->status(), meta::StashItemStatus::CacheUnmodifiedForLater);
    EXPECT_FALSE(sent->op());
    ASSERT_TRUE(sent->result() && sent->result()->isSuccess());
    const QJsonArray creations = server->journal(QStringLiteral("AssetService/CreateAsset"));
    ASSERT_EQ(creations.size(), 1);
    EXPECT_EQ(creations[0].toObject()["request"].toObject()["AssetDescription"].toString(), QStringLiteral("Test Asset"));

    // Offline, a working copy of the command goes to the stash, for the sync to send.
    connectivity.report({"none"});
    // The switch to offline has to be in effect before the copy is stashed, since the row is
    // expected to be marked as offline data.
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));
    // The working copy is built here directly instead of through a page. It takes the key of the
    // command already sent, with a new description that identifies the second request.
    const record::CommandRecordFormState offlineForm(
        key, std::make_shared<const CreateAssetCommand>(
                 childOf(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}), "Offline Test Asset")));
    // The coroutine reads offlineForm through the lambda's reference capture. The lambda is a
    // temporary that lives until the end of this statement, so the task has to be run within it
    // and not stored for later.
    testing_support::runTask([&]() -> QCoro::Task<void> {
        co_await store::setRecordState.dispatch(offlineForm.toRecordState()->stashWorkingCopy()).wait();
    }());
    std::vector<store::StashEntryInfo> stashed = stashOf(key);
    ASSERT_EQ(stashed.size(), 1u);
    EXPECT_EQ(stashed[0].status, meta::StashItemStatus::SavedModifiedForLater);
    EXPECT_TRUE(stashed[0].isDataOffline.value_or(false));
    // The journal has not been cleared since the tap, so 1 is the request sent online.
    EXPECT_EQ(server->journal(QStringLiteral("AssetService/CreateAsset")).size(), 1) << "nothing sent offline";
    // The store's delayed pass over its active copies writes the row again: let it run while
    // still offline, as it does when the device stays offline for a while.
    ASSERT_TRUE(waitUntil([] { return !store::RecordStore::instance().stashPending(); }));
    stashed = stashOf(key);
    // The second write must neither add a row nor lose the offline mark, so the same two checks
    // are made again.
    ASSERT_EQ(stashed.size(), 1u);
    EXPECT_TRUE(stashed[0].isDataOffline.value_or(false));

    // The network is back: the sync sends the stashed command through the command routes, once,
    // and clears it.
    connectivity.report({"ethernet"});
    // Two requests are expected: one from the tap and one from the sync that the returning network
    // starts. The outcome is kept in a variable so that the state of the stash and the sync can be
    // collected before the test stops.
    const bool resent = waitUntil([&] { return server->journal(QStringLiteral("AssetService/CreateAsset")).size() >= 2; });
    if (!resent) {
        std::string rows;
        for (const store::StashEntryInfo &entry : testing_support::runTask(store::SyncManager::stashList()))
            rows += entry.recordKey.toString() + " " + std::to_string(static_cast<int>(entry.status)) + " offline=" +
                    std::to_string(entry.isDataOffline.value_or(false)) + "; ";
        std::string states;
        for (const meta::RecordStatePtr &state : dispatched.states)
            states += std::to_string(static_cast<int>(state->status())) + (state->op() ? "/op " : " ");
        // ADD_FAILURE records the details without leaving the test; the assertion after it ends
        // the run.
        ADD_FAILURE() << "stash: " << rows << " states: " << states << " offline=" << api::offlineModeActive()
                      << " syncRunning=" << store::SyncManager::running();
    }
    ASSERT_TRUE(resent) << "the stashed command is sent again";
    // The request reaches the journal before its row is removed, so the end of the sync and the
    // empty stash are waited for together.
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running() && stashOf(key).empty(); }))
        << "and cleared from the stash";
    // A further sync over the emptied stash must send nothing. The count then stays at 2, where a
    // command sent twice would make it 3.
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running(); }));
    const QJsonArray all = server->journal(QStringLiteral("AssetService/CreateAsset"));
    ASSERT_EQ(all.size(), 2) << "sent once by the sync";
    EXPECT_EQ(all[1].toObject()["request"].toObject()["AssetDescription"].toString(),
              QStringLiteral("Offline Test Asset"));
    screenshot(QStringLiteral("command_sent_by_sync"));
}

constexpr auto mapViewCommandId = "create_test_map_view";
// Not "New ...": the drawer lists such captions in its folded New group.
constexpr auto mapViewCaption = "Create Test Map View";

// The form of a new map view: its name and default zoom level, read from and written back into
// the command's change set.
class MapViewFormModel final : public record::RecordModel {
public:
    // The model takes over the key and the command message it is given. buildRecord hands both on
    // to the form, so the form starts from the values createCommand set.
    MapViewFormModel(meta::RecordKey key, meta::MessagePtr command) : m_key(std::move(key)), m_command(std::move(command)) {}
    const meta::RecordKey &recordKey() const override { return m_key; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        // The attribute names are paths into the command: "Updated.Name" is the name field of its
        // updated part. The test finds the editors by these same paths and reads the sent values
        // under "Updated" in the request.
        co_return record::RecordFormDescription::inlineForm(
            m_key, m_command,
            {meta::FormAttribute::makeInline("Updated.Name", miravolt_api::ValueType_String, "Name"),
             meta::FormAttribute::makeInline("Updated.DefaultZoomLevel", miravolt_api::ValueType_Int32, "Default Zoom Level")},
            "Map View");
    }

protected:
    // There is nothing to fetch, as the command already holds the form's values.
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    meta::RecordKey m_key;
    meta::MessagePtr m_command;
};

// A command over MapViewService/CreateMapView whose page is the command form page of the two
// fields.
commands::RecordCommandPtr createTestMapView()
{
    using miravolt_api::MapViewRecordChangeSet;
    // Here prepareCommand puts a form page between the tap and the sending. The page receives a
    // send function, and the request goes out when the user saves, with the command as the form
    // left it.
    return commands::makeRecordCommand(commands::RecordCommandSpec<MapViewRecordChangeSet, Int32Value>{
        .caption = mapViewCaption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = mapViewCommandId,
        .createCommand = [](meta::RecordKey, record::CallerParameters) -> QCoro::Task<MapViewRecordChangeSet> {
            MapViewRecordChangeSet command;
            command.mutable_updated()->set_name("");
            // The test leaves this value untouched, so 12 shows in the zoom field and comes back
            // as 12 in the request. That covers a default passing through the form unchanged.
            command.mutable_updated()->set_defaultzoomlevel(12);
            co_return command;
        },
        .prepareCommand = commands::commandFormPagePrepare(
            mapViewCaption,
            [](commands::FormState form, commands::SendFunction send, QObject *context) {
                // The working state and the send function are moved into the page's fields, while
                // context is passed on as a plain pointer.
                return commands::CommandForRecordModelPage::Fields{
                    .title = mapViewCaption,
                    .model = std::move(form),
                    .buildRecordModel = [](const meta::RecordKey &key, meta::MessagePtr command) -> std::unique_ptr<record::RecordModel> {
                        // Builds a new model on each call from the key and command passed in, and
                        // hands its ownership to the caller.
                        return std::make_unique<MapViewFormModel>(key, std::move(command));
                    },
                    .send = std::move(send),
                    .context = context,
                };
            }),
        .sendCommand = [](commands::FormState, MapViewRecordChangeSet command) -> QCoro::Task<meta::Result<Int32Value>> {
            // As in createTestAsset, the captured command stays alive in this coroutine's frame
            // until the call is done.
            QCoro::Task<meta::Result<Int32Value>> call = api::currentApiClient().call(
                [&command](const api::Api &api) { return api.mapView().createMapView(command); });
            co_return co_await std::move(call);
        },
        .icon = {.materialName = "map"},
    });
}

// The command keys the record store was told to clear, as told.
class ClearedRecords : public meta::StoreBase {
public:
    ClearedRecords()
    {
        // Keys of any record type are kept here, without the filter DispatchedCommandStates has.
        // The test therefore searches for its own key instead of counting entries.
        on(store::clearRecordState, [this](const meta::RecordKey &key) { keys.push_back(key); });
    }
    std::vector<meta::RecordKey> keys;
};

// Follows the command from the drawer tile to its form page in a tab, then through "Save" to the
// request, the cleared record and the closed tab. The tab checks compare with the count taken
// before the tap, so they do not depend on how many tabs the client had open.
TEST_F(ClientEndToEnd, ACommandsFormPageOpensInADesktopTabAndSaveSendsIt)
{
    // The scoped lists have to be in place before the client starts and stay until the test ends,
    // hence a named local and not a temporary.
    const commands::ScopedRecordCommandLists lists(
        {.online = [] { return std::vector<commands::RecordCommandFactory>{createTestMapView}; },
         .offline = [] { return std::vector<commands::RecordCommandFactory>{createTestMapView}; }});
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    network.emplace(connectivity);
    startClient();
    signInToHome();
    openAssetList();
    QWidget *assetPage = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(assetPage);
    QWidget *drawer = shown(assetPage, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, QString::fromLatin1(mapViewCaption))) != nullptr; }))
        << [&] {
               // Runs only when the assertion fails, as gtest evaluates the streamed message only
               // then. It lists the drawer's task tiles with their visibility, which tells a
               // missing tile from a hidden one.
               std::string tiles;
               for (QWidget *w : drawer->findChildren<QWidget *>())
                   if (w->objectName().startsWith(QStringLiteral("taskTile:")))
                       tiles += w->objectName().toStdString() + (w->isVisible() ? " shown; " : " hidden; ");
               return tiles;
           }();
    auto *tabs = window->findChild<shell::PageNavigationController *>();
    ASSERT_TRUE(tabs);
    const std::size_t tabsBefore = tabs->openTabs().size();

    // The page opens as the command's route, in a tab of its own titled by the command. (A
    // user's tap comes well after the asset's tab opened, past the guard against double taps.)
    shell::Routes::clearTabGuard();
    click(tile);
    QWidget *page = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(page) << "the command form page shows";
    ASSERT_EQ(tabs->openTabs().size(), tabsBefore + 1) << "in a new desktop tab";
    // The new tab is looked up as the focused one, so the checks below also depend on the tab
    // having taken the focus when it opened.
    const shell::Tab &tab = tabs->openTabs().at(std::size_t(tabs->focusedIndex()));
    EXPECT_EQ(tab.title, QString::fromLatin1(mapViewCaption));
    // The tab's body may be the page itself or a widget around it; both count.
    EXPECT_TRUE(tab.body && (tab.body == page || tab.body->isAncestorOf(page)));
    // Built by hand from the record type, asset 3 and the command id, with the two optional parts
    // left empty. It has to equal the key the client made: its text is compared with the tab's
    // label, and the key itself is looked for among the cleared records.
    const meta::RecordKey commandKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                                     std::nullopt, std::nullopt, mapViewCommandId);
    EXPECT_EQ(tab.semanticLabel, QString::fromStdString(commandKey.toString()));
    EXPECT_TRUE(labelWith(page, QString::fromLatin1(mapViewCaption))) << "the page's title";

    // The two fields, filled in.
    QWidget *name = nullptr;
    QWidget *zoom = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Both editors are looked up again in each pass, so the two pointers used afterwards come
        // from the same look at the form.
        name = fieldEdit(page, "Updated.Name");
        zoom = fieldEdit(page, "Updated.DefaultZoomLevel");
        return name && zoom;
    })) << "the form shows the name and the zoom level";
    EXPECT_EQ(textOf(zoom), QStringLiteral("12"));
    typeIntoEditor(name, QStringLiteral("Harbour View"));
    screenshot(QStringLiteral("command_form_page_tab"));

    // "Save" sends CreateMapView with the form's values, clears the command record and closes
    // the tab.
    server->control("DELETE", QStringLiteral("journal"));
    // Listening starts before the click, so a clearing that follows quickly is not missed.
    ClearedRecords cleared;
    auto *saveButton = shown<form::SaveRecordButton>(page, QString());
    ASSERT_TRUE(saveButton);
    ASSERT_TRUE(saveButton->textButton());
    EXPECT_EQ(saveButton->textButton()->text(), QStringLiteral("Save"));
    click(saveButton->textButton());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("MapViewService/CreateMapView")).isEmpty(); }))
        << "CreateMapView is sent" << topTexts().toStdString();
    const QJsonObject updated = server->journal(QStringLiteral("MapViewService/CreateMapView"))[0]
                                    .toObject()["request"].toObject()["Updated"].toObject();
    EXPECT_EQ(updated["Name"].toString(), QStringLiteral("Harbour View"));
    EXPECT_EQ(updated["DefaultZoomLevel"].toInt(), 12);
    // The request is in the journal before the client has dealt with the answer, so the clearing
    // and the closing of the tab are waited for and not checked at once.
    EXPECT_TRUE(waitUntil([&] {
        return std::ranges::find(cleared.keys, commandKey) != cleared.keys.end();
    })) << "the command record is cleared";
    EXPECT_TRUE(waitUntil([&] { return tabs->openTabs().size() == tabsBefore; })) << "the tab closes";
    EXPECT_FALSE(shown(root(), QStringLiteral("CommandForRecordModelPage"), 0));
    screenshot(QStringLiteral("command_form_page_sent"));
}

// No command lists are replaced here, so the sync meets the client's own registry. The command is
// stashed while offline, then the network returns and a sync runs to its end; the row must still
// be there and no request sent.
TEST_F(ClientEndToEnd, AStoredCommandTheRegistryDoesNotOfferStaysInTheStashAfterASync)
{
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    connectivity.report({"none"});
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));
    // A stored command of an id the registry has no command for.
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                              std::nullopt, std::nullopt, "retired_asset_command");
    // The content is an ordinary CreateAssetCommand, as in the first test. The difference lies in
    // the id within the key, so that is what keeps the command from being sent.
    const record::CommandRecordFormState offlineForm(
        key, std::make_shared<const CreateAssetCommand>(
                 childOf(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}), "Offline Asset")));
    testing_support::runTask([&]() -> QCoro::Task<void> {
        co_await store::setRecordState.dispatch(offlineForm.toRecordState()->stashWorkingCopy()).wait();
    }());
    // The store's delayed write has to finish while still offline. Otherwise it could put the row
    // back after the sync and hide that the sync had removed it.
    ASSERT_TRUE(waitUntil([] { return !store::RecordStore::instance().stashPending(); }));
    ASSERT_EQ(stashOf(key).size(), 1u);

    connectivity.report({"ethernet"});
    // The sync is started only once offline mode has ended, so that being offline cannot be the
    // reason why nothing is sent.
    ASSERT_TRUE(waitUntil([] { return !api::offlineModeActive(); }));
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running(); }));
    // The journal is not cleared in this test and nothing else in it creates an asset, so an empty
    // list covers the whole run.
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/CreateAsset")).isEmpty()) << "nothing is sent";
    const std::vector<store::StashEntryInfo> stashed = stashOf(key);
    ASSERT_EQ(stashed.size(), 1u) << "the command stays in the stash";
    EXPECT_EQ(stashed[0].recordKey.typeParameter(), "retired_asset_command");
    screenshot(QStringLiteral("placeholder_command_kept_in_stash"));
    dismissDialogs();
}

} // namespace
