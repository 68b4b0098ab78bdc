/*
 * Presents rows of record cells to a Qt view as a flat table, with leading columns such as check
 * boxes and icons in front of the data columns. Page building starts with gridColumnsOf and
 * gridRowsOf, whose cells carry the record row and object keys that the model later uses for
 * texts, done marks and selection. Selection is not stored here: it is asked of the controller on
 * each read, and a toggle comes back as the controller's change signal, which repaints the rows.
 * Rows and the data source must match, because cells refer to records by their index in that
 * source.
 */
#include "lists/record_grid_model.h"

#include "lists/multiple_selection_controller.h"
#include "lists/row_colors.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/value.h"
#include "record/object_summary.h"

#include <QFont>

#include <algorithm>

namespace lists {

namespace {

bool rightAligned(miravolt_api::ValueType type)
{
    switch (type) {
    case miravolt_api::ValueType_Int32:
    case miravolt_api::ValueType_Int64:
    case miravolt_api::ValueType_DateTime:
    case miravolt_api::ValueType_Date:
    case miravolt_api::ValueType_Number:
    case miravolt_api::ValueType_Decimal:
    case miravolt_api::ValueType_Duration:
    case miravolt_api::ValueType_Code:
        return true;
    default:
        return false;
    }
}

// A key that holds a timestamp in place of another kind of key value marks a stashed row.
bool stashed(const miravolt_api::ObjectKey &key)
{
    return key.key_value_case() == miravolt_api::ObjectKey::kTimestampValue;
}

} // namespace

RecordGridModel::RecordGridModel(std::shared_ptr<RecordDataSource> source, std::vector<GridColumn> columns,
                                 std::vector<LeadingColumn> leading, std::vector<GridRow> rows, Options options,
                                 MultipleSelectionController *selection, QObject *parent)
    : QAbstractTableModel(parent), m_source(std::move(source)), m_columns(std::move(columns)),
      m_leading(std::move(leading)), m_rows(std::move(rows)), m_options(options), m_selection(selection)
{
    // Without a controller the model still works: no row reads as selected and toggling does
    // nothing.
    if (m_selection)
        connect(m_selection, &MultipleSelectionController::changed, this, [this] { selectionChanged(); });
}

int RecordGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_leading.size() + m_columns.size());
}

// The first cell speaks for the whole row, since gridRowsOf gives the cells of a row the same
// record row and keys. A row out of range or without cells gives null, which callers must check.
const CellValue *RecordGridModel::rowValue(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[std::size_t(row)].empty())
        return nullptr;
    return &m_rows[std::size_t(row)].front();
}

// Turns a view column into an index into the data columns. With 2 leading and 3 data columns, view
// column 3 gives 1, while columns 1 and 5 give nothing.
std::optional<int> RecordGridModel::dataColumn(int column) const
{
    const int data = column - int(m_leading.size());
    if (data < 0 || data >= int(m_columns.size()))
        return std::nullopt;
    return data;
}

bool RecordGridModel::isRowSelected(int row) const
{
    const CellValue *cell = rowValue(row);
    if (!m_selection || !cell)
        return false;
    const std::optional<SelectionArguments> arguments = selectionArgumentsOf(*cell, m_options.objectType);
    return arguments && m_selection->isSelected(arguments->key, arguments->key2);
}

void RecordGridModel::toggleRow(int row, QObject *context)
{
    const CellValue *cell = rowValue(row);
    if (!m_selection || !cell)
        return;
    // A fleet forecast row without its log book has nothing to tick.
    const std::optional<SelectionArguments> arguments = selectionArgumentsOf(*cell, m_options.objectType);
    if (!arguments)
        return;
    // The context is set ahead of the toggle so that the controller already holds it when the keys
    // change.
    m_selection->setListContext(context);
    m_selection->addRemoveObjectKeysOnSelection(arguments->key, arguments->key2);
}

