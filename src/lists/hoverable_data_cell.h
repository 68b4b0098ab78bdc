#pragma once

// The cell of the record grids: every cell of the row under the pointer takes the hovered
// colour (the grid's model keeps the one hovered row), a focused cell is marked, and outside
// the resizable grid a thin divider runs under each row. The leading cells draw the check box,
// the object icon, the stash glyph or the valuation tasks.

#include <QColor>
#include <QStyledItemDelegate>

#include <optional>

namespace lists {

enum class CellBorder { None, Bottom, All };

struct CellDecoration {
    std::optional<QColor> background;
    CellBorder border = CellBorder::None;
    QColor borderColor;
};

// No background without a colour property (hovered or not); 0xFFCDE8FF with a 1-wide border in
// `primary` while focused; else the resolved colour, with the bottom divider only outside the
// resizable grid.
CellDecoration hoverableCellDecoration(const std::optional<QColor> &resolved, bool focused, bool resizableMode,
                                       const QColor &primary, const QColor &divider);

class HoverableDataCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Options {
        // Read when the cell is made: the device setting "show_resizable_columns_datatable".
        bool resizableMode = false;
        bool followFocus = false;
        // The height of the cell's box; 0: the text's.
        int boxHeight = 0;
        // Lines of text at most (simple lists: 4); 0: no limit.
        int maxLines = 0;
    };

    HoverableDataCell(Options options, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintLeading(QPainter *painter, const QRect &box, const QModelIndex &index) const;

    Options m_options;
};

} // namespace lists
