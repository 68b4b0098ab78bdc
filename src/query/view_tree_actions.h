#pragma once

// The actions of the view and query trees' action bars, each one asynchronous sequence over
// the view manager's hooks and the API client: New, Edit, Delete, Copy and Move (Assign for
// queries). The panel type is ObjectType_Filter for the views tree and ObjectType_Query for
// the queries tree.

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace query {

// The key a tree selects when it opens: the last key of the panel's type in the hierarchy
// focus, else the type's root key ("/").
miravolt_api::ObjectKey initialTreeSelection(miravolt_api::ObjectType panelType);
// The key the action bar acts on: the last key of the panel's type in the hierarchy focus,
// else the key current there.
miravolt_api::ObjectKey focusedTreeKey(miravolt_api::ObjectType panelType);
// A node the tree focuses: an existing item becomes current in the hierarchy focus.
void focusTreeNode(const miravolt_api::ObjectKey &key, bool existingItem);
// A node chosen in the tree; the root is no view, so choosing it shows "Select View".
void chooseTreeNode(const miravolt_api::ObjectKey &key);
// Whether the frame may choose a node: any but the root.
bool treeNodeSelectable(const miravolt_api::ObjectKey &key);
// The title and semantic label of the tree's own tab: "View Manager" or "Query".
QString treeTabTitle(miravolt_api::ObjectType panelType);
inline const QString selectViewText = QStringLiteral("Select View");

class ViewTreeActions {
public:
    // Asks for a target node under `root`, titled `title`; none when cancelled.
    using Picker = std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(miravolt_api::ObjectKey root,
                                                                                   QString title)>;
    // Shows the object page of a key in a dialog.
    using ObjectDialog = std::function<void(const miravolt_api::ObjectKey &key)>;

    explicit ViewTreeActions(miravolt_api::ObjectType panelType) : m_panelType(panelType) {}

    QCoro::Task<void> newItem(miravolt_api::ObjectKey focused) const;
    void edit(const miravolt_api::ObjectKey &focused, const ObjectDialog &showObjectInDialog) const;
    QCoro::Task<void> deleteItem(miravolt_api::ObjectKey focused) const;
    QCoro::Task<void> copy(miravolt_api::ObjectKey focused, Picker pick) const;
    QCoro::Task<void> move(miravolt_api::ObjectKey focused, Picker pick) const;

private:
    bool queries() const { return m_panelType == miravolt_api::ObjectType_Query; }
    QCoro::Task<void> copyOrMove(miravolt_api::ObjectKey focused, Picker pick, bool copying) const;

    miravolt_api::ObjectType m_panelType;
};

} // namespace query
