#pragma once

// What the stash's sync runs send through (store::SyncTargets): a stashed object record goes
// to the server as its type's change set, the way a primary form is saved; a stashed command
// goes through the runner the program gives.

#include "meta/keys/record_key.h"
#include "meta/records/record.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>

#include <functional>

class QObject;

namespace record {

using StashedCommandRunner = std::function<QCoro::Task<bool>(QObject *context, meta::RecordKey key)>;

// Installs the targets: object records through ObjectRecordService::submitPrimaryFormRecord
// (no screen: requests and actions send no e-mail from a sync run), commands through
// `runCommand`.
void installStashSyncTargets(StashedCommandRunner runCommand);

// Whether the object on the server holds every pending change of `record` already: the
// server's copy is read and the changes are merged into it; none is left when each of them
// names the value the server has. False when the object's form cannot take a change (it is
// then sent again, and the server's own revision check decides). A failing read raises.
QCoro::Task<bool> serverHoldsChanges(miravolt_api::ObjectKey key, meta::Record record);

} // namespace record
