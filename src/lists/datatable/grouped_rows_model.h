#pragma once

// The rows of a data-grid table grouped by the texts of their first cells: one caption row per
// group (nested for several group columns), the group's rows below it in their order, and the
// footer row last outside every group. Free of widgets.

#include "lists/datatable/datatable_data_source.h"

#include <QAbstractItemModel>

namespace lists::datatable {

class GroupedRowsModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    static constexpr QRgb captionBackground = 0xFFF5F5F5;

    // `levels`: how many group columns; the n-th level groups by the text of the n-th cell.
    GroupedRowsModel(DataTableDataSource *source, int levels, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    DataTableDataSource *source() const { return m_source; }
    bool isCaption(const QModelIndex &index) const;
    // The row of the data source under `index`, or -1 on a caption.
    int sourceRow(const QModelIndex &index) const;

private:
    struct Node {
        int parent = -1;
        int row = 0;
        int sourceRow = -1;
        QString caption;
        std::vector<int> children;
    };

    void rebuild();
    const Node &node(const QModelIndex &index) const;

    DataTableDataSource *m_source;
    int m_levels;
    std::vector<Node> m_nodes;
    std::vector<int> m_nodeOfSourceRow;
};

} // namespace lists::datatable
