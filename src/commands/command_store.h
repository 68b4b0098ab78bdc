#pragma once

// What commands use of the record store: the title and the states of their command records,
// their clearing, the recent items of an object forgotten, and the reads of a stored command (the active copy, the stashed copy, the
// stored status). The default goes to the application's record store; tests install a fake.

#include "meta/keys/record_key.h"
#include "meta/records/record_state.h"
#include "store/stash_entry.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class RelateCommand;
}

namespace record {
class CommandRecordState;
}

namespace commands {

class CommandStore {
public:
    using StatePtr = std::shared_ptr<const record::CommandRecordState>;

    virtual ~CommandStore() = default;

    // The store's actions, dispatched in call order; neither waits for the store.
    virtual void setRecordTitle(const meta::RecordKey &key, const std::string &title) = 0;
    virtual void setRecordState(meta::RecordStatePtr state) = 0;
    // The same, completing once the store has taken the state (and its stash row is written);
    // the default dispatches it as setRecordState does and does not wait.
    virtual QCoro::Task<void> writeRecordState(meta::RecordStatePtr state);
    // Completes once the command record of `key` is gone from memory and the stash.
    virtual QCoro::Task<void> clearRecordState(meta::RecordKey key) = 0;
    // The recent items of the key's object forgotten (the pinned items' action); dispatched.
    virtual void forgetPinned(const meta::RecordKey &key) = 0;
    // The key's record marked as deleted on the server (the record store's action); dispatched.
    virtual void markRecordStateAsDeleted(const meta::RecordKey &key);
    // The active copy when it is a command state, else the stashed copy made the active one;
    // null when there is neither.
    virtual QCoro::Task<StatePtr> load(meta::RecordKey key) = 0;
    // The stashed copy made the active one (counter 1, NotStashed, no operation); null
    // without one.
    virtual QCoro::Task<StatePtr> loadForCommandFromStash(meta::RecordKey key) = 0;
    // The active copy's status, else the stash row's; none when neither exists.
    virtual QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) = 0;
    // The relations of the first stashed command of `typeParameter` on `object` that is
    // neither cleared nor an unmodified cache entry; none without one (the default).
    virtual QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                          miravolt_api::ObjectKey object);
    // The stash's entries (RecordStore.index); the default asks the application's store.
    virtual QCoro::Task<std::vector<store::StashEntryInfo>> index();
};

// The store in force.
CommandStore &commandStore();
// Installs `store` (not owned; null restores the application's) and answers the previous one
// (null for the application's).
CommandStore *installCommandStore(CommandStore *store);

} // namespace commands
