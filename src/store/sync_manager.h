#pragma once

// Sends the edits stashed while offline once the server can be reached: oldest first, one at
// a time, 500 ms apart; object records as change sets, command forms by running the stashed
// command again.
//
// An object entry is marked in the stash (committed) before its change set goes out. An entry
// found marked was being sent when the program ended, before its outcome was recorded: it is
// sent again only when the server does not hold its changes yet, so an edit reaches the
// server once. A new object cannot be recognised on the server (its creation carries no id of
// the client's), so a marked creation is kept, with a failure that says so, for the user to
// check instead of being created twice. A stashed command is marked the same way before it is
// run again (the mark taken off when it was not sent), and one found marked is kept with such
// a failure: it may have been carried out already.

#include "store/stash_entry.h"

#include "meta/records/record.h"
#include "meta/results/result.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>

class QObject;

#include <functional>
#include <vector>

namespace store {

// What a run sends through; the record service and the command routes install theirs.
struct SyncTargets {
    // Sends the record's changes as one change set of its object type.
    std::function<QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>>(miravolt_api::ObjectKey key,
                                                                           meta::Record record)>
        submitObject;
    // Runs the stashed command of `key` again in `context` (the run's, may be null); true
    // when it succeeded and may be cleared.
    std::function<QCoro::Task<bool>(QObject *context, meta::RecordKey key)> runCommand;
    // Whether the server holds every pending change of `record` already; asked only for an
    // entry whose earlier sending was cut off. Absent: false (the entry is sent again).
    std::function<QCoro::Task<bool>(miravolt_api::ObjectKey key, meta::Record record)> alreadyApplied;
};
SyncTargets setSyncTargets(SyncTargets targets);

class SyncManager {
public:
    // The record store's stash list, oldest first.
    static QCoro::Task<std::vector<StashEntryInfo>> stashList();
    // Starts a run over the entries made offline; `context` is handed to the stashed commands.
    // While a run goes on, one more run follows it, over the stash list of that moment; no
    // entry is sent twice. A run hands its commands the context it started with to its end;
    // the run that follows takes the context of the latest request.
    static void autoSubmitStashItems(QObject *context = nullptr);
    // Whether a run goes on.
    static bool running();
};

} // namespace store
