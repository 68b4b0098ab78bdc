/*
 * Shows rows of a DataTableDataSource in one of two views: a plain DataTableView or, when group
 * columns are set, a QTreeView over a GroupedRowsModel. build() throws away the previous views and
 * models and makes new ones from m_options, so a new configuration never patches an old one. Rows
 * travel from the filter through rebuildRows() into m_source, and placeOverlays() then refits the
 * frozen column and footer. Column sizes live in the main header; onSectionResized() clamps them,
 * stores them in m_widths and passes them on. m_applyingWidths and m_rebuildingRows mute the
 * handlers while the table itself changes sizes or rows.
 */
#include "lists/datatable/sf_data_grid_table.h"

#include "lists/filtered_list_controller.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/miravolt_theme.h"

#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace lists::datatable {

namespace {

constexpr QRgb lightHeader = 0xFFF5F5F5;

// The captions over runs of columns, kept in step with the header's sections.
class StackedHeaderBar final : public QWidget {
public:
    // Copies the rows and the column names but keeps only a pointer to the header, which must live
    // as long as the bar paints. m_names is in the order of the columns, so a position in it is
    // also the header's logical index.
    StackedHeaderBar(std::vector<StackedHeaderRow> rows, const std::vector<TableColumnBuilder> &columns,
                     QHeaderView *header, DataTableHeader::Look look, QWidget *parent)
        : QWidget(parent), m_rows(std::move(rows)), m_header(header), m_look(std::move(look))
    {
        setObjectName(QStringLiteral("stackedHeaderRows"));
        for (const TableColumnBuilder &column : columns)
            m_names.push_back(column.columnName);
        setFixedHeight(int(m_rows.size()) * SFDataGridTable::stackedRowHeight);
        // The bar holds no positions of its own, so a repaint is enough to follow the header after
        // a section changes size.
        connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    }

    // Called when the grid scrolls sideways: that moves the sections without resizing any of them,
    // so the connections made in the constructor would not catch it.
    void scrolled() { update(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_look.background.isValid())
            painter.fillRect(rect(), m_look.background);
        QFont font = this->font();
        font.setPixelSize(m_look.fontPixelSize);
        font.setWeight(QFont::Weight(m_look.fontWeight));
        painter.setFont(font);
        // Section positions count from the header's own left edge. The header may start further
        // right inside the grid, so its offset is added to reach the bar's coordinates; this holds
        // because bar and grid share a left edge in a layout without margins.
        const int offset = m_header->geometry().left();
        for (std::size_t level = 0; level < m_rows.size(); ++level) {
            const int top = int(level) * SFDataGridTable::stackedRowHeight;
            for (const StackedHeaderCell &cell : m_rows[level]) {
                // The caption's box is the union of its visible columns, found from inverted
                // extremes. Columns at 0 (100 wide) and 100 (80 wide) give a box from 0 to 180.
                // Columns lying between two named ones are covered too, even if the cell does not
                // name them.
                int left = INT_MAX;
                int right = INT_MIN;
                for (int i = 0; i < int(m_names.size()); ++i) {
                    if (!cell.columnNames.contains(m_names[std::size_t(i)]) || m_header->isSectionHidden(i))
                        continue;
                    const int x = m_header->sectionViewportPosition(i) + offset;
                    left = std::min(left, x);
                    right = std::max(right, x + m_header->sectionSize(i));
                }
                // Still inverted when no named column is visible, so a caption whose columns are
                // all hidden draws nothing.
                if (left >= right)
                    continue;
                const QRect box(left, top, right - left, SFDataGridTable::stackedRowHeight);
                painter.setPen(m_look.textColor);
                painter.drawText(box, Qt::AlignCenter, cell.text);
                if (m_look.lines != GridLines::None) {
                    QPen pen(m_look.lineColor);
                    pen.setWidthF(m_look.lineWidth);
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    // drawRect with a pen reaches one pixel beyond the rectangle's width and
                    // height, so the box is shrunk by one to keep the right and bottom lines
                    // inside it.
                    painter.drawRect(box.adjusted(0, 0, -1, -1));
                }
            }
        }
    }

private:
    std::vector<StackedHeaderRow> m_rows;
    std::vector<QString> m_names;
    QHeaderView *m_header;
    DataTableHeader::Look m_look;
};

} // namespace

