/*
 * Routes the commands' store calls to the application's record store, unless another store has
 * been installed in its place. Writes go out as dispatched store actions, while reads are awaited
 * on store::recordStore(), and the records they load are cast to command states. Callers reach
 * both through commandStore(), which chooses between the installed store and the application's
 * anew on each call. The base class bodies serve stores that override only the pure methods.
 */
#include "commands/command_store.h"

#include "record/command_state.h"

#include "store/record_store.h"

#include "miravolt_software/api_v4/relations.pb.h"

namespace commands {

namespace {

const store::StateReader &commandReader()
{
    static const store::StateReader fallback = [](const nlohmann::ordered_json &json) -> meta::RecordStatePtr {
        return record::CommandRecordState::fromJson(json);
    };
    // Looked up on each call, so a reader installed after the first load is still used from then
    // on; an empty slot means the fallback.
    const store::StateReader &installed = store::stateReaders().command;
    return installed ? installed : fallback;
}

class ApplicationCommandStore final : public CommandStore {
public:
    void setRecordTitle(const meta::RecordKey &key, const std::string &title) override
    {
        store::setRecordTitle.dispatch(store::SetRecordTitle{key, title});
    }

    void setRecordState(meta::RecordStatePtr state) override { store::setRecordState.dispatch(std::move(state)); }

    QCoro::Task<void> writeRecordState(meta::RecordStatePtr state) override
    {
        store::RecordStateWrite write;
        write.state = std::move(state);
        co_await store::writeRecordState.dispatch(std::move(write));
    }

    QCoro::Task<void> clearRecordState(meta::RecordKey key) override
    {
        co_await store::clearRecordState.dispatch(std::move(key)).wait();
    }

    void forgetPinned(const meta::RecordKey &key) override { store::forgetPinned.dispatch(key); }

    QCoro::Task<StatePtr> load(meta::RecordKey key) override
    {
        const meta::RecordStatePtr state =
            co_await store::recordStore().load(std::move(key), meta::RecordState::Kind::Command, commandReader());
        co_return record::CommandRecordState::cast(state);
    }

    QCoro::Task<StatePtr> loadForCommandFromStash(meta::RecordKey key) override
    {
        const meta::RecordStatePtr state = co_await store::recordStore().loadForCommandFromStash(std::move(key), commandReader());
        co_return record::CommandRecordState::cast(state);
    }

    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) override
    {
        co_return co_await store::recordStore().getStatus(std::move(key));
    }

    QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                  miravolt_api::ObjectKey object) override
    {
        co_return co_await store::recordStore().getRelatedStashItemData(std::move(typeParameter), std::move(object));
    }
};

CommandStore *g_installed = nullptr;

} // namespace

QCoro::Task<void> CommandStore::writeRecordState(meta::RecordStatePtr state)
{
    // A virtual call, so a store that overrides only setRecordState still receives the state.
    // QCoro tasks start at once, so the state has been handed over even if the caller does not
    // await.
    setRecordState(std::move(state));
    co_return;
}

void CommandStore::markRecordStateAsDeleted(const meta::RecordKey &key)
{
    store::markRecordStateAsDeleted.dispatch(key);
}

QCoro::Task<std::optional<miravolt_api::RelateCommand>> CommandStore::getRelatedStashItemData(std::string,
                                                                                             miravolt_api::ObjectKey)
{
    co_return std::nullopt;
}

QCoro::Task<std::vector<store::StashEntryInfo>> CommandStore::index()
{
    // A store installed without its own index() lists the application's stash here, not its own
    // entries.
    co_return co_await store::recordStore().index();
}

CommandStore &commandStore()
{
    static ApplicationCommandStore application;
    // A reference kept across installCommandStore still means the earlier store, so fetch it again
    // after an install.
    return g_installed ? *g_installed : application;
}

CommandStore *installCommandStore(CommandStore *store)
{
    // Installing A and then B answers null and then A; handing these back in reverse order
    // restores A, then the application's store.
    return std::exchange(g_installed, store);
}

} // namespace commands
