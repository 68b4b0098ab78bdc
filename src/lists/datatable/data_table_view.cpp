/*
 * Paints table cells and headings, and keeps row heights and cell widgets only for the rows on
 * screen. The delegate and the header hold a look and read the rest from the model's roles, while
 * two helpers find the data source beneath any stacked models. Model changes, scrolling and
 * resizing all end in one deferred update, which measures the visible rows, removes widgets of
 * rows that left and creates the lacking ones. Measured heights are cached by row number, so
 * whatever moves rows must clear that cache before it asks for an update.
 */
#include "lists/datatable/data_table_view.h"

#include <QAbstractProxyModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lists::datatable {

namespace {

// `All` gets a vertical and a horizontal line, other values except `None` only the horizontal one.
// The painter's state is restored, so callers keep their pen.
void paintLines(QPainter *painter, const QRect &rect, GridLines lines, const QColor &color, double width)
{
    if (lines == GridLines::None || width <= 0)
        return;
    painter->save();
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    const double half = width / 2;
    const QRectF box(rect);
    if (lines == GridLines::All)
        painter->drawLine(QPointF(box.right() + 1 - half, box.top()), QPointF(box.right() + 1 - half, box.bottom() + 1));
    painter->drawLine(QPointF(box.left(), box.bottom() + 1 - half), QPointF(box.right() + 1, box.bottom() + 1 - half));
    painter->restore();
}

// An invalid colour means that the model set none; callers test for it and fall back to their
// look.
QColor colorOf(const QVariant &value)
{
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

} // namespace

// Walks down from the view's model until it meets the data source. A model that is no Qt proxy can
// name the next one in its `dataTableSource` property, and that property wins over a proxy's
// source model. The result is null when the chain ends without a data source.
DataTableDataSource *dataSourceOf(const QAbstractItemModel *model)
{
    while (model) {
        if (auto *source = qobject_cast<DataTableDataSource *>(const_cast<QAbstractItemModel *>(model)))
            return source;
        const QVariant next = model->property("dataTableSource");
        if (next.isValid())
            model = next.value<QAbstractItemModel *>();
        else if (auto *proxy = qobject_cast<const QAbstractProxyModel *>(model))
            model = proxy->sourceModel();
        else
            return nullptr;
    }
    return nullptr;
}

// Maps by item rather than by row, so it works however the models in between order or drop rows.
// The column is taken over unchanged, so those models must keep the column order.
QModelIndex sourceIndexOf(const QModelIndex &index)
{
    if (!index.isValid() || qobject_cast<const DataTableDataSource *>(index.model()))
        return index;
    DataTableDataSource *source = dataSourceOf(index.model());
    const QVariant row = index.data(DataTableDataSource::ItemRole);
    if (!source || !row.isValid())
        return {};
    const bool footer = index.data(DataTableDataSource::FooterRole).toBool();
    // The footer belongs to no item and sits right after the last one: with 5 items it is source
    // row 5. An item the source does not list gives a negative row and thus an invalid index.
    const int sourceRow = footer ? int(source->items().size()) : source->rowOfItem(row.toInt());
    return sourceRow < 0 ? QModelIndex() : source->index(sourceRow, index.column());
}

DataTableCellDelegate::DataTableCellDelegate(CellLook look, QObject *parent)
    : QStyledItemDelegate(parent), m_look(std::move(look))
{
}

// Paints in layers: background, text, then grid lines, so that the fill cannot cover the lines.
void DataTableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect rect = option.rect;
    const QColor background = colorOf(index.data(Qt::BackgroundRole));
    // A background from the model wins over the selection tint, so a selected row with its own
    // colour does not show the tint.
    if (background.isValid())
        painter->fillRect(rect, background);
    else if (m_look.selectedTint.isValid() && index.data(DataTableDataSource::SelectedRole).toBool())
        painter->fillRect(rect, m_look.selectedTint);
    const bool hidden = index.data(DataTableDataSource::HiddenContentRole).toBool();
    // Hidden cells and cells with a widget still get their background and lines, only no text;
    // otherwise text would show behind the widget.
    if (!hidden && !index.data(DataTableDataSource::HasWidgetRole).toBool()) {
        const int padding = index.data(DataTableDataSource::PaddingRole).toInt();
        QFont font = option.font;
        const QVariant fontValue = index.data(Qt::FontRole);
        // Only the weight is taken from the model's font; the family comes from the view and the
        // size from the look.
        if (fontValue.canConvert<QFont>())
            font.setWeight(fontValue.value<QFont>().weight());
        font.setPixelSize(m_look.fontPixelSize);
        painter->setFont(font);
        const QColor foreground = colorOf(index.data(Qt::ForegroundRole));
        painter->setPen(foreground.isValid() ? foreground : m_look.textColor);
        const QVariant alignmentValue = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment alignment = alignmentValue.isValid() ? alignmentValue.value<Qt::Alignment>()
                                                                 : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        const QRect textBox = rect.adjusted(padding, 0, -padding, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (m_look.wrap)
            painter->drawText(textBox, int(alignment) | Qt::TextWordWrap, text);
        else
            painter->drawText(textBox, int(alignment),
                              QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, textBox.width())));
    }
    paintLines(painter, rect, m_look.lines, m_look.lineColor, m_look.lineWidth);
    painter->restore();
}

