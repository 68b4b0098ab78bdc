#include "explorers/object_list_editor_view_provider.h"

#include <utility>

namespace explorers {

namespace {

miravolt_api::RecordKey nothingSelected()
{
    miravolt_api::RecordKey key;
    key.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_None);
    return key;
}

} // namespace

ObjectListEditorViewProvider::ObjectListEditorViewProvider(QObject *parent)
    : QObject(parent), m_recordKey(nothingSelected())
{
}

void ObjectListEditorViewProvider::setCurrentHierarchicalViewRecordKey(miravolt_api::RecordKey key)
{
    m_recordKey = std::move(key);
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

} // namespace explorers

#include "moc_object_list_editor_view_provider.cpp"
