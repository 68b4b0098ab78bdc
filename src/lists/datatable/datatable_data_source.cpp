/*
 * Serves an ascending list of item numbers and a set of column builders to Qt views as a flat
 * table, with an optional footer as its last row. data() turns a row into its item, works out
 * colour and state roles from the current selection and hover, and sends content roles through
 * cell(), which runs the column's builder on a miss and keeps the result by row and column.
 * setItems(), setOptions() and refresh() emit cellsRebuilt() after the row signals, so views can
 * drop what they made from old cells. A hover change keeps the built cells and announces just the
 * rows concerned.
 */
#include "lists/datatable/datatable_data_source.h"

#include <QFont>

namespace lists::datatable {

namespace {

// The cache is dropped whole past this many cells (a few screens' worth).
constexpr int cacheLimit = 20000;

// The row fills the high half and the column the low one: row 2, column 3 gives 0x200000003. Going
// through quint32 keeps a negative number's sign bits out of the other half.
quint64 cacheKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// The first column alone decides: a footer on a later column adds no footer row by itself.
bool firstColumnHasFooter(const DataSourceOptions &options)
{
    return !options.columns.empty() && options.columns.front().footer.has_value();
}

} // namespace

// m_hasFooter is read from m_options because the parameter has been moved from by then. This
// relies on m_options being declared before m_hasFooter in the class.
DataTableDataSource::DataTableDataSource(DataSourceOptions options, std::vector<int> items, QObject *parent)
    : QAbstractTableModel(parent), m_options(std::move(options)), m_items(std::move(items)),
      m_hasFooter(firstColumnHasFooter(m_options))
{
}

// Five items and a footer give 6 rows with the footer at row 5, hence the test row ==
// m_items.size() for the footer in the other methods.
int DataTableDataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size()) + (m_hasFooter ? 1 : 0);
}

int DataTableDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_options.columns.size());
}

// A binary search, so the items must be in ascending order. With items {2, 5, 9}, item 5 gives row
// 1, while item 6 stops at 9, which differs, and gives -1.
int DataTableDataSource::rowOfItem(int item) const
{
    const auto found = std::lower_bound(m_items.begin(), m_items.end(), item);
    return found != m_items.end() && *found == item ? int(found - m_items.begin()) : -1;
}

int DataTableDataSource::itemOfRow(int row) const
{
    return row >= 0 && std::size_t(row) < m_items.size() ? m_items[std::size_t(row)] : -1;
}

// Use the returned pointer before the next call: a later miss inserts into the cache, which can
// move or clear the cells held there.
const TableCell *DataTableDataSource::cell(int row, int column) const
{
    if (column < 0 || std::size_t(column) >= m_options.columns.size() || row < 0 || row >= rowCount())
        return nullptr;
    const TableColumnBuilder &builder = m_options.columns[std::size_t(column)];
    // Footer cells bypass the cache. A column without a footer shares one empty cell, so callers
    // get null only outside the table.
    if (std::size_t(row) == m_items.size()) {
        static const TableCell empty;
        return builder.footer ? &*builder.footer : &empty;
    }
    const quint64 key = cacheKey(row, column);
    auto found = m_cache.constFind(key);
    if (found != m_cache.constEnd())
        return &*found;
    // Clearing comes before the insertion so that the new cell survives: with 20000 cells held,
    // the next miss leaves one.
    if (m_cache.size() >= cacheLimit)
        m_cache.clear();
    TableCell built = builder.cellBuilder ? builder.cellBuilder(m_items[std::size_t(row)], m_options.wide) : TableCell();
    return &*m_cache.insert(key, std::move(built));
}

const TableCell *DataTableDataSource::header(int column) const
{
    if (column < 0 || std::size_t(column) >= m_options.columns.size())
        return nullptr;
    return &m_options.columns[std::size_t(column)].header;
}

QColor DataTableDataSource::background(int row, int item) const
{
    if (std::size_t(row) == m_items.size()) {
        // A footer row exists only when there is a first column, so front() has an element here.
        if (!m_options.columns.front().footerHover)
            return {};
        return m_hovered == -1 ? m_options.colors.hoveredItemColor : m_options.footerColor;
    }
    bool selected = m_options.isRowSelected && m_options.isRowSelected(item);
    bool hovered = m_hovered == item;
    // Clearing both flags removes the tints, while the item and the rowStyle callback are still
    // passed on.
    if (m_options.disableHover)
        selected = hovered = false;
    return setColorsForRows(m_options.colors, selected, hovered, item, m_options.rowStyle);
}

