#pragma once

// Sends the edits stashed while offline once the server can be reached: oldest first, one at
// a time, 500 ms apart; object records as change sets, command forms by running the stashed
// command again.

#include "store/stash_entry.h"

#include "meta/records/record.h"
#include "meta/results/result.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>

#include <functional>
#include <vector>

namespace store {

// What a run sends through; the record service and the command routes install theirs.
struct SyncTargets {
    // Sends the record's changes as one change set of its object type.
    std::function<QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>>(miravolt_api::ObjectKey key,
                                                                           meta::Record record)>
        submitObject;
    // Runs the stashed command of `key` again; true when it succeeded and may be cleared.
    std::function<QCoro::Task<bool>(meta::RecordKey key)> runCommand;
};
SyncTargets setSyncTargets(SyncTargets targets);

class SyncManager {
public:
    // The record store's stash list, oldest first.
    static QCoro::Task<std::vector<StashEntryInfo>> stashList();
    // Starts a run over the entries made offline. While a run goes on, one more run follows it,
    // over the stash list of that moment; no entry is sent twice.
    static void autoSubmitStashItems();
    // Whether a run goes on.
    static bool running();
};

} // namespace store
