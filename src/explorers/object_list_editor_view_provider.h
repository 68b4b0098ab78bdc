#pragma once

// What the two panes of an object list editor page share: the record the left pane picked,
// which the right pane shows, and the code list type the code list editor shows. The editor
// page provides one (provideObjectListEditor: as itself and as the commands' ListEditorAccess)
// to everything below it, with the page's refresh counter; the panes find them with
// meta::find and follow `changed`. Widget-free.

#include "commands/list_editor_access.h"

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

class ObjectListEditorViewProvider final : public commands::ListEditorAccess {
    Q_OBJECT

public:
    // Nothing selected: a record key whose object key is of ObjectType_None without a value,
    // and the editor type (CodeListType_Unknown, 0).
    explicit ObjectListEditorViewProvider(QObject *parent = nullptr);

    const miravolt_api::RecordKey &currentHierarchicalViewRecordKey() const { return m_recordKey; }
    // Stores the key and tells the listeners, also when it equals the one held.
    void setCurrentHierarchicalViewRecordKey(const miravolt_api::RecordKey &key) override;

    const ObjectListEditorType &objectListEditorType() const { return m_type; }
    void setObjectListEditorType(ObjectListEditorType type);

    // Back to nothing selected; the listeners are told.
    void resetHierarchyRecordKey();
    // Every field of the held record key emptied in place; the listeners are not told.
    void clearCurrentHierarchicalViewRecordKeyQuietly() { m_recordKey.Clear(); }
    void resetObjectListEditorType() override;

    // The commands' view of the editor type.
    miravolt_api::CodeListType selectedType() const override { return m_type.codeListType; }
    std::int32_t selectedId() const override { return m_type.codeListId.value_or(0); }

private:
    miravolt_api::RecordKey m_recordKey;
    ObjectListEditorType m_type;
};

// The refresh counter of an editor page: pressing "Refresh" adds 1, the lists that follow it
// load again.
class RefreshCounter final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    int value() const { return m_value; }
    void increment();

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

// Provides the provider under its own type and as commands::ListEditorAccess, and the counter.
void provideObjectListEditor(QObject *owner, ObjectListEditorViewProvider *provider, RefreshCounter *refresh);

} // namespace explorers
