#pragma once

// The rows of a hierarchy browser as a list model. A new list of rows is merged into the one
// shown: rows that went are removed, rows that came are inserted and rows whose look changed
// get dataChanged; the model is never reset, so the view keeps its scroll position and the
// rows that stay. Widget-free.

#include "record/hierarchy.h"

#include <QAbstractListModel>
#include <QString>

#include <string>
#include <vector>

namespace explorers {

// One node of the list: whether it comes before the focused row (an ancestor in the branch
// view), its header and its depth (parent steps to the root).
struct HierarchyListItemData {
    bool isBefore = false;
    record::HeaderPtr header;
    int depth = 0;

    const miravolt_api::ObjectKey &key() const;
    // The debug text of the header's TypeKey.
    std::string toString() const;
};

struct HierarchyBrowserRow {
    enum class Kind {
        Node,
        // A row that takes no room: the selected node of a move, a deleted node, the hidden
        // organisation root.
        Hidden,
        // The organisation root of the narrow layout.
        GoBack,
        // No rows: "Loading ..." while the tree loads, else "no children".
        Loading,
        NoChildren,
        // The empty box after the last row.
        Spacer,
    };
    Kind kind = Kind::Node;
    HierarchyListItemData item;
    bool selected = false;
    bool hovered = false;
    bool expanded = false;

    // What the row stands for across rebuilds: the node's key text, or the kind.
    std::string identity() const;
    // The same row drawn the same way.
    bool sameLook(const HierarchyBrowserRow &other) const;
};

class HierarchyRowModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The row's HierarchyBrowserRow::Kind as an int.
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit HierarchyRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const std::vector<HierarchyBrowserRow> &rows() const { return m_rows; }
    const HierarchyBrowserRow &row(int index) const { return m_rows[std::size_t(index)]; }
    // The row of a node's key, or -1.
    int indexOf(const miravolt_api::ObjectKey &key) const;

    // Merges `rows` into the rows shown (removals, insertions, dataChanged; never a reset).
    void setRows(std::vector<HierarchyBrowserRow> rows);
    // One row drawn anew (dataChanged), with new content or the same; nothing for -1.
    void replaceRow(int index, HierarchyBrowserRow row);
    void touch(int index);

Q_SIGNALS:
    // A row changed between taking no room and taking room: the view lays its rows out again.
    void heightsChanged();

private:
    void removeRun(int first, int last);

    std::vector<HierarchyBrowserRow> m_rows;
};

} // namespace explorers
