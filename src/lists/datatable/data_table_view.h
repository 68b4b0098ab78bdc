#pragma once

// The view layer the general tables share: one delegate paints every cell (background, text,
// grid lines), the header paints the column labels with an optional sort arrow, and the table
// view keeps the hovered row in its data source, makes the widgets of interactive cells only
// for rows on screen, and sizes rows as they come into view.

#include "lists/datatable/datatable_data_source.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <unordered_map>

namespace lists::datatable {

enum class GridLines { None, All, Bottom };

struct CellLook {
    GridLines lines = GridLines::All;
    QColor lineColor = QColor::fromRgba(0x8A000000);
    double lineWidth = 1;
    int fontPixelSize = 14;
    QColor textColor = QColor::fromRgba(0xDD000000);
    // Texts wrap within the cell (measured heights); else one elided line.
    bool wrap = false;
    // Painted under a selected row that has no colour of its own.
    QColor selectedTint;
};

// The data source under a view's model (the model itself or a proxy's source).
DataTableDataSource *dataSourceOf(const QAbstractItemModel *model);
QModelIndex sourceIndexOf(const QModelIndex &index);

class DataTableCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit DataTableCellDelegate(CellLook look, QObject *parent = nullptr);

    const CellLook &look() const { return m_look; }
    void setLook(CellLook look) { m_look = std::move(look); }
    // The height of a row of the view's model; none: the text's.
    void setRowHeight(std::function<int(const QModelIndex &)> rowHeight) { m_rowHeight = std::move(rowHeight); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    CellLook m_look;
    std::function<int(const QModelIndex &)> m_rowHeight;
};

// Paints the horizontal header: background, hover tint, the label and what follows it.
class DataTableHeader final : public QHeaderView {
    Q_OBJECT

public:
    struct Look {
        QColor background;
        // Invalid: no hover tint.
        QColor hoverColor;
        GridLines lines = GridLines::All;
        QColor lineColor = QColor::fromRgba(0x8A000000);
        double lineWidth = 1;
        int fontPixelSize = 14;
        int fontWeight = 600;
        QColor textColor = QColor::fromRgba(0xDD000000);
        // The label centred in the space left of the trailing part; else at the start.
        bool centred = true;
        // Not centred: the label at the end of its section (the trailing part before it).
        bool atEnd = false;
        int leftPadding = 4;
        int rightPadding = 0;
    };
    // Draws what follows a label (a sort arrow) in `box` and answers the width it takes;
    // asked first with a null painter for the width.
    using Trailing = std::function<int(QPainter *painter, int logical, const QRect &box)>;

    explicit DataTableHeader(QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(Look look);
    void setTrailing(Trailing trailing) { m_trailing = std::move(trailing); }
    // A label's left indent beyond the padding, per column.
    void setExtraIndent(std::function<int(int logical)> indent) { m_indent = std::move(indent); }
    int hoveredSection() const { return m_hovered; }
    // The label of a column as it is drawn at the column's present width: whole while it fits
    // beside the trailing part, else cut with an ellipsis.
    QString shownLabel(int logicalIndex) const;

    QSize sectionSizeFromContents(int logicalIndex) const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    // The room a label has in a section `width` wide.
    int labelRoom(int logicalIndex, int width) const;

    Look m_look;
    Trailing m_trailing;
    std::function<int(int)> m_indent;
    int m_hovered = -1;
};

class DataTableView : public QTableView {
    Q_OBJECT

public:
    explicit DataTableView(CellLook look, QWidget *parent = nullptr);

    DataTableCellDelegate *cellDelegate() const { return m_delegate; }
    DataTableHeader *tableHeader() const { return m_header; }
    DataTableDataSource *dataSource() const { return dataSourceOf(model()); }

    void setModel(QAbstractItemModel *model) override;

    // The height of a data row; none: every row the default section size. Rows are sized as
    // they come into view, and kept until `invalidateRowHeights`.
    void setRowHeightRule(std::function<int(int row)> height);
    void invalidateRowHeights();
    // How many row heights were computed since the last invalidation.
    std::size_t measuredRows() const { return m_heights.size(); }

    // Sizes the rows on screen and makes the widgets of their interactive cells (done after
    // scrolling, resizing and model changes; callable by tests).
    void updateVisibleRows();
    // The widget made for a cell, or null.
    QWidget *cellWidget(int row, int column) const;

Q_SIGNALS:
    void rowsOnScreenChanged();

protected:
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void scheduleUpdate();
    void dropCellWidgets();

    DataTableCellDelegate *m_delegate;
    DataTableHeader *m_header;
    std::function<int(int)> m_rowHeightRule;
    std::unordered_map<int, int> m_heights;
    std::vector<QPersistentModelIndex> m_widgetCells;
    bool m_updatePending = false;
    bool m_updating = false;
};

} // namespace lists::datatable
