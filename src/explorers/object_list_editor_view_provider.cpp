/*
 * Stores what an editor page has selected and announces each change, so that the panes need not
 * know each other. The setters emit without comparing old and new, and both resets go through
 * them, so listeners must cope with repeated values.
 */
#include "explorers/object_list_editor_view_provider.h"

#include "meta/runtime/provider.h"

#include <utility>

namespace explorers {

namespace {

miravolt_api::RecordKey nothingSelected()
{
    miravolt_api::RecordKey key;
    // Going through the mutable accessor makes the object key present in the message, with the
    // type None and no value.
    key.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_None);
    return key;
}

} // namespace

ObjectListEditorViewProvider::ObjectListEditorViewProvider(QObject *parent)
    : commands::ListEditorAccess(parent), m_recordKey(nothingSelected())
{
}

void ObjectListEditorViewProvider::setCurrentHierarchicalViewRecordKey(const miravolt_api::RecordKey &key)
{
    m_recordKey = key;
    Q_EMIT changed();
}

void ObjectListEditorViewProvider::setObjectListEditorType(ObjectListEditorType type)
{
    m_type = std::move(type);
    Q_EMIT changed();
}

void ObjectListEditorViewProvider::resetHierarchyRecordKey()
{
    setCurrentHierarchicalViewRecordKey(nothingSelected());
}

void ObjectListEditorViewProvider::resetObjectListEditorType()
{
    setObjectListEditorType(ObjectListEditorType{});
}

void RefreshCounter::increment()
{
    // Raised before the signal, so a listener that calls value() sees the same number as the
    // argument.
    ++m_value;
    Q_EMIT changed(m_value);
}

void provideObjectListEditor(QObject *owner, ObjectListEditorViewProvider *provider, RefreshCounter *refresh)
{
    meta::provide(owner, provider);
    // The same object is registered a second time under its base type, for code that knows only
    // the commands' interface.
    meta::provide<commands::ListEditorAccess>(owner, provider);
    if (refresh)
        meta::provide(owner, refresh);
}

} // namespace explorers

#include "moc_object_list_editor_view_provider.cpp"
