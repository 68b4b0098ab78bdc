/*
 * Sets up the shared table view as a table with sortable headings. setOptions() stores the
 * options, passes their looks and sizes to the delegate and the headers, and finishes with
 * applyColumns(), which brings the sort arrows and column widths in line with the data source;
 * setting a model or resetting it runs that last step again. A click on a heading calls the
 * column's onSort callback and leaves the sort state alone, so the arrow follows once new options
 * arrive through setOptions().
 */
#include "lists/datatable/miravolt_data_table.h"

#include "widgets/theme/miravolt_theme.h"

#include <QPainter>

namespace lists::datatable {

namespace {

// A column counts as sortable when it has an onSort callback. Both the arrows and the heading
// clicks go by this test.
bool sortable(const DataTableDataSource *source, int column)
{
    return source && column >= 0 && std::size_t(column) < source->options().columns.size() &&
           bool(source->options().columns[std::size_t(column)].onSort);
}

} // namespace

// The base class is initialised first, so it reads options.cells before the options are moved into
// the member.
MiravoltDataTable::MiravoltDataTable(MiravoltDataTableOptions options, QWidget *parent)
    : DataTableView(options.cells, parent), m_options(std::move(options))
{
    DataTableHeader *header = tableHeader();
    header->setTrailing([this](QPainter *painter, int logical, const QRect &box) {
        // A sortable column reserves the arrow's width even while another column is sorted, so
        // labels do not shift when the sort column changes.
        SortArrow *arrow = sortArrow(logical);
        if (!arrow)
            return 0;
        if (painter)
            arrow->paint(painter, QRectF(box.left(), box.top(), SortArrow::size, box.height()), m_options.headingColor);
        return SortArrow::size + arrowGap;
    });
    header->setExtraIndent([this](int logical) {
        // The indent applies to the first heading, and only when no fixed column is set.
        return !m_options.fixedColumn && logical == 0 ? m_options.headingIndent : 0;
    });
    connect(header, &QHeaderView::sectionClicked, this, &MiravoltDataTable::onHeadingTapped);
    setOptions(m_options);
}

int MiravoltDataTable::dataRowHeight() const
{
    return m_options.dataRowHeight.value_or(genericDataRowHeight);
}

SortArrow *MiravoltDataTable::sortArrow(int column) const
{
    const auto found = m_arrows.find(column);
    return found == m_arrows.end() ? nullptr : found->second.get();
}

void MiravoltDataTable::setOptions(MiravoltDataTableOptions options)
{
    m_options = std::move(options);
    CellLook cells = m_options.cells;
    // The tint is derived on a local copy, so m_options keeps it unset and a later setOptions()
    // with the same options takes it from the theme of that moment.
    if (!cells.selectedTint.isValid()) {
        QColor tint = widgets::MiravoltTheme::of(this).theme().primaryColor;
        if (!tint.isValid())
            tint = widgets::MiravoltTheme::of(this).theme().colorScheme.primary;
        // An opacity of 0.08 is about 20 of 255, which lets the row's own background show through.
        tint.setAlphaF(0.08f);
        cells.selectedTint = tint;
    }
    cellDelegate()->setLook(cells);
    // Starting from the present look keeps the fields not set below, such as lineWidth.
    DataTableHeader::Look look = tableHeader()->look();
    look.background = QColor(Qt::transparent);
    look.hoverColor = QColor();
    look.lines = GridLines::Bottom;
    look.lineColor = cells.lineColor;
    look.fontPixelSize = m_options.headingPixelSize;
    look.fontWeight = m_options.headingWeight;
    look.textColor = m_options.headingColor;
    look.centred = false;
    look.atEnd = m_options.headingsAtEnd;
    look.leftPadding = m_options.headingPadding;
    look.rightPadding = m_options.headingPadding;
    tableHeader()->setLook(look);
    tableHeader()->setFixedHeight(m_options.headingRowHeight);
    verticalHeader()->setDefaultSectionSize(dataRowHeight());
    applyColumns();
}

void MiravoltDataTable::setModel(QAbstractItemModel *model)
{
    // The base call comes first because applyColumns() finds the data source through the view's
    // current model.
    DataTableView::setModel(model);
    // A reset can bring another number of columns, which needs new arrows and resize modes.
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &MiravoltDataTable::applyColumns);
    applyColumns();
}

void MiravoltDataTable::applyColumns()
{
    const DataTableDataSource *source = dataSource();
    // Without a data source the count is 0: the arrows are all removed and no section is sized.
    const int count = source ? source->columnCount() : 0;
    // Arrows: one per sortable column, shown on the sort column in its direction.
    for (int column = 0; column < count; ++column) {
        const bool visible = m_options.sortColumnIndex == column;
        // Columns other than the sort column pass no direction; a newly made arrow then starts
        // from sortAscending.
        const std::optional<bool> up = visible ? std::optional<bool>(m_options.sortAscending) : std::nullopt;
        if (!sortable(source, column)) {
            m_arrows.erase(column);
            continue;
        }
        auto &arrow = m_arrows[column];
        if (!arrow) {
            arrow = std::make_unique<SortArrow>(visible, up.value_or(m_options.sortAscending));
            // The arrow is no widget and is painted by the header, so its changes have to trigger
            // a repaint of the header's viewport.
            connect(arrow.get(), &SortArrow::changed, tableHeader()->viewport(), qOverload<>(&QWidget::update));
        } else {
            arrow->update(visible, up);
        }
    }
    // Removes arrows left from a wider table: going from 5 columns to 3 drops those of columns 3
    // and 4.
    for (auto it = m_arrows.begin(); it != m_arrows.end();)
        it = it->first >= count ? m_arrows.erase(it) : std::next(it);
    QHeaderView *header = horizontalHeader();
    header->setStretchLastSection(false);
    // Precision 0 makes Qt measure just the visible rows for content widths, which avoids building
    // cells for rows far off screen.
    header->setResizeContentsPrecision(0);
    const std::vector<ColumnLayout> layouts =
        genericColumnLayouts(count, m_options.fixedColumn, m_options.checkboxHorizontalMargin);
    bool anyFlex = false;
    for (int column = 0; column < count; ++column) {
        const ColumnLayout &layout = layouts[std::size_t(column)];
        if (layout.fixedWidth) {
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, int(*layout.fixedWidth));
        } else if (layout.flex) {
            // A stretching column takes up the spare width, so the last section is not stretched
            // as well.
            header->setSectionResizeMode(column, QHeaderView::Stretch);
            anyFlex = true;
        } else {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    // Columns at their own widths still fill a wider table.
    header->setStretchLastSection(!anyFlex && count > 0);
    tableHeader()->viewport()->update();
}

void MiravoltDataTable::onHeadingTapped(int column)
{
    const DataTableDataSource *source = dataSource();
    if (!sortable(source, column))
        return;
    // The direction to sort in is worked out from the tapped column and the sort state in the
    // options now in force.
    source->options().columns[std::size_t(column)].onSort(
        column, headingTapAscending(column, m_options.sortColumnIndex, m_options.sortAscending));
}

} // namespace lists::datatable

#include "moc_miravolt_data_table.cpp"