// The row must have at least one cell, because the result of rowValue is dereferenced unchecked;
// data() makes sure of this before calling.
QVariant RecordGridModel::leadingData(LeadingColumn column, int row, int role) const
{
    const CellValue &cell = *rowValue(row);
    switch (role) {
    case LeadingColumnRole:
        return int(column);
    case Qt::CheckStateRole:
        // The done icon column doubles as the check box only when multiple selection and the icon
        // column option are both on.
        if (column == LeadingColumn::CheckBox || (column == LeadingColumn::DoneIcon && m_options.multiSelect && m_options.checkBoxInIconColumn))
            return isRowSelected(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case DoneRole:
        // A negative record row means there is no record to read, so the done state stays empty
        // instead of being looked up.
        if (column != LeadingColumn::DoneIcon || cell.recordRow < 0)
            return {};
        return record::ObjectSummary::fromListModel(*m_source, cell.recordRow).done;
    case StashedRole:
        return stashed(cell.objectKey);
    case CommentButtonRole:
        if (column != LeadingColumn::Valuation)
            return {};
        return valuationShowsCommentButton(m_rows[std::size_t(row)], int(m_leading.size()));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

// Roles that are the same across a row (background, foreground, selection, record row, font) are
// answered first, for leading and data columns alike. Only then is the column split into leading
// or data.
QVariant RecordGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= columnCount())
        return {};
    const int row = index.row();
    const CellValue *first = rowValue(row);
    if (!first)
        return {};
    switch (role) {
    case Qt::BackgroundRole: {
        if (!m_options.coloured)
            return {};
        if (m_options.simple)
            return QColor(Qt::white);
        const bool hovered = m_hovered && *m_hovered == row;
        // Even rows take colour index 0 and odd rows 1, so the banding follows the position in the
        // grid and not the record.
        return makeRowColorStateProperty(m_options.objectType, row % 2 == 0 ? 0 : 1)
            .resolve(isRowSelected(row), hovered);
    }
    case Qt::ForegroundRole:
        if (m_options.simple)
            return QColor(Qt::black);
        // The values are alpha, red, green, blue: opaque white for dark mode, otherwise black at
        // alpha 221 of 255. fromRgba keeps that alpha, which the plain QColor constructor would
        // drop.
        return QColor::fromRgba(meta::getSetting(&meta::turnOnDarkMode).value_or(false) ? 0xFFFFFFFF : 0xDD000000);
    case SelectedRole:
        return isRowSelected(row);
    case RecordRowRole:
        return first->recordRow;
    case Qt::FontRole: {
        QFont font;
        font.setPixelSize(int(meta::getSetting(&meta::explorerFontSize).value_or(14)));
        if (m_options.simple)
            font.setWeight(QFont::DemiBold);
        return font;
    }
    default:
        break;
    }
    const std::optional<int> data = dataColumn(index.column());
    if (!data)
        return leadingData(m_leading[std::size_t(index.column())], row, role);
    const GridRow &cells = m_rows[std::size_t(row)];
    // A row may hold fewer cells than there are columns; the rest stay blank.
    if (std::size_t(*data) >= cells.size())
        return {};
    const CellValue &cell = cells[std::size_t(*data)];
    switch (role) {
    case Qt::DisplayRole: {
        // The contractor rule reads the row the cell came from, by the column's alias.
        const bool visible = m_source->hideDetailsWhenContractorNotPermitted(
            cell.recordRow, cell.objectKey.objecttype(), m_columns[std::size_t(*data)].alias);
        return visible ? QString::fromStdString(appropriateText(m_columns[std::size_t(*data)].title, cell)) : QString();
    }
    case Qt::TextAlignmentRole: {
        const bool right = !m_options.simple && cell.value() && rightAligned(cell.value()->valueType());
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case CellValueRole:
        return QVariant::fromValue(cell);
    default:
        return {};
    }
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const std::optional<int> data = dataColumn(section);
    if (!data)
        return m_options.labelSelectColumn && m_leading[std::size_t(section)] == LeadingColumn::CheckBox
                   ? QStringLiteral("Select")
                   : QString();
    return QString::fromStdString(m_columns[std::size_t(*data)].title).trimmed();
}

// Moving from row 2 to row 5 repaints just those two, and staying within a row emits nothing. The
// new value is stored before the signals because views read the background again in response.
void RecordGridModel::setHoveredRow(std::optional<int> row)
{
    if (row == m_hovered)
        return;
    const std::optional<int> left = m_hovered;
    m_hovered = row;
    const QList<int> roles{Qt::BackgroundRole};
    for (const std::optional<int> &changed : {left, row})
        if (changed && *changed < rowCount())
            Q_EMIT dataChanged(index(*changed, 0), index(*changed, columnCount() - 1), roles);
}

// Hands the rows to the caller by move and leaves the model empty, inside a reset so that views
// drop their old indexes.
std::vector<GridRow> RecordGridModel::takeRows()
{
    beginResetModel();
    std::vector<GridRow> rows = std::move(m_rows);
    m_rows.clear();
    m_hovered.reset();
    endResetModel();
    return rows;
}

// Replaces rows without a model reset. Going from 50 rows to 30 removes rows 30 to 49 and
// overwrites 0 to 29; going from 30 to 50 overwrites 30 and inserts 20. A sort is announced as a
// layout change only if the count is unchanged, otherwise it takes the same path as a replacement.
void RecordGridModel::setRows(std::vector<GridRow> rows, RowChange change)
{
    const int before = rowCount();
    const int after = int(rows.size());
    if (change == RowChange::Sorted && before == after) {
        Q_EMIT layoutAboutToBeChanged();
        m_rows = std::move(rows);
        Q_EMIT layoutChanged();
        return;
    }
    if (after < before) {
        // The bounds are inclusive, and the vector must change between the begin and end calls for
        // views to stay in step with the row count.
        beginRemoveRows(QModelIndex(), after, before - 1);
        m_rows.resize(std::size_t(after));
        endRemoveRows();
    }
    const int common = std::min(before, after);
    for (int row = 0; row < common; ++row)
        m_rows[std::size_t(row)] = std::move(rows[std::size_t(row)]);
    if (common > 0)
        Q_EMIT dataChanged(index(0, 0), index(common - 1, columnCount() - 1));
    if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        for (int row = before; row < after; ++row)
            m_rows.push_back(std::move(rows[std::size_t(row)]));
        endInsertRows();
    }
    // A hover on a row that still exists stays at that position, even though the row may now show
    // another record.
    if (m_hovered && *m_hovered >= after)
        m_hovered.reset();
}

// Source and rows change within one reset, so no view reads new record rows against the old
// source.
void RecordGridModel::setDataSource(std::shared_ptr<RecordDataSource> source, std::vector<GridRow> rows)
{
    beginResetModel();
    m_source = std::move(source);
    m_rows = std::move(rows);
    m_hovered.reset();
    endResetModel();
}

// The handler is not told which keys changed, so it covers the whole grid but limits the roles to
// those that depend on selection.
void RecordGridModel::selectionChanged()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::BackgroundRole, Qt::CheckStateRole, SelectedRole});
}

