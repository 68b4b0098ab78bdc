#pragma once

// What the field commands share whose field the server changes by a command of its own (the
// parent of an asset or asset type, the asset of a defect or action, the standard action of an
// action): the call sent at once with the field's new value, the record reloaded after it, and
// a refusal shown for the record.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace meta {
class FieldState;
class RecordKey;
} // namespace meta

namespace commands::move_field {

using Empty = google::protobuf::Empty;
// Sends the server's command for the record `record` and the field's new value `value` (an
// empty key when the field was cleared).
using ServerCall =
    std::function<QCoro::Task<meta::Result<Empty>>(const miravolt_api::ObjectKey &record, const miravolt_api::ObjectKey &value)>;
using MovedCallback = std::function<void(const meta::RecordKey &record, const miravolt_api::ObjectKey &value)>;

// The field's new value: the key its current value holds, else an empty key.
miravolt_api::ObjectKey newValueKey(const meta::FieldState &state);

// Sends `call`; on success reloads the record and calls `moved` with the record's key and the
// new value's key. A refusal is shown for the record and the field's change is discarded, so
// that a save cannot send the refused value. Answers whether the call succeeded.
QCoro::Task<bool> sendAndReload(std::shared_ptr<meta::FieldState> state, ServerCall call, MovedCallback moved = {});

// The client's hierarchy follows a moved node: the store moves the record's node under
// `parent`, then the record becomes the hierarchy focus.
void moveInHierarchy(const meta::RecordKey &record, const miravolt_api::ObjectKey &parent);

} // namespace commands::move_field
