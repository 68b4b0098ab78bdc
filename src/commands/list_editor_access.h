#pragma once

// The list editor a command was started from, as the deletions in the list editors reach it:
// provided (meta::provide) above the object list and hierarchy editors, found with meta::find
// above the caller's context.

#include "miravolt_software/api_v4/enums.pb.h"

#include <QObject>

#include <cstdint>

namespace miravolt_api {
class RecordKey;
}

namespace commands {

class ListEditorAccess : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The list editor chosen: its code list type and id.
    virtual miravolt_api::CodeListType selectedType() const = 0;
    virtual std::int32_t selectedId() const = 0;
    // Back to no editor chosen (CodeListType_Unknown, id 0); tells the listeners.
    virtual void resetObjectListEditorType() = 0;
    // The record shown in the hierarchical list editor; tells the listeners.
    virtual void setCurrentHierarchicalViewRecordKey(const miravolt_api::RecordKey &key) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace commands