SFDataGridTable::SFDataGridTable(SFDataGridTableOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("SFDataGridTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build();
}

SFDataGridTable::~SFDataGridTable()
{
    // The filter belongs to the screen and may outlive the table, so its signal is cut before the
    // members that rebuildRows() uses are destroyed.
    disconnect(m_filterConnection);
}

// The header that owns the column sizes. m_tree and m_grid are never both set; while build() has
// made neither, the result is null.
QHeaderView *SFDataGridTable::header() const
{
    if (m_tree)
        return m_tree->header();
    return m_grid ? m_grid->horizontalHeader() : nullptr;
}

CellLook SFDataGridTable::cellLook() const
{
    CellLook look;
    look.lines = m_options.borderless ? GridLines::None : GridLines::All;
    look.lineColor = m_options.gridLineColor.value_or(QColor::fromRgba(0x8A000000));
    look.lineWidth = m_options.gridLineWidth.value_or(1);
    look.fontPixelSize = 14;
    look.textColor = widgets::MiravoltTheme::of(this).focusedTextColor();
    // Text wraps only when row heights are measured; under the other rules a wrapped line would
    // have no height reserved for it.
    look.wrap = m_options.measureRowHeights;
    return look;
}

DataTableHeader::Look SFDataGridTable::headerLook() const
{
    const RowColors colors = RowColors::current();
    DataTableHeader::Look look;
    // A borderless table with hover takes the light header and ignores headerColor. With hover
    // disabled, or with borders, headerColor counts, and without one the header is transparent.
    if (m_options.borderless && !m_options.disableHover)
        look.background = QColor::fromRgba(lightHeader);
    else
        look.background = m_options.headerColor.value_or(QColor(Qt::transparent));
    look.hoverColor = m_options.disableHover ? QColor() : colors.hoveredItemColor;
    look.lines = m_options.borderless ? GridLines::None : GridLines::All;
    look.lineColor = m_options.gridLineColor.value_or(QColor::fromRgba(0x8A000000));
    look.lineWidth = m_options.gridLineWidth.value_or(1);
    look.textColor = widgets::MiravoltTheme::of(this).focusedTextColor();
    look.centred = !m_options.leftAlignedHeaders;
    look.leftPadding = m_options.leftAlignedHeaders ? 10 : 4;
    return look;
}

DataSourceOptions SFDataGridTable::sourceOptions(bool withFooter) const
{
    DataSourceOptions source;
    source.columns = m_options.columns;
    if (!withFooter)
        for (TableColumnBuilder &column : source.columns)
            column.footer.reset();
    source.isRowSelected = m_options.isRowSelected;
    source.rowStyle = m_options.rowStyle;
    source.disableHover = m_options.disableHover;
    source.wide = true;
    source.cellPadding = 5;
    source.colors = RowColors::current();
    source.footerColor = widgets::MiravoltTheme::of(this).actionTaskRowColor();
    return source;
}

// Accepts the rows of m_source and, when the footer is frozen, one index more:
// m_source->rowCount() stands for the frozen footer, which is row 0 of its own source. With 12
// source rows, index 12 is therefore the footer.
int SFDataGridTable::rowHeightOf(int sourceRow) const
{
    const GridRowHeightOptions heights{m_options.headerRowHeight.value_or(40), m_options.measureRowHeights,
                                       m_options.fixedRowHeight, m_options.borderless};
    const DataTableDataSource *source = m_source;
    if (m_footerSource && sourceRow == m_source->rowCount())
        source = m_footerSource, sourceRow = 0;
    else if (m_options.rowHeight)
        return *m_options.rowHeight;
    switch (gridRowHeightRule(heights)) {
    case RowHeightRule::Fixed:
        return defaultGridRowHeight;
    case RowHeightRule::Borderless:
        return borderlessRowHeight;
    case RowHeightRule::Measured: {
        std::vector<std::pair<QString, QString>> cells;
        for (int column = 0; column < source->columnCount(); ++column) {
            const TableCell *cell = source->cell(sourceRow, column);
            // A missing cell still adds an empty text, so each column is represented. The column
            // name goes along because m_widths is keyed by name.
            cells.emplace_back(cell ? cell->text : QString(), m_options.columns[std::size_t(column)].columnName);
        }
        // The result depends on the current widths, which is why onSectionResized() drops the
        // views' cached heights after a column changes.
        return calculateRowHeight(cells, m_widths, font());
    }
    case RowHeightRule::Intrinsic:
        break;
    }
    // The row's own height: its tallest cell, leaving out the action column and the excluded ones.
    QFont cellFont = font();
    cellFont.setPixelSize(14);
    const QFontMetrics metrics(cellFont);
    int height = defaultGridRowHeight;
    for (int column = 0; column < source->columnCount(); ++column) {
        const QString &name = m_options.columns[std::size_t(column)].columnName;
        if (isActionColumn(name) || m_options.intrinsicHeightExcludedColumns.contains(name))
            continue;
        const TableCell *cell = source->cell(sourceRow, column);
        // Only explicit line breaks make a row taller. Two breaks are three lines: at a line
        // spacing of 17 that is 3 * 17 + 8 = 59, used if it exceeds the default height and the
        // other cells. A long single line never raises the row.
        if (cell && cell->text.contains(QLatin1Char('\n')))
            height = std::max(height, int(cell->text.count(QLatin1Char('\n')) + 1) * metrics.lineSpacing() + 8);
    }
    return height;
}

// An estimate from the number of rows and one height per row, 30 unless totalRowHeight is set; it
// does not ask rowHeightOf(). The footer counts as a row whether frozen or not, and the first
// column's footer decides if there is one. Use contentHeight() for the real row heights.
double SFDataGridTable::totalHeight() const
{
    const int rows = int(m_source->items().size()) +
                     ((!m_options.columns.empty() && m_options.columns.front().footer) ? 1 : 0);
    return calculateTableTotalHeight(!m_options.stackedHeaderRows.empty(), m_options.headerRowHeight.value_or(40), rows,
                                     m_options.totalRowHeight.value_or(30), m_options.tightTotalHeight);
}

int SFDataGridTable::contentHeight() const
{
    if (!m_grid)
        return sizeHint().height();
    // The frame is counted twice, for top and bottom. The loop covers a footer that scrolls with
    // the rows, as it is part of m_source; a frozen one is added below from its own view.
    int height = m_grid->horizontalHeader()->height() + 2 * m_grid->frameWidth();
    for (int row = 0; row < m_source->rowCount(); ++row)
        height += rowHeightOf(row);
    // The bar takes room permanently under this policy, which build() sets, so it belongs to the
    // height even when nothing needs scrolling.
    if (m_grid->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        height += m_grid->horizontalScrollBar()->sizeHint().height();
    if (m_stacked)
        height += m_stacked->height();
    if (m_footer)
        height += m_footer->height();
    return height;
}

void SFDataGridTable::build()
{
    // Everything is made anew for a new configuration.
    delete m_themed;
    // The view pointers are cleared without being deleted, which relies on the body and the views
    // in it going with m_themed. The views go first, then the grouped model, then the sources it
    // reads, so nothing is left pointing at a deleted model.
    m_body = nullptr;
    m_grid = nullptr;
    m_tree = nullptr;
    m_frozenColumn = nullptr;
    m_footer = nullptr;
    m_stacked = nullptr;
    delete m_grouped;
    m_grouped = nullptr;
    delete m_source;
    delete m_footerSource;
    m_footerSource = nullptr;
    // Starts again from the configured widths, so widths stored by earlier drags are lost here. It
    // has to come before applyColumns(), which reads them.
    m_widths = initialColumnWidths(m_options.columns);

    // The first column alone decides whether the table has a footer row; a footer given only on a
    // later column does not create one.
    const bool hasFooter = !m_options.columns.empty() && m_options.columns.front().footer.has_value();
    const bool frozenFooter = hasFooter && m_options.freezeFooterRow;
    // The footer lives in exactly one source: in m_source when it scrolls with the rows, or in
    // m_footerSource when it is frozen. The latter is given no items, so the footer is its only
    // row.
    m_source = new DataTableDataSource(sourceOptions(!frozenFooter), {}, this);
    if (frozenFooter)
        m_footerSource = new DataTableDataSource(sourceOptions(true), {}, this);

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int headerHeight = m_options.headerRowHeight.value_or(40);
    const DataTableHeader::Look look = headerLook();
    // Serves both measuring and painting. Without a painter it only returns the room needed, 15 +
    // 4 = 19, or 0 when the column shows no arrow. In a box 40 high starting at 0 the centre is
    // 19, so the arrow starts at 19 - 7 = 12.
    auto sortArrow = [this](QPainter *painter, int logical, const QRect &box) {
        if (!gridShowsSortArrow(m_options.columns, logical, m_options.sortColumnIndex, m_options.showSortArrow))
            return 0;
        if (painter) {
            const QString name = m_options.sortAscending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward");
            painter->drawPixmap(QRect(box.left(), box.center().y() - sortArrowSize / 2, sortArrowSize, sortArrowSize),
                                widgets::glyphPixmap(widgets::materialIcon(name), sortArrowSize, painter->pen().color()));
        }
        return sortArrowSize + 4;
    };
    auto headerTap = [this](int logical) {
        if (logical < 0 || std::size_t(logical) >= m_options.columns.size())
            return;
        const TableColumnBuilder &tapped = m_options.columns[std::size_t(logical)];
        // Asks for the opposite of the current direction, whichever column was tapped. The table
        // does not sort or change its own state; the arrow turns only once the screen passes new
        // options.
        if (tapped.onSort)
            tapped.onSort(logical, !m_options.sortAscending);
    };

    // Grouped rows need the tree. Stacked captions and the frozen first column are built only for
    // the plain grid.
    if (!m_options.groupColumns.isEmpty()) {
        m_grouped = new GroupedRowsModel(m_source, int(m_options.groupColumns.size()), this);
        m_tree = new QTreeView(m_body);
        m_tree->setObjectName(QStringLiteral("groupedRows"));
        auto *delegate = new DataTableCellDelegate(cellLook(), m_tree);
        delegate->setRowHeight([this](const QModelIndex &index) {
            const int row = m_grouped->sourceRow(index);
            // A negative source row is one with no row in m_source, such as a group caption, and
            // rowHeightOf() must not be asked about it.
            return row < 0 ? defaultGridRowHeight : rowHeightOf(row);
        });
        auto *header = new DataTableHeader(m_tree);
        header->setLook(look);
        header->setTrailing(sortArrow);
        m_tree->setHeader(header);
        m_tree->setItemDelegate(delegate);
        m_tree->setModel(m_grouped);
        // Without mouse tracking the view would emit entered only while a button is held, and the
        // hover tint would not follow the pointer.
        m_tree->setMouseTracking(true);
        m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
        m_tree->setItemsExpandable(true);
        m_tree->setExpandsOnDoubleClick(true);
        m_tree->setUniformRowHeights(false);
        m_tree->setFrameShape(QFrame::NoFrame);
        header->setFixedHeight(headerHeight);
        header->setSectionsClickable(true);
        connect(header, &QHeaderView::sectionClicked, this, headerTap);
        connect(m_tree, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
            m_source->setHoveredItem(index.data(DataTableDataSource::ItemRole).toInt());
        });
        // Expansion and spanning are state of the view and are lost when the model resets.
        // Connected after setModel(), so the tree's own reset has already run when this opens the
        // groups again and lets the captions span all columns.
        connect(m_grouped, &QAbstractItemModel::modelReset, m_tree, [this] {
            m_tree->expandAll();
            for (int row = 0; row < m_grouped->rowCount(); ++row)
                if (m_grouped->isCaption(m_grouped->index(row, 0)))
                    m_tree->setFirstColumnSpanned(row, {}, true);
        });
        // setModel() gives the view a new selection model, so this connection has to come after
        // it.
        connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection &selected) { onSelectionChanged(selected); });
        m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The header has sections only once the model is set, and applyColumns() addresses them by
        // index.
        applyColumns(header);
        column->addWidget(m_tree);
    } else {
        m_grid = new DataTableView(cellLook(), m_body);
        m_grid->setObjectName(QStringLiteral("dataGrid"));
        m_grid->tableHeader()->setLook(look);
        m_grid->tableHeader()->setTrailing(sortArrow);
        m_grid->setModel(m_source);
        m_grid->horizontalHeader()->setFixedHeight(headerHeight);
        m_grid->setRowHeightRule([this](int row) { return rowHeightOf(row); });
        m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, headerTap);
        connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection &selected) { onSelectionChanged(selected); });
        applyColumns(m_grid->horizontalHeader());
        if (!m_options.stackedHeaderRows.empty()) {
            auto *bar = new StackedHeaderBar(m_options.stackedHeaderRows, m_options.columns, m_grid->horizontalHeader(),
                                             look, m_body);
            m_stacked = bar;
            // The bar is the context object, so the connection ends with it and the captured
            // pointer is not used afterwards.
            connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, bar, [bar] { bar->scrolled(); });
            column->addWidget(bar);
        }
        column->addWidget(m_grid, 1);
        if (m_options.freezeFirstColumn && !m_options.columns.empty()) {
            // A second view of the same source laid over the grid as its child, with all columns
            // but the first hidden. Its position and width come from placeOverlays().
            m_frozenColumn = new DataTableView(cellLook(), m_grid);
            m_frozenColumn->setObjectName(QStringLiteral("frozenFirstColumn"));
            m_frozenColumn->tableHeader()->setLook(look);
            m_frozenColumn->tableHeader()->setTrailing(sortArrow);
            m_frozenColumn->setModel(m_source);
            // Sharing the selection model keeps both views' highlights equal and means
            // onSelectionChanged() is connected just once. It must follow setModel(), which would
            // install a separate selection model.
            m_frozenColumn->setSelectionModel(m_grid->selectionModel());
            m_frozenColumn->horizontalHeader()->setFixedHeight(headerHeight);
            m_frozenColumn->setRowHeightRule([this](int row) { return rowHeightOf(row); });
            m_frozenColumn->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_frozenColumn->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Not draggable here: the grid's first section is the one that sets the width, and
            // placeOverlays() copies it.
            m_frozenColumn->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            for (int i = 1; i < int(m_options.columns.size()); ++i)
                m_frozenColumn->setColumnHidden(i, true);
            connect(m_frozenColumn->horizontalHeader(), &QHeaderView::sectionClicked, this, headerTap);
            // The two bars drive each other, so the wheel works over either view. The loop ends by
            // itself because setValue() emits nothing when the value is unchanged.
            connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, m_frozenColumn->verticalScrollBar(),
                    &QScrollBar::setValue);
            connect(m_frozenColumn->verticalScrollBar(), &QScrollBar::valueChanged, m_grid->verticalScrollBar(),
                    &QScrollBar::setValue);
            m_frozenColumn->show();
        }
        if (m_footerSource) {
            m_footer = new DataTableView(cellLook(), m_body);
            m_footer->setObjectName(QStringLiteral("frozenFooterRow"));
            m_footer->setModel(m_footerSource);
            m_footer->horizontalHeader()->hide();
            // The view has a single row, so its index is ignored and the index one past m_source's
            // rows is passed, which rowHeightOf() takes as the footer.
            m_footer->setRowHeightRule([this](int) { return rowHeightOf(m_source->rowCount()); });
            // As wide a viewport as the grid's, so both scroll alike.
            m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_footer->setSelectionMode(QAbstractItemView::NoSelection);
            m_footer->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            m_footer->setFixedHeight(rowHeightOf(m_source->rowCount()));
            // One way only: the footer follows the grid and has no visible horizontal bar of its
            // own.
            connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer->horizontalScrollBar(),
                    &QScrollBar::setValue);
            column->addWidget(m_footer);
        }
    }
    m_themed = widgets::applyTheme(m_body, m_options.hideScrollBarTheme, this);
    layout()->addWidget(m_themed);
    // Before the first show nothing is listened to; showEvent() does that. A rebuild of a table
    // already shown must attach to the filter of the new options here.
    if (m_shown)
        listenToFilter();
    // Fills the new source even before the first show, so heights can be asked for early. It comes
    // last because it also places the overlays and spans the captions, which need the finished
    // views.
    rebuildRows();
}

