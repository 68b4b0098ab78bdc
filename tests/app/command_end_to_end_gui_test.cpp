// A record command in the running client against the fixture server: listed in the task
// drawer of an asset page, sent from there, and its working copy stashed offline and sent
// again by the sync once the network is back.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "commands/record_command.h"
#include "commands/record_command_spec.h"
#include "record/command_form_state.h"
#include "record/command_state.h"
#include "record/record_command_registry.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/store.h"
#include "store/record_store.h"

#include "api/asset_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace end_to_end_testing;
using miravolt_api::CreateAssetCommand;
using google::protobuf::Int32Value;

constexpr auto commandId = "create_test_asset";
constexpr auto caption = "Create Test Asset";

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
    return commands::makeRecordCommand(commands::RecordCommandSpec<CreateAssetCommand, Int32Value>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = commandId,
        .initKey = commands::initEntityKey,
        .createCommand = [](meta::RecordKey, record::CallerParameters caller)
            -> QCoro::Task<CreateAssetCommand> { co_return childOf(caller.recordKey.objectKey(), "Test Asset"); },
        .sendCommand = [](commands::FormState, CreateAssetCommand command) -> QCoro::Task<meta::Result<Int32Value>> {
            QCoro::Task<meta::Result<Int32Value>> call = api::currentApiClient().call(
                [&command](const api::Api &api) { return api.asset().createAsset(command); });
            co_return co_await std::move(call);
        },
        .icon = {.materialName = "add"},
    });
}

// The run's registry holding the test command only, as it was again afterwards.
class OneCommandRegistry {
public:
    OneCommandRegistry() : m_before(record::recordCommandRegistry().entries())
    {
        record::recordCommandRegistry().clear();
        record::recordCommandRegistry().add(commands::commandEntry(createTestAsset()));
    }
    ~OneCommandRegistry()
    {
        record::recordCommandRegistry().clear();
        for (record::RecordCommandEntry &entry : m_before)
            record::recordCommandRegistry().add(std::move(entry));
    }
    OneCommandRegistry(const OneCommandRegistry &) = delete;
    OneCommandRegistry &operator=(const OneCommandRegistry &) = delete;

private:
    std::vector<record::RecordCommandEntry> m_before;
};

// The command states dispatched to the record store, as dispatched.
class DispatchedCommandStates : public meta::StoreBase {
public:
    DispatchedCommandStates()
    {
        on(store::setRecordState, [this](const meta::RecordStatePtr &state) {
            if (state && state->recordKey().type() == meta::RecordType::Command)
                states.push_back(state);
        });
    }
    std::vector<meta::RecordStatePtr> states;
};

std::vector<store::StashEntryInfo> stashOf(const meta::RecordKey &key)
{
    std::vector<store::StashEntryInfo> rows;
    for (const store::StashEntryInfo &entry : testing_support::runTask(store::SyncManager::stashList()))
        if (entry.recordKey == key)
            rows.push_back(entry);
    return rows;
}

TEST_F(ClientEndToEnd, ARecordCommandRunsFromTheTaskDrawerAndItsOfflineCopyIsSentByTheSync)
{
    const OneCommandRegistry registry;
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The asset page's task drawer lists the command.
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, QString::fromLatin1(caption))) != nullptr; }))
        << "the drawer shows the command's tile";
    EXPECT_TRUE(tile->isEnabled());
    screenshot(QStringLiteral("command_in_task_drawer"));

    // Tapped, it sends CreateAsset at once and keeps its record as sent.
    server->control("DELETE", QStringLiteral("journal"));
    DispatchedCommandStates dispatched;
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/CreateAsset")).isEmpty(); }))
        << "the command is sent";
    ASSERT_TRUE(waitUntil([&] { return dispatched.states.size() >= 2; }));
    const meta::RecordStatePtr sent = dispatched.states.back();
    const meta::RecordKey key = sent->recordKey();
    EXPECT_EQ(key.typeParameter(), commandId);
    EXPECT_EQ(meta::objectKeyString(key.objectKey()), meta::objectKeyString(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3})));
    ASSERT_EQ(dispatched.states.size(), 2u) << "submitting, then the answer";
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
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));
    const record::CommandRecordFormState offlineForm(
        key, std::make_shared<const CreateAssetCommand>(
                 childOf(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}), "Offline Test Asset")));
    testing_support::runTask([&]() -> QCoro::Task<void> {
        co_await store::setRecordState.dispatch(offlineForm.toRecordState()->stashWorkingCopy()).wait();
    }());
    std::vector<store::StashEntryInfo> stashed = stashOf(key);
    ASSERT_EQ(stashed.size(), 1u);
    EXPECT_EQ(stashed[0].status, meta::StashItemStatus::SavedModifiedForLater);
    EXPECT_TRUE(stashed[0].isDataOffline.value_or(false));
    EXPECT_EQ(server->journal(QStringLiteral("AssetService/CreateAsset")).size(), 1) << "nothing sent offline";
    // The store's delayed pass over its active copies writes the row again: let it run while
    // still offline, as it does when the device stays offline for a while.
    ASSERT_TRUE(waitUntil([] { return !store::RecordStore::instance().stashPending(); }));
    stashed = stashOf(key);
    ASSERT_EQ(stashed.size(), 1u);
    EXPECT_TRUE(stashed[0].isDataOffline.value_or(false));

    // The network is back: the sync sends the stashed command through the command routes, once,
    // and clears it.
    connectivity.report({"ethernet"});
    const bool resent = waitUntil([&] { return server->journal(QStringLiteral("AssetService/CreateAsset")).size() >= 2; });
    if (!resent) {
        std::string rows;
        for (const store::StashEntryInfo &entry : testing_support::runTask(store::SyncManager::stashList()))
            rows += entry.recordKey.toString() + " " + std::to_string(static_cast<int>(entry.status)) + " offline=" +
                    std::to_string(entry.isDataOffline.value_or(false)) + "; ";
        std::string states;
        for (const meta::RecordStatePtr &state : dispatched.states)
            states += std::to_string(static_cast<int>(state->status())) + (state->op() ? "/op " : " ");
        ADD_FAILURE() << "stash: " << rows << " states: " << states << " offline=" << api::offlineModeActive()
                      << " syncRunning=" << store::SyncManager::running();
    }
    ASSERT_TRUE(resent) << "the stashed command is sent again";
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running() && stashOf(key).empty(); }))
        << "and cleared from the stash";
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running(); }));
    const QJsonArray all = server->journal(QStringLiteral("AssetService/CreateAsset"));
    ASSERT_EQ(all.size(), 2) << "sent once by the sync";
    EXPECT_EQ(all[1].toObject()["request"].toObject()["AssetDescription"].toString(),
              QStringLiteral("Offline Test Asset"));
    screenshot(QStringLiteral("command_sent_by_sync"));
}

} // namespace
