#pragma once

// What the two panes of an object list editor page share: the record the left pane picked,
// which the right pane shows, and the code list type the code list editor shows. The editor
// page provides one (meta::provide) to everything below it; the panes find it with
// meta::find and follow `changed`. Widget-free.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace explorers {

struct ObjectListEditorType {
    miravolt_api::CodeListType codeListType = miravolt_api::CodeListType_Unknown;
    // 0 when nothing is chosen; none for a new list not saved yet.
    std::optional<std::int32_t> codeListId = 0;

    friend bool operator==(const ObjectListEditorType &, const ObjectListEditorType &) = default;
};

class ObjectListEditorViewProvider final : public QObject {
    Q_OBJECT

public:
    // Nothing selected: a record key whose object key is of ObjectType_None without a value,
    // and the editor type (CodeListType_Unknown, 0).
    explicit ObjectListEditorViewProvider(QObject *parent = nullptr);

    const miravolt_api::RecordKey &currentHierarchicalViewRecordKey() const { return m_recordKey; }
    // Stores the key and tells the listeners, also when it equals the one held.
    void setCurrentHierarchicalViewRecordKey(miravolt_api::RecordKey key);

    const ObjectListEditorType &objectListEditorType() const { return m_type; }
    void setObjectListEditorType(ObjectListEditorType type);

    // Back to nothing selected; the listeners are told.
    void resetHierarchyRecordKey();
    // Every field of the held record key emptied in place; the listeners are not told.
    void clearCurrentHierarchicalViewRecordKeyQuietly() { m_recordKey.Clear(); }
    void resetObjectListEditorType();

Q_SIGNALS:
    void changed();

private:
    miravolt_api::RecordKey m_recordKey;
    ObjectListEditorType m_type;
};

} // namespace explorers