QVariant DataTableDataSource::data(const QModelIndex &index, int role) const
{
    // These bounds also guarantee that cell() returns a cell further down, where its result is
    // used without a null check.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int row = index.row();
    const bool footer = std::size_t(row) == m_items.size();
    const int item = footer ? -1 : m_items[std::size_t(row)];
    const TableColumnBuilder &column = m_options.columns[std::size_t(index.column())];
    // Roles that need no cell content are answered first, so asking for a colour or an item number
    // does not run a cell builder.
    switch (role) {
    case ItemRole:
        return item;
    case FooterRole:
        return footer;
    case SelectedRole:
        return !footer && m_options.isRowSelected && m_options.isRowSelected(item);
    case Qt::BackgroundRole: {
        // While the footer is hovered, cells with a footer of their own keep the footer colour;
        // the others in the row get the hover colour from background().
        if (footer && m_options.columns.front().footerHover && m_hovered == -1 && column.footer)
            return QVariant::fromValue(m_options.footerColor);
        const QColor color = background(row, item);
        return color.isValid() ? QVariant::fromValue(color) : QVariant();
    }
    case HiddenContentRole: {
        // disableHover is not consulted here: it takes away tints, but hovering still reveals the
        // content.
        if (footer || !column.visibleOnHoverOrSelected || column.rawCell)
            return false;
        const bool selected = m_options.isRowSelected && m_options.isRowSelected(item);
        return !(selected || m_hovered == item);
    }
    case PaddingRole:
        return column.rawCell || column.noPadding ? 0 : m_options.cellPadding;
    default:
        break;
    }
    const TableCell *content = cell(row, index.column());
    switch (role) {
    case Qt::DisplayRole:
        return content->text;
    case Qt::ForegroundRole:
        return content->textColor ? QVariant::fromValue(*content->textColor) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(content->alignment);
    case Qt::FontRole: {
        // A weight of 0 means unset, and the view's own font stays in force.
        if (!content->fontWeight)
            return {};
        QFont font;
        font.setWeight(QFont::Weight(content->fontWeight));
        return font;
    }
    case HasWidgetRole:
        return bool(content->widget);
    default:
        return {};
    }
}

QVariant DataTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !header(section))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return header(section)->text;
    return {};
}

Qt::ItemFlags DataTableDataSource::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (std::size_t(index.row()) == m_items.size())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DataTableDataSource::dropCache()
{
    m_cache.clear();
}

void DataTableDataSource::setItems(std::vector<int> items)
{
    dropCache();
    // The steps are applied in sequence, each position counting in the list as the earlier steps
    // left it.
    const std::vector<ShownRowsStep> steps = shownRowsSteps(m_items, items);
    std::vector<int> current = m_items;
    for (const ShownRowsStep &step : steps) {
        if (step.insert) {
            beginInsertRows({}, step.position, step.position + step.count - 1);
            for (int i = 0; i < step.count; ++i) {
                // An inserted row has the same position in the new list. A step at position 3 with
                // count 2 takes items[3] and items[4].
                const int item = items[std::size_t(step.position + i)];
                current.insert(current.begin() + step.position + i, item);
            }
            // m_items changes between the begin and end calls, so rowCount() agrees with what
            // views are told at each step.
            m_items = current;
            endInsertRows();
        } else {
            beginRemoveRows({}, step.position, step.position + step.count - 1);
            current.erase(current.begin() + step.position, current.begin() + step.position + step.count);
            m_items = current;
            endRemoveRows();
        }
    }
    m_items = std::move(items);
    if (!m_items.empty() && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT cellsRebuilt();
}

void DataTableDataSource::setOptions(DataSourceOptions options)
{
    // A footer that appears or goes changes the row count, so it needs a reset just as a different
    // number of columns does.
    const bool sameShape = options.columns.size() == m_options.columns.size() &&
                           firstColumnHasFooter(options) == m_hasFooter;
    if (!sameShape) {
        beginResetModel();
        m_options = std::move(options);
        m_hasFooter = firstColumnHasFooter(m_options);
        dropCache();
        endResetModel();
        Q_EMIT cellsRebuilt();
        return;
    }
    m_options = std::move(options);
    refresh();
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DataTableDataSource::refresh()
{
    dropCache();
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT cellsRebuilt();
}

void DataTableDataSource::setHoveredItem(std::optional<int> item)
{
    if (m_hovered == item)
        return;
    const std::optional<int> left = m_hovered;
    // Stored before the signals go out, because views that repaint in answer to them read the new
    // hover state.
    m_hovered = item;
    auto repaint = [this](std::optional<int> which) {
        if (!which || columnCount() == 0)
            return;
        // Item -1 stands for the footer row. An item no longer in the table gives row -1 and
        // nothing is announced.
        const int row = *which == -1 ? (m_hasFooter ? int(m_items.size()) : -1) : rowOfItem(*which);
        if (row >= 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    };
    repaint(left);
    repaint(item);
}

} // namespace lists::datatable

#include "moc_datatable_data_source.cpp"