QSize DataTableCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int padding = index.data(DataTableDataSource::PaddingRole).toInt();
    // Hidden content asks for a flat 64 pixels whatever its text. Otherwise a text 80 wide with
    // padding 12 asks for 80 + 2 * 12 = 104.
    int width = 64;
    if (!index.data(DataTableDataSource::HiddenContentRole).toBool()) {
        QFont font = option.font;
        font.setPixelSize(m_look.fontPixelSize);
        width = QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * padding;
    }
    const int height = m_rowHeight ? m_rowHeight(index) : QFontMetrics(option.font).height() + 8;
    return {width, height};
}

DataTableHeader::DataTableHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Without tracking, move events come only while a button is held and the hover colour would
    // not follow the pointer.
    setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void DataTableHeader::setLook(Look look)
{
    m_look = std::move(look);
    viewport()->update();
}

QFont DataTableHeader::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(m_look.fontPixelSize);
    font.setWeight(QFont::Weight(m_look.fontWeight));
    return font;
}

namespace {

// A label of several lines is cut line by line.
QString elidedLines(const QFontMetrics &metrics, const QString &label, int room)
{
    // Eliding works on a single line, so each line is cut to the same room and the line breaks
    // survive.
    QStringList lines = label.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, room);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The pixels left for the label. Called with a null painter, the trailing callback serves only to
// give its width. A section 120 wide with paddings 20 and 8, no indent and a trailing part of 16
// leaves 76; a section too narrow gives 0, not a negative width.
int DataTableHeader::labelRoom(int logicalIndex, int width) const
{
    const int trailing = m_trailing ? m_trailing(nullptr, logicalIndex, {}) : 0;
    const int indent = m_indent ? m_indent(logicalIndex) : 0;
    return std::max(0, width - m_look.leftPadding - indent - m_look.rightPadding - trailing);
}

QString DataTableHeader::shownLabel(int logicalIndex) const
{
    const QString label = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    return elidedLines(QFontMetrics(labelFont()), label, labelRoom(logicalIndex, sectionSize(logicalIndex)));
}

// Adds up what `labelRoom` takes off, plus 2 spare pixels, so a label at its natural width is not
// cut: a text of 50 with paddings 20 and 8 and a trailing part of 16 asks for 96, which leaves
// room for 52.
QSize DataTableHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QString label = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const int trailing = m_trailing ? m_trailing(nullptr, logicalIndex, {}) : 0;
    const int indent = m_indent ? m_indent(logicalIndex) : 0;
    return {QFontMetrics(labelFont()).horizontalAdvance(label) + m_look.leftPadding + m_look.rightPadding + indent +
                trailing + 2,
            height()};
}

