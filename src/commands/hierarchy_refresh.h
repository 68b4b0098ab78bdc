#pragma once

// How the commands that create, copy, move or delete resource types, action categories and
// attribute sets end on success: the cached hierarchy of the type reloaded (not awaited), the
// explorers' focus put on the node or its parent once the reload is done, the command's record
// and recent item dropped, and the object made the current record of the list editor above the
// context after the next frame, or its page opened. On the UI thread.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <cstdint>

class QObject;

namespace commands {

// After a resource type of `key`'s type and id `id` was copied, moved, created or deleted: the
// store's refresh of the type's root and the key's object, the cached tree cleared first, is
// started; its load makes an Object key of the key's parent current in the hierarchy focus
// (of the key's object without a parent). The store's listeners are told at once; the key's
// record is cleared and its recent items forgotten; then showResourceType.
void refreshHierarchy(const meta::RecordKey &key, QObject *context, std::int32_t id);

// After the next frame the list editor above `context` (ListEditorAccess) shows `key` as its
// current hierarchical record, and tells its listeners; nothing without one.
void showResourceType(QObject *context, const miravolt_api::ObjectKey &key);
// showResourceType of the action category `id`.
void showActionCategory(QObject *context, std::int32_t id);
// Opens the object page of the attribute set `id` (an empty title, an Object key without
// type parameter); completes as the route does.
QCoro::Task<void> showAttributeSet(QObject *context, std::int32_t id);

} // namespace commands
