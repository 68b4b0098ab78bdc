/*
 * Sends one field change to the server and brings the record back in step with the answer. The new
 * key is read from the field's state, the caller's call is awaited, and the record is then either
 * reloaded or its change undone. moveInHierarchy has the signature of the moved callback, so it
 * can be handed over as it stands.
 */
#include "commands/move_field_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"

#include "meta/keys/record_key.h"
#include "meta/records/field_state.h"
#include "meta/records/record_error_sender.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "record/current_object.h"

namespace commands::move_field {

miravolt_api::ObjectKey newValueKey(const meta::FieldState &state)
{
    // A hierarchy value is tried before a plain key value; a null value, or one that holds no key,
    // falls through to the empty key.
    const meta::ValuePtr value = state.currentValue();
    if (const auto hierarchy = std::dynamic_pointer_cast<const meta::HierarchyValue>(value); hierarchy && hierarchy->value())
        return *hierarchy->value();
    if (const auto key = std::dynamic_pointer_cast<const meta::KeyValue>(value); key && key->value())
        return *key->value();
    return {};
}

QCoro::Task<bool> sendAndReload(std::shared_ptr<meta::FieldState> state, ServerCall call, MovedCallback moved)
{
    // Both keys are copied before the await, so the error and the callback name what was sent even
    // if the field changes meanwhile.
    const meta::RecordKey record = state->record().recordKey();
    const miravolt_api::ObjectKey value = newValueKey(*state);
    QCoro::Task<meta::Result<Empty>> sending = call(record.objectKey(), value);
    const meta::Result<Empty> result = co_await std::move(sending);
    if (result.isFailure()) {
        meta::sendRecordErrorAlwaysShown(record, result.error());
        state->undo();
        co_return false;
    }
    state->loadRecord();
    if (moved)
        moved(record, value);
    co_return true;
}

void moveInHierarchy(const meta::RecordKey &record, const miravolt_api::ObjectKey &parent)
{
    static_cast<void>(CommandDependencies::current().hierarchyStore->moveHierarchyNode(MoveHierarchyParameters{
        .objectKey = record.objectKey(),
        .newParentKey = parent,
        .onMoved = [record](const miravolt_api::ObjectKey &) { record::currentHierarchyFocus().setCurrentForHierarchy(record); },
    }));
}

} // namespace commands::move_field