// Places the label and the trailing part in one of three ways. The examples below use a section
// from 0 to 120 with paddings 20 and 8, no indent, a label 50 wide and a trailing part of 16, so
// `room` is 76.
void DataTableHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QColor background = m_look.background;
    if (logicalIndex == m_hovered && m_look.hoverColor.isValid())
        background = m_look.hoverColor;
    if (background.isValid() && background.alpha() > 0)
        painter->fillRect(rect, background);
    const QFont font = labelFont();
    painter->setFont(font);
    painter->setPen(m_look.textColor);
    const QString label = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const int trailing = m_trailing ? m_trailing(nullptr, logicalIndex, {}) : 0;
    const int indent = m_indent ? m_indent(logicalIndex) : 0;
    const QRect box = rect.adjusted(m_look.leftPadding + indent, 0, -m_look.rightPadding, 0);
    const QFontMetrics metrics(font);
    // The label is cut only when the room beside the trailing part is too small for it.
    const int room = labelRoom(logicalIndex, rect.width());
    const QString shown = elidedLines(metrics, label, room);
    if (m_look.centred) {
        // The trailing part keeps its place at the end, from 96 to 112, and the label is centred
        // in the 20 to 96 before it.
        const QRect labelBox = box.adjusted(0, 0, -trailing, 0);
        painter->drawText(labelBox, Qt::AlignCenter, shown);
        if (trailing)
            m_trailing(painter, logicalIndex, QRect(labelBox.right() + 1, rect.top(), trailing, rect.height()));
    } else if (m_look.atEnd) {
        // The label ends at 112 and so starts at 62; the trailing part goes before it, from 45 to
        // 61, with one pixel between them.
        const int labelWidth = std::min(metrics.horizontalAdvance(shown), room);
        painter->drawText(QRect(box.right() + 1 - room, rect.top(), room, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                          shown);
        if (trailing)
            m_trailing(painter, logicalIndex,
                       QRect(box.right() + 1 - labelWidth - trailing - 1, rect.top(), trailing, rect.height()));
    } else {
        painter->drawText(QRect(box.left(), rect.top(), room, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // The label runs from 20 to 70 and the trailing part follows it after one pixel, from 71
        // to 87.
        const int labelWidth = std::min(metrics.horizontalAdvance(shown), room);
        if (trailing)
            m_trailing(painter, logicalIndex, QRect(box.left() + labelWidth + 1, rect.top(), trailing, rect.height()));
    }
    paintLines(painter, rect, m_look.lines, m_look.lineColor, m_look.lineWidth);
    painter->restore();
}

void DataTableHeader::mouseMoveEvent(QMouseEvent *event)
{
    // Past the last section the index is -1, the same value that stands for no hover. Repainting
    // only on a change keeps plain moves within a section cheap.
    const int section = logicalIndexAt(event->position().toPoint());
    if (section != m_hovered) {
        m_hovered = section;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void DataTableHeader::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

DataTableView::DataTableView(CellLook look, QWidget *parent)
    : QTableView(parent), m_delegate(new DataTableCellDelegate(std::move(look), this)), m_header(new DataTableHeader(this))
{
    setHorizontalHeader(m_header);
    setItemDelegate(m_delegate);
    // The `entered` signal used below needs mouse tracking.
    setMouseTracking(true);
    // The delegate draws the lines itself; Qt's grid would double them.
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    // Heights are set by code alone: the user cannot drag them, and the minimum of 1 keeps Qt from
    // raising a small height given by the rule.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(defaultGridRowHeight);
    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        if (DataTableDataSource *source = dataSource())
            source->setHoveredItem(index.data(DataTableDataSource::ItemRole).toInt());
    });
}

void DataTableView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    // Has to come before the base call: the widgets are removed through indexes of the old model,
    // which the view no longer accepts once the new one is set.
    dropCellWidgets();
    m_heights.clear();
    QTableView::setModel(model);
    if (!model)
        return;
    // These changes can shift rows, and the cached heights are keyed by row number, so they are
    // measured again.
    auto changed = [this] {
        m_heights.clear();
        scheduleUpdate();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    // Changed data moves no rows, so the measured heights stay. A rule whose result depends on the
    // data needs `invalidateRowHeights()`.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { scheduleUpdate(); });
    // An update leaves an existing widget in place, so after a rebuild the old ones must be
    // dropped first or they would go on showing the former cells. Only a data source set directly
    // as the model is watched here.
    if (auto *source = qobject_cast<DataTableDataSource *>(model))
        connect(source, &DataTableDataSource::cellsRebuilt, this, [this] {
            dropCellWidgets();
            m_heights.clear();
            scheduleUpdate();
        });
    scheduleUpdate();
}

void DataTableView::setRowHeightRule(std::function<int(int row)> height)
{
    m_rowHeightRule = std::move(height);
    invalidateRowHeights();
}

void DataTableView::invalidateRowHeights()
{
    m_heights.clear();
    scheduleUpdate();
}

QWidget *DataTableView::cellWidget(int row, int column) const
{
    return model() ? indexWidget(model()->index(row, column)) : nullptr;
}

// Many requests within one turn of the event loop collapse into a single update. The timer is
// bound to the view, so it does not fire after the view is gone.
void DataTableView::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update runs, so a request made during it queues another one instead
        // of being lost.
        m_updatePending = false;
        updateVisibleRows();
    });
}

