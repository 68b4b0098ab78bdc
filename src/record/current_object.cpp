#include "record/current_object.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace record {

const meta::RecordKey &NoRecordKey()
{
    static const meta::RecordKey key(meta::RecordType::Object,
                                     meta::objectKeyFor(miravolt_api::ObjectType_None, {.id = 0}));
    return key;
}

CurrentObject::CurrentObject(QObject *parent) : QObject(parent), m_current(NoRecordKey()) {}

void CurrentObject::makeCurrent(const meta::RecordKey &key)
{
    m_byType.insert_or_assign(key.objectKey().objecttype(), key);
    m_current = key;
}

void CurrentObject::notify()
{
    Q_EMIT changed();
    meta::postTo(this, [this] { Q_EMIT event(); });
}

void CurrentObject::setCurrent(const meta::RecordKey &key)
{
    if (key.objectKey().objecttype() == miravolt_api::ObjectType_Hierarchy)
        m_byHierarchy.insert_or_assign(key.objectKey().int32value(), key);
    makeCurrent(key);
    notify();
}

void CurrentObject::setCurrentForHierarchy(const meta::RecordKey &key)
{
    if (key.objectKey().objecttype() == miravolt_api::ObjectType_Hierarchy) {
        m_byHierarchy.clear();
        m_byHierarchy.insert_or_assign(key.objectKey().int32value(), key);
    }
    makeCurrent(key);
    notify();
}

std::optional<meta::RecordKey> CurrentObject::lastByType(miravolt_api::ObjectType type) const
{
    const auto found = m_byType.find(type);
    return found == m_byType.end() ? std::nullopt : std::optional<meta::RecordKey>(found->second);
}

std::optional<meta::RecordKey> CurrentObject::lastByHierarchyId(std::int32_t id) const
{
    const auto found = m_byHierarchy.find(id);
    return found == m_byHierarchy.end() ? std::nullopt : std::optional<meta::RecordKey>(found->second);
}

std::optional<meta::RecordKey> CurrentObject::lastByHierarchyKey(const HierarchyStoreKey &key) const
{
    if (key.objectType == miravolt_api::ObjectType_Hierarchy && key.id)
        return lastByHierarchyId(*key.id);
    return lastByType(key.objectType);
}

void CurrentObject::blur()
{
    m_byType.clear();
    m_byHierarchy.clear();
    setCurrent(NoRecordKey());
    notify();
}

CurrentObject &currentObjectPage()
{
    static CurrentObject *holder = new CurrentObject();
    return *holder;
}

HierarchyEditorFocus &currentHierarchyFocus()
{
    static HierarchyEditorFocus *holder = new HierarchyEditorFocus();
    return *holder;
}

void initCurrentObjectTracking()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    QObject::connect(&currentObjectPage(), &CurrentObject::event, &currentHierarchyFocus(),
                     [] { currentHierarchyFocus().setCurrentForHierarchy(currentObjectPage().current()); });
}

} // namespace record

#include "moc_current_object.cpp"
