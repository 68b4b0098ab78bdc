#pragma once

// The rules of the contractor pieces that their widgets only show: the query of a contractor's
// candidate sub-contractors, the id of a contractor row, the chooser that keeps a record's id
// list ("SubContractors", "ActionCategories") in step with a selection of object keys, and the
// action categories' rule that a category and its ancestors or loaded descendants are never
// chosen together. Widget-free.

#include "lists/selection_controller.h"
#include "query/context_query.h"
#include "record/hierarchy.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lists {
class RecordDataSource;
}
namespace record {
class HierarchyListView;
}

namespace explorers {

// The contractors that may work under contractor `contractorId`: every other contractor whose
// ParentID is empty or that contractor; its pages cached under "Subcontractors(<id>)".
query::ContextQuery contractorListQuery(std::int32_t contractorId);
// Every contractor ("Contractors", no criteria).
query::ContextQuery contractorPickerQuery();

// The contractor of a row: the id of the object key in the row's "ID" column; none without one.
std::optional<std::int32_t> contractorIdOfRow(const lists::RecordDataSource &rows, int row);

using KeyVisitor = std::function<void(const miravolt_api::ObjectKey &)>;
// Visits `key`, then depth first each child held in the tree, in child order.
void traverse(const record::Hierarchy &hierarchy, const miravolt_api::ObjectKey &key, const KeyVisitor &visitor);
// A visitor appending every key it is given to `list`.
KeyVisitor makeSelectionVisitor(std::vector<miravolt_api::ObjectKey> &list);

// A tick on a category: unticking deselects it alone; ticking deselects its ancestors and
// its loaded descendants, then selects it.
void changeSelection(bool ticked, const miravolt_api::ObjectHeader &node, const record::HierarchyListView &view,
                     lists::SelectionController<miravolt_api::ObjectKey> &selection);

// Keeps a record's list of ids and a multiple selection of keys of one type in step: `start`
// selects the listed ids (writing nothing); from then on every selection change writes the
// whole selection, in selection order.
class KeyListChooser final : public QObject {
    Q_OBJECT

public:
    struct Binding {
        // The record's ids; none while the field holds no value.
        std::function<std::optional<std::vector<std::int32_t>>()> read;
        std::function<void(std::vector<std::int32_t> ids)> write;
        // Runs the start once the field can be read (at once when not given).
        std::function<void(std::function<void()> start)> whenReady;
    };

    KeyListChooser(miravolt_api::ObjectType type, Binding binding, QObject *parent = nullptr);
    ~KeyListChooser() override;

    // Selects the record's ids once the field can be read, then follows the selection.
    void start();
    bool started() const { return m_started; }
    lists::SelectionController<miravolt_api::ObjectKey> &selection() { return m_selection; }
    miravolt_api::ObjectKey keyOf(std::int32_t id) const;
    bool isTicked(std::int32_t id) const { return m_selection.isSelected(keyOf(id)); }
    void setTicked(std::int32_t id, bool ticked);

Q_SIGNALS:
    // The record's ids are selected: the rows show their ticks.
    void startedChoosing();

private:
    void startNow();

    miravolt_api::ObjectType m_type;
    Binding m_binding;
    lists::SelectionController<miravolt_api::ObjectKey> m_selection{true};
    int m_subscription = 0;
    bool m_started = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace explorers