void SFDataGridTable::applyColumns(QHeaderView *header)
{
    // Sizing the sections must not look like the user dragging them, or onSectionResized() would
    // store each interim size as a chosen width.
    m_applyingWidths = true;
    const GridWidthMode mode = gridWidthMode(m_options.fillColumns, m_options.lastColumnFill);
    // Keeps the header's own minimum from overriding the column bounds, which are enforced by
    // clamping instead.
    header->setMinimumSectionSize(1);
    header->setStretchLastSection(mode == GridWidthMode::LastColumnFill);
    for (int i = 0; i < int(m_options.columns.size()); ++i) {
        const TableColumnBuilder &column = m_options.columns[std::size_t(i)];
        const ColumnBounds bounds = gridColumnBounds(column, m_options.lastColumnFill);
        // In fill mode the sections share the viewport, so stored widths, bounds and dragging do
        // not apply.
        if (mode == GridWidthMode::Fill) {
            header->setSectionResizeMode(i, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(i, m_options.allowColumnsResizing ? QHeaderView::Interactive : QHeaderView::Fixed);
        const double stored = m_widths[column.columnName];
        // NaN marks a column without a width of its own. The fitted width goes to the section but
        // is not written back to m_widths, so the next build measures the column again.
        const double width = std::isnan(stored) ? autoFitWidth(i) : stored;
        header->resizeSection(i, int(std::lround(bounds.clamp(width))));
    }
    m_applyingWidths = false;
    // Connected only after the sizes are set; the unique flag keeps a repeated call on the same
    // header from running the handler twice per resize.
    connect(header, &QHeaderView::sectionResized, this, &SFDataGridTable::onSectionResized, Qt::UniqueConnection);
}

// Runs the cell builder for every item that passes the filter, so the cost grows with the rows. It
// is reached only from build(), so later row or filter changes do not refit the column. Without a
// cell builder the header text alone counts.
double SFDataGridTable::autoFitWidth(int column) const
{
    // The header and every shown row's text, as the column sizer measures them.
    const TableColumnBuilder &builder = m_options.columns[std::size_t(column)];
    QFont cellFont = font();
    cellFont.setPixelSize(14);
    QFont headerFont = cellFont;
    headerFont.setWeight(QFont::DemiBold);
    // A label 60 wide with an arrow needs 60 + 4 + 8 + 19 = 91. A padded cell measuring 95 needs
    // 95 + 10 = 105 and wins.
    double width = QFontMetricsF(headerFont).horizontalAdvance(builder.header.text) + 4 + 8 +
                   (gridShowsSortArrow(m_options.columns, column, m_options.sortColumnIndex, m_options.showSortArrow)
                        ? sortArrowSize + 4
                        : 0);
    const int padding = builder.rawCell || builder.noPadding ? 0 : 2 * 5;
    if (builder.cellBuilder)
        for (const int item : filteredItemIndexes(m_filter ? m_filter.data() : m_options.filteredListController,
                                                  m_options.rowCount))
            width = std::max(width, columnSizerCellWidth(builder.cellBuilder(item, true).text, builder.columnName,
                                                         cellFont) + padding);
    return width;
}

void SFDataGridTable::onSectionResized(int logical, int, int newSize)
{
    // The guard also stops the recursion that the resizeSection() calls below would cause, since
    // each emits sectionResized again.
    if (m_applyingWidths || logical < 0 || std::size_t(logical) >= m_options.columns.size())
        return;
    const TableColumnBuilder &column = m_options.columns[std::size_t(logical)];
    const GridWidthMode mode = gridWidthMode(m_options.fillColumns, m_options.lastColumnFill);
    QHeaderView *header = this->header();
    m_applyingWidths = true;
    if (mode != GridWidthMode::Fill && header) {
        const ColumnBounds bounds = gridColumnBounds(column, m_options.lastColumnFill);
        const int clamped = int(std::lround(bounds.clamp(newSize)));
        // The header itself sizes a stretched last column to the space left, so forcing it back to
        // its bounds would fight the stretching; its actual size is stored unclamped.
        const bool stretched = mode == GridWidthMode::LastColumnFill && logical == int(m_options.columns.size()) - 1;
        if (clamped != newSize && !stretched)
            header->resizeSection(logical, clamped);
        newSize = stretched ? newSize : clamped;
        // The user's width is kept under the column's name; columns of that name follow.
        m_widths[column.columnName] = newSize;
        // Widths are stored by name, so columns sharing a name share one width: dragging one to
        // 140 sets the other to 140 as well.
        for (int i = 0; i < int(m_options.columns.size()); ++i)
            if (i != logical && m_options.columns[std::size_t(i)].columnName == column.columnName &&
                header->sectionSize(i) != newSize)
                header->resizeSection(i, newSize);
    }
    if (m_footer)
        for (int i = 0; i < int(m_options.columns.size()); ++i)
            m_footer->horizontalHeader()->resizeSection(i, header->sectionSize(i));
    // Measured heights depend on how the text wraps at the current widths. Grid and frozen column
    // must both drop theirs, or their rows would no longer line up.
    if (m_grid && m_options.measureRowHeights) {
        m_grid->invalidateRowHeights();
        if (m_frozenColumn)
            m_frozenColumn->invalidateRowHeights();
    }
    m_applyingWidths = false;
    placeOverlays();
}

void SFDataGridTable::onSelectionChanged(const QItemSelection &selected)
{
    // Rows coming and going move the grid's selection; only the user's choice is reported.
    if (m_rebuildingRows || selected.isEmpty() || !m_options.onRowSelected)
        return;
    // A selected row brings one index per column; any of them leads to the same item, so the first
    // is enough.
    const QModelIndex first = selected.indexes().value(0);
    const int item = first.data(DataTableDataSource::ItemRole).toInt();
    if (item >= 0)
        m_options.onRowSelected(item);
}

// Run after anything that changes widths, rows or the table's size. It does nothing for overlays
// that do not exist, so build() can reach it in either mode.
void SFDataGridTable::placeOverlays()
{
    if (m_frozenColumn && m_grid) {
        QHeaderView *header = m_grid->horizontalHeader();
        m_frozenColumn->horizontalHeader()->resizeSection(0, header->sectionSize(0));
        // Starts inside the grid's frame and covers header plus viewport but not the horizontal
        // scroll bar, which stays visible and usable.
        m_frozenColumn->setGeometry(m_grid->frameWidth(), m_grid->frameWidth(), header->sectionSize(0),
                                    m_grid->viewport()->height() + header->height());
        m_frozenColumn->raise();
    }
    if (m_footer && m_grid) {
        for (int i = 0; i < int(m_options.columns.size()); ++i)
            m_footer->horizontalHeader()->resizeSection(i, m_grid->horizontalHeader()->sectionSize(i));
        m_footer->setFixedHeight(rowHeightOf(m_source->rowCount()));
    }
    if (m_options.shrinkToRows)
        setFixedHeight(int(std::ceil(totalHeight())));
}

// Fetches the items that pass the filter and hands them to the source. Until listenToFilter() has
// run, m_filter is null and the controller in the options is asked directly.
void SFDataGridTable::rebuildRows()
{
    m_rebuildingRows = true;
    m_source->setItems(filteredItemIndexes(m_filter ? m_filter.data() : m_options.filteredListController,
                                           m_options.rowCount));
    if (m_footerSource)
        m_footerSource->refresh();
    if (m_tree) {
        // Rows can also change without a model reset, so expansion and caption spans are set here
        // too. Groups the user had collapsed open again on every rebuild.
        m_tree->expandAll();
        for (int row = 0; row < m_grouped->rowCount(); ++row)
            if (m_grouped->isCaption(m_grouped->index(row, 0)))
                m_tree->setFirstColumnSpanned(row, {}, true);
    }
    m_rebuildingRows = false;
    // Last, because the footer's index and the total height both depend on the new number of rows.
    placeOverlays();
}

void SFDataGridTable::listenToFilter()
{
    // Drops the previous filter first, so the table never reacts to two at once. A null controller
    // simply leaves it without a connection.
    disconnect(m_filterConnection);
    m_filter = m_options.filteredListController;
    if (m_filter)
        m_filterConnection = connect(m_filter, &FilteredListController::changed, this, &SFDataGridTable::rebuildRows);
}

void SFDataGridTable::setOptions(SFDataGridTableOptions options)
{
    m_options = std::move(options);
    build();
}

// Unlike rebuildRows(), this does not ask the filter again or place the overlays; it suits changes
// of content, not of which rows are shown.
void SFDataGridTable::refresh()
{
    m_source->refresh();
    if (m_footerSource)
        m_footerSource->refresh();
}

void SFDataGridTable::setRowCount(int rowCount)
{
    m_options.rowCount = rowCount;
    // Before the first show the number is only stored, and the rebuild in showEvent() picks it up.
    if (m_shown)
        rebuildRows();
}

void SFDataGridTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show does the work. Filter changes before it went unheard, so the rows are
    // fetched again right after listening starts; later hiding and showing keeps the connection.
    if (m_shown)
        return;
    m_shown = true;
    listenToFilter();
    rebuildRows();
}

void SFDataGridTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

} // namespace lists::datatable

#include "moc_sf_data_grid_table.cpp"
