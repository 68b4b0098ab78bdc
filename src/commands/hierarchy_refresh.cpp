/*
 * Brings the cached hierarchy, the hierarchy focus and the list editor in line with a change
 * already made to an object. refreshHierarchy starts the reload and goes on without it, drops what
 * the command store holds for the key, and hands over to showResourceType, which waits a frame.
 * Focus and current record are therefore set by two independent callbacks, and neither may rely on
 * the other having run.
 */
#include "commands/hierarchy_refresh.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/list_editor_access.h"

#include "record/current_object.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"

#include <QPointer>

namespace commands {

void refreshHierarchy(const meta::RecordKey &key, QObject *context, std::int32_t id)
{
    const miravolt_api::ObjectType type = key.objectKey().objecttype();
    // A type without a root of its own refreshes under a default, empty key.
    const miravolt_api::ObjectKey root = meta::rootObjectKeyForType(type).value_or(miravolt_api::ObjectKey());
    // Worked out before the reload and copied into its callback, because `key` is only a reference
    // and the callback can run after this function has returned.
    const miravolt_api::ObjectKey focus = key.parentObjectKey().value_or(key.objectKey());
    CommandHierarchyStore &hierarchies = *CommandDependencies::current().hierarchyStore;
    // Started and not awaited: the focus follows when the reload calls back.
    static_cast<void>(hierarchies.refresh(root, key.objectKey(), true, [focus](const miravolt_api::ObjectKey &) {
        record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, focus));
    }));
    hierarchies.trigger();
    static_cast<void>(commandStore().clearRecordState(key));
    commandStore().forgetPinned(key);
    // `id` is passed apart from `key`, so the record shown can be another one of the same type,
    // such as a new copy.
    showResourceType(context, meta::objectKeyFor(type, {.id = id}));
}

void showResourceType(QObject *context, const miravolt_api::ObjectKey &key)
{
    // The context can be destroyed before the next frame; the guard then reads null and the lookup
    // is skipped.
    const QPointer<QObject> guarded = context;
    meta::afterFrame(context, [guarded, key] {
        auto *editor = guarded ? meta::find<ListEditorAccess>(guarded.data()) : nullptr;
        if (!editor) {
            meta::consolePrint("no list editor to show " + meta::objectKeyString(key));
            return;
        }
        miravolt_api::RecordKey shown;
        *shown.mutable_objectkey() = key;
        editor->setCurrentHierarchicalViewRecordKey(shown);
    });
}

void showActionCategory(QObject *context, std::int32_t id)
{
    showResourceType(context, meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, {.id = id}));
}

QCoro::Task<void> showAttributeSet(QObject *context, std::int32_t id)
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = id}),
                              std::nullopt, std::nullopt, "");
    QCoro::Task<void> shown = CommandDependencies::current().showObject(context, ObjectRouteRequest{.title = "", .key = key});
    co_await std::move(shown);
}

} // namespace commands
