/*
 * Turns the flat data source into a tree of caption nodes with the source rows as leaves. The
 * nodes lie in one vector where entry 0 is the invisible root, and a model index carries its
 * node's position there as internal id. rebuild() fills the vector in one pass over the source; a
 * change in the source's rows runs it again inside a model reset, since the old ids then mean
 * nothing. Leaves pass data and flags on to the source, while captions answer for themselves.
 */
#include "lists/datatable/grouped_rows_model.h"

#include <QFont>
#include <QHash>

namespace lists::datatable {

GroupedRowsModel::GroupedRowsModel(DataTableDataSource *source, int levels, QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_levels(std::max(levels, 0))
{
    // The dynamic property lets code that holds just a QAbstractItemModel pointer find the source
    // without knowing this class.
    setProperty("dataTableSource", QVariant::fromValue<QAbstractItemModel *>(source));
    rebuild();
    auto regroup = [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, regroup);
    connect(source, &QAbstractItemModel::rowsRemoved, this, regroup);
    connect(source, &QAbstractItemModel::modelReset, this, regroup);
    connect(source, &QAbstractItemModel::layoutChanged, this, regroup);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Source rows that are neighbours may lie in different groups, so a changed range
                // is announced leaf by leaf and not as one range.
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    if (row < 0 || std::size_t(row) >= m_nodeOfSourceRow.size())
                        continue;
                    const Node &leaf = m_nodes[std::size_t(m_nodeOfSourceRow[std::size_t(row)])];
                    const int id = m_nodeOfSourceRow[std::size_t(row)];
                    Q_EMIT dataChanged(createIndex(leaf.row, topLeft.column(), quintptr(id)),
                                       createIndex(leaf.row, bottomRight.column(), quintptr(id)));
                }
            });
}

// With one level and rows A, B, A and a footer, the nodes become 1 caption A, 2 row 0, 3 caption
// B, 4 row 1, 5 row 2 and 6 footer. Node 5 is the second child of node 1, node 6 the third child
// of the root, and m_nodeOfSourceRow holds {2, 4, 5, 6}.
void GroupedRowsModel::rebuild()
{
    m_nodes.assign(1, Node{});
    m_nodeOfSourceRow.assign(std::size_t(m_source->rowCount()), 0);
    // Groups in the order their first row comes, rows in their order within a group.
    QHash<QPair<int, QString>, int> groups;
    // The parent is looked up by number each time, because push_back can move the nodes and would
    // leave a reference dangling.
    auto addChild = [this](int parent, Node child) {
        child.parent = parent;
        child.row = int(m_nodes[std::size_t(parent)].children.size());
        m_nodes.push_back(std::move(child));
        const int id = int(m_nodes.size()) - 1;
        m_nodes[std::size_t(parent)].children.push_back(id);
        return id;
    };
    const int dataRows = int(m_source->items().size());
    for (int row = 0; row < m_source->rowCount(); ++row) {
        int parent = 0;
        // The footer row skips grouping and stays a child of the root. Coming last in the source,
        // it also ends up last there.
        if (row < dataRows) {
            for (int level = 0; level < m_levels && level < m_source->columnCount(); ++level) {
                const TableCell *cell = m_source->cell(row, level);
                const QString key = cell ? cell->text : QString();
                // The key includes the parent node, so equal texts under different outer groups
                // make separate captions.
                const auto found = groups.constFind({parent, key});
                if (found != groups.constEnd()) {
                    parent = *found;
                    continue;
                }
                Node caption;
                caption.caption = key;
                const int id = addChild(parent, std::move(caption));
                groups.insert({parent, key}, id);
                parent = id;
            }
        }
        Node leaf;
        leaf.sourceRow = row;
        m_nodeOfSourceRow[std::size_t(row)] = addChild(parent, std::move(leaf));
    }
}

// An invalid index stands for the root. The id is not range-checked, so the index must come from
// this model and from after its last reset.
const GroupedRowsModel::Node &GroupedRowsModel::node(const QModelIndex &index) const
{
    return m_nodes[index.isValid() ? std::size_t(index.internalId()) : 0];
}

QModelIndex GroupedRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node &owner = node(parent);
    if (row < 0 || std::size_t(row) >= owner.children.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, quintptr(owner.children[std::size_t(row)]));
}

// Top-level nodes have parent 0, the root, which is shown to views as an invalid index. Other
// parents are given in column 0, the only column with children.
QModelIndex GroupedRowsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parent = node(child).parent;
    if (parent <= 0)
        return {};
    return createIndex(m_nodes[std::size_t(parent)].row, 0, quintptr(parent));
}

int GroupedRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(node(parent).children.size());
}

int GroupedRowsModel::columnCount(const QModelIndex &) const
{
    return m_source->columnCount();
}

// The root has no source row either, but index() never hands it out, so a valid index with a
// negative source row is a caption.
bool GroupedRowsModel::isCaption(const QModelIndex &index) const
{
    return index.isValid() && node(index).sourceRow < 0;
}

int GroupedRowsModel::sourceRow(const QModelIndex &index) const
{
    return index.isValid() ? node(index).sourceRow : -1;
}

QVariant GroupedRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node &entry = node(index);
    // Leaves pass on the role unchanged, so a delegate gets the same answers as from the flat
    // table.
    if (entry.sourceRow >= 0)
        return m_source->data(m_source->index(entry.sourceRow, index.column()), role);
    switch (role) {
    case Qt::DisplayRole:
        // The caption text sits in the first column; the other cells of the row are empty but
        // share its background.
        return index.column() == 0 ? extractGroupHeader(entry.caption) : QString();
    case Qt::BackgroundRole:
        return QVariant::fromValue(QColor::fromRgba(captionBackground));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::FontRole: {
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
    }
    case DataTableDataSource::PaddingRole:
        return 8;
    case DataTableDataSource::ItemRole:
        // Differs from the footer's -1, so a caption is not taken for the footer.
        return -2;
    default:
        return {};
    }
}

QVariant GroupedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags GroupedRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node &entry = node(index);
    if (entry.sourceRow >= 0)
        return m_source->flags(m_source->index(entry.sourceRow, index.column()));
    // Enabled but not selectable, as the source does for its footer.
    return Qt::ItemIsEnabled;
}

} // namespace lists::datatable

#include "moc_grouped_rows_model.cpp"
