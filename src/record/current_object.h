#pragma once

// Which object the user is looking at. The object pages make an open object current on
// currentObjectPage; the hierarchy editors follow currentHierarchyFocus, which tracks the
// page holder once initCurrentObjectTracking has run.

#include "meta/keys/record_key.h"
#include "record/hierarchy_store_key.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>

namespace record {

// The record key that stands for no object: an object record of ObjectType_None, id 0.
const meta::RecordKey &NoRecordKey();

class CurrentObject : public QObject {
    Q_OBJECT

public:
    explicit CurrentObject(QObject *parent = nullptr);

    const meta::RecordKey &current() const { return m_current; }
    // Makes the key current and records it under its type (and, for a hierarchy key, under
    // its id beside the others); then tells the listeners and queues one event.
    virtual void setCurrent(const meta::RecordKey &key);
    // As setCurrent, but a hierarchy key replaces every other remembered hierarchy id.
    void setCurrentForHierarchy(const meta::RecordKey &key);

    std::optional<meta::RecordKey> lastByType(miravolt_api::ObjectType type) const;
    std::optional<meta::RecordKey> lastByHierarchyId(std::int32_t id) const;
    // A hierarchy with an id by that id, anything else by its type.
    std::optional<meta::RecordKey> lastByHierarchyKey(const HierarchyStoreKey &key) const;

    // Forgets every key and makes NoRecordKey current (through setCurrent), then tells the
    // listeners and queues an event once more.
    void blur();

Q_SIGNALS:
    // The listeners, told inside the setter.
    void changed();
    // The event stream: one emission per change, delivered after the setter has returned.
    void event();

protected:
    void makeCurrent(const meta::RecordKey &key);
    void notify();

private:
    meta::RecordKey m_current;
    std::map<int, meta::RecordKey> m_byType;
    std::map<std::int32_t, meta::RecordKey> m_byHierarchy;
};

// The hierarchy editors' holder: keeps at most one hierarchy id.
class HierarchyEditorFocus final : public CurrentObject {
    Q_OBJECT

public:
    using CurrentObject::CurrentObject;

    void setCurrent(const meta::RecordKey &key) override { setCurrentForHierarchy(key); }
};

// The global holders, made on first use and kept for the run.
CurrentObject &currentObjectPage();
HierarchyEditorFocus &currentHierarchyFocus();

// Makes currentHierarchyFocus follow every event of currentObjectPage. Called once at
// start-up; later calls do nothing.
void initCurrentObjectTracking();

} // namespace record