std::vector<GridColumn> gridColumnsOf(const RecordDataSource &source)
{
    std::vector<GridColumn> columns;
    for (const miravolt_api::RecordColumn *column : source.columnsForGroup(0))
        columns.push_back({column->caption(), column->alias()});
    return columns;
}

// Builds one grid row per entry of recordRows, in that order: for {7, 2}, grid row 0 shows record
// 7. Fields not set here keep the values of the prototype.
std::vector<GridRow> gridRowsOf(const RecordDataSource &source, const std::vector<GridColumn> &columns,
                                const std::vector<int> &recordRows,
                                const std::function<std::optional<miravolt_api::ObjectKey>(int row)> &secondKey,
                                const CellValue &prototype)
{
    std::vector<GridRow> rows;
    rows.reserve(recordRows.size());
    // Each column's place in the record set is looked up once for the page.
    std::vector<int> positions;
    positions.reserve(columns.size());
    for (const GridColumn &column : columns)
        positions.push_back(source.columnPosition(column.alias));
    for (const int row : recordRows) {
        CellValue base = prototype;
        base.recordRow = row;
        base.objectKey = miravolt_api::ObjectKey();
        // A record whose summary has no key keeps an empty key of type None, so the prototype's
        // key never leaks into the row.
        base.objectKey.set_objecttype(miravolt_api::ObjectType_None);
        if (const std::optional<miravolt_api::ObjectKey> key = record::ObjectSummary::fromListModel(source, row).objectKey)
            base.objectKey = *key;
        // secondKey is optional, and calling an empty std::function would throw.
        base.objectKey2 = secondKey ? secondKey(row) : std::nullopt;
        GridRow cells;
        cells.reserve(columns.size());
        // With 3 columns the first two cells copy the base and the third moves it, so base must
        // not be read after this loop.
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The last cell takes the row's base itself.
            CellValue &cell = c + 1 < columns.size() ? cells.emplace_back(base) : cells.emplace_back(std::move(base));
            cell.alias = columns[c].alias;
            cell.field = source.getAt(row, positions[c]);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

} // namespace lists

#include "moc_record_grid_model.cpp"
