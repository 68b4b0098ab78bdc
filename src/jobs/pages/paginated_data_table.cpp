/*
 * Shows a GeoPackageDataSource as a grid with padded cells, two columns of selector widgets and a
 * highlight on the row under the pointer. setSource() attaches the model, puts the selectors over
 * their cells and then fits the column widths. The hovered row is kept in the source:
 * viewportEvent() sets it from pointer positions over painted cells, and eventFilter() sets it
 * when the pointer enters a selector. Both need a source and leave the event to the base class
 * afterwards.
 */
#include "jobs/pages/paginated_data_table.h"

#include "jobs/pages/geopackage_data_source.h"
#include "jobs/pages/geopackage_selectors.h"

#include "lists/hoverable_data_cell.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace jobs_pages {

namespace {

constexpr int kCellPadding = 20;
// The hover delegate insets its text by 4 pixels itself.
constexpr int kHoverDelegateInset = 4;

// The lists' hover delegate with the page's padding: the background over the whole cell, the
// content 20 pixels in from each side.
class PaddedHoverableCell final : public QStyledItemDelegate {
public:
    // m_inner is a member that also has this object as its QObject parent. It is destroyed before
    // the QObject base deletes its children, and takes itself off that list, so it is not deleted
    // twice.
    explicit PaddedHoverableCell(QObject *parent)
        : QStyledItemDelegate(parent), m_inner(lists::HoverableDataCell::Options{}, this)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Filled over the full cell first, because the inner delegate gets a narrower rectangle
        // and could not colour the strips at the sides.
        if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid())
            painter->fillRect(option.rect, background.value<QColor>());
        painter->save();
        // fromRgba keeps the alpha byte, 0x1F of 0xFF or about 12% black; the QColor constructor
        // for a QRgb would ignore it and draw solid black.
        painter->setPen(QColor::fromRgba(0x1F000000));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
        QStyleOptionViewItem inner = option;
        // The inner delegate adds its own 4 pixels, so the rectangle moves in by 16 and the text
        // starts 20 from the edge.
        inner.rect = option.rect.adjusted(kCellPadding - kHoverDelegateInset, 0, -(kCellPadding - kHoverDelegateInset), 0);
        if (const QVariant icon = index.data(Qt::DecorationRole); icon.isValid()) {
            // An icon cell draws no text. The 22 pixel icon is centred by starting 11 above the
            // middle of the row.
            const QPixmap pixmap = icon.value<QIcon>().pixmap(22, 22);
            painter->drawPixmap(QPoint(option.rect.left() + kCellPadding, option.rect.center().y() - 11), pixmap);
            return;
        }
        m_inner.paint(painter, inner, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Measures the text with the same padding paint() uses: a text 80 wide asks for 80 + 40 +
        // 2 = 122.
        const QSize text = option.fontMetrics.size(0, index.data().toString());
        return {text.width() + 2 * kCellPadding + 2, text.height()};
    }

private:
    lists::HoverableDataCell m_inner;
};

} // namespace

PaginatedDataTable::PaginatedDataTable(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("PaginatedDataTable"));
    setItemDelegate(new PaddedHoverableCell(this));
    setMouseTracking(true);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0 %1px; border: none;"
                                                     " border-bottom: 1px solid #1F000000; background: transparent;"
                                                     " font-size: 15px; font-weight: 600; }")
                                          .arg(kCellPadding));
    setStyleSheet(QStringLiteral("QTableView { font-size: 14px; }"));
    setRowHeights(m_dataRow, m_headingRow);
}

void PaginatedDataTable::setSource(GeoPackageDataSource *source)
{
    QAbstractItemModel *previous = model();
    source->setParent(this);
    setModel(source);
    // setModel() does not delete the model it replaces, so the old source is released here.
    // Passing the current source again must not delete it.
    if (previous && previous != source)
        previous->deleteLater();
    m_source = source;
    for (int row = 0; row < source->rowCount(); ++row) {
        const auto &table = source->tables()[std::size_t(row)];
        for (QWidget *cell : {static_cast<QWidget *>(new ObjectTypeSelector(table)),
                              static_cast<QWidget *>(new ObjectIDSelector(table))}) {
            // A selector covers its cell and receives the pointer's Enter itself, so it carries
            // its row number for eventFilter(). The number is fixed here and holds while the
            // source's rows keep their order.
            cell->setProperty("geoPackageRow", row);
            cell->installEventFilter(this);
            setIndexWidget(source->index(row, qobject_cast<ObjectTypeSelector *>(cell) ? kObjectTypeColumn : kObjectIdColumn),
                           cell);
        }
    }
    fitColumns();
}

void PaginatedDataTable::setRowHeights(int dataRow, int headingRow)
{
    m_dataRow = dataRow;
    m_headingRow = headingRow;
    verticalHeader()->setDefaultSectionSize(dataRow);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(headingRow);
}

void PaginatedDataTable::fitColumns()
{
    // Must run first, since the loop widens what it measured. Each column gets the largest of its
    // content width, its heading plus 48, and its own minimum: a heading 90 wide needs 138, but a
    // selector column still gets 200.
    resizeColumnsToContents();
    const QFontMetrics heading(horizontalHeader()->font());
    for (int column = 0; column < kGeoPackageColumnCount; ++column) {
        const int label = heading.horizontalAdvance(geoPackageColumns()[std::size_t(column)].label) + 2 * kCellPadding + 8;
        const int minimum = column == kObjectTypeColumn || column == kObjectIdColumn ? 200 : column == 0 ? 62 : 0;
        setColumnWidth(column, std::max({columnWidth(column), label, minimum}));
    }
}

bool PaginatedDataTable::viewportEvent(QEvent *event)
{
    if (m_source) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
            const QPoint at = event->type() == QEvent::MouseMove
                                  ? static_cast<QMouseEvent *>(event)->position().toPoint()
                                  : static_cast<QHoverEvent *>(event)->position().toPoint();
            const QModelIndex index = indexAt(at);
            // Below the last row or beside the columns indexAt() gives an invalid index, which
            // clears the highlight instead of leaving it on the last row visited.
            m_source->setHoveredRow(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
        } else if (event->type() == QEvent::Leave) {
            m_source->setHoveredRow(std::nullopt);
        }
    }
    return QTableView::viewportEvent(event);
}

bool PaginatedDataTable::eventFilter(QObject *watched, QEvent *event)
{
    if (m_source && event->type() == QEvent::Enter)
        m_source->setHoveredRow(watched->property("geoPackageRow").toInt());
    return QTableView::eventFilter(watched, event);
}

} // namespace jobs_pages

#include "moc_paginated_data_table.cpp"