void DataTableView::dropCellWidgets()
{
    // Setting a null widget makes the view delete the old one. Indexes whose rows are gone have
    // become invalid and are skipped.
    for (const QPersistentModelIndex &index : m_widgetCells)
        if (index.isValid())
            setIndexWidget(index, nullptr);
    m_widgetCells.clear();
}

void DataTableView::updateVisibleRows()
{
    QAbstractItemModel *model = this->model();
    // Setting heights and widgets can lead back here, so a nested call returns at once.
    if (m_updating || !model)
        return;
    m_updating = true;
    const int rows = model->rowCount();
    int first = 0;
    int last = -1;
    // Sizing rows moves the ones below; a few passes settle the rows on screen.
    for (int pass = 0; pass < 4 && rows > 0; ++pass) {
        first = std::max(0, rowAt(0));
        // `rowAt` gives -1 below the last row, which happens when the rows do not fill the
        // viewport; the range then runs to the last row.
        last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = rows - 1;
        bool resized = false;
        if (m_rowHeightRule) {
            for (int row = first; row <= last; ++row) {
                if (isRowHidden(row) || m_heights.count(row))
                    continue;
                const int height = m_rowHeightRule(row);
                m_heights[row] = height;
                if (rowHeight(row) != height) {
                    setRowHeight(row, height);
                    resized = true;
                }
            }
        }
        if (!resized)
            break;
    }
    DataTableDataSource *source = dataSource();
    // Widgets of rows that left the screen go; rows on screen get theirs.
    std::vector<QPersistentModelIndex> kept;
    for (const QPersistentModelIndex &index : m_widgetCells) {
        if (!index.isValid())
            continue;
        // In an empty model `last` is still -1, so every remaining widget goes.
        if (index.row() < first || index.row() > last) {
            setIndexWidget(index, nullptr);
            continue;
        }
        kept.push_back(index);
    }
    m_widgetCells = std::move(kept);
    if (source) {
        for (int row = first; row <= last && row < rows; ++row) {
            if (isRowHidden(row))
                continue;
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                if (!index.data(DataTableDataSource::HasWidgetRole).toBool())
                    continue;
                QWidget *widget = indexWidget(index);
                // Content shown only on hover or selection has no widget elsewhere (the view
                // shows every index widget it places).
                if (index.data(DataTableDataSource::HiddenContentRole).toBool()) {
                    if (widget) {
                        setIndexWidget(index, nullptr);
                        // Keeps the list in step with the view, so that it names only cells which
                        // have a widget.
                        std::erase(m_widgetCells, QPersistentModelIndex(index));
                    }
                    continue;
                }
                if (widget)
                    continue;
                const TableCell *cell = source->cell(row, column);
                // Built only where the cell has none, so a widget keeps its state while its row
                // stays on screen. A cell without a factory, or a factory that returns null,
                // leaves the cell bare and is asked again on the next update.
                widget = cell && cell->widget ? cell->widget(viewport()) : nullptr;
                if (!widget)
                    continue;
                setIndexWidget(index, widget);
                m_widgetCells.emplace_back(index);
            }
        }
    }
    m_updating = false;
    // Sent after the guard is cleared, and after every completed update, even if the same rows are
    // on screen.
    Q_EMIT rowsOnScreenChanged();
}

void DataTableView::leaveEvent(QEvent *event)
{
    // `entered` reports only the cell the pointer comes to, so leaving the table has to clear the
    // hovered item here.
    if (DataTableDataSource *source = dataSource())
        source->setHoveredItem(std::nullopt);
    QTableView::leaveEvent(event);
}

void DataTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    scheduleUpdate();
}

void DataTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Sideways scrolling needs no update: the rows stay the same, and widgets are made for all
    // columns, not just the visible ones.
    if (dy != 0)
        scheduleUpdate();
}

} // namespace lists::datatable

#include "moc_data_table_view.cpp"
