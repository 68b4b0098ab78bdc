/*
 * Paints and measures the cells of a record grid. For each cell, paint asks the model for its
 * colours, font and text through item roles, lets hoverableCellDecoration choose background and
 * border, and then draws either text or, where the model answers LeadingColumnRole, the icons of
 * paintLeading. The delegate keeps no state besides its options, so hover, tick and done states
 * must all come from the model. sizeHint has to allow for the same insets that paint uses, or
 * columns sized to their contents would cut their text.
 */
#include "lists/hoverable_data_cell.h"

#include "lists/list_icons.h"
#include "lists/record_grid_model.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace lists {

namespace {

// Black at alpha 31 of 255, so the row's own colour shows through the divider.
const QColor dividerColor = QColor::fromRgba(0x1F000000);

// The text broken into lines of `width`, at most `maxLines` (0: any), the last cut with an ellipsis.
QStringList textLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    if (maxLines <= 0)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(text, font);
    // QTextLayout hands out lines only between beginLayout and endLayout. createLine returns an
    // invalid line once the text is used up, which ends the loop.
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last permitted line takes all of the remaining text, not just its own share, so that
        // the ellipsis appears whenever something is left over. With maxLines 4 this happens once
        // three lines are stored. simplified() turns line breaks in the remainder into spaces,
        // keeping it on one line.
        if (lines.size() + 1 == maxLines) {
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

CellDecoration hoverableCellDecoration(const std::optional<QColor> &resolved, bool focused, bool resizableMode,
                                       const QColor &primary, const QColor &divider)
{
    CellDecoration decoration;
    // The focus colour replaces a resolved colour but is not added where there is none; such a
    // cell shows its focus by the border alone.
    if (resolved)
        decoration.background = focused ? QColor::fromRgba(0xFFCDE8FF) : *resolved;
    if (focused) {
        decoration.border = CellBorder::All;
        decoration.borderColor = primary;
    } else if (!resizableMode) {
        decoration.border = CellBorder::Bottom;
        decoration.borderColor = divider;
    }
    return decoration;
}

HoverableDataCell::HoverableDataCell(Options options, QObject *parent)
    : QStyledItemDelegate(parent), m_options(options)
{
}

void HoverableDataCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const QVariant background = index.data(Qt::BackgroundRole);
    // Focus belongs to the view, not to a cell, so the marked cell is the view's current index
    // while the view has keyboard focus. Without a view in option.widget no cell counts as
    // focused.
    const bool focused = m_options.followFocus && view && view->hasFocus() && view->currentIndex() == index;
    const CellDecoration decoration = hoverableCellDecoration(
        background.isValid() ? std::optional<QColor>(background.value<QColor>()) : std::nullopt, focused,
        m_options.resizableMode, widgets::MiravoltTheme::of(option.widget).theme().colorScheme.primary, dividerColor);
    // The painter is shared with the cells drawn after this one, so the pen and font set below
    // must be undone by restore().
    painter->save();
    if (decoration.background)
        painter->fillRect(option.rect, *decoration.background);
    if (decoration.border == CellBorder::All) {
        painter->setPen(QPen(decoration.borderColor, 1));
        // A 1-wide outline drawn with drawRect reaches one pixel beyond the rectangle's width and
        // height; shrinking it by one keeps the right and bottom edges inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    } else if (decoration.border == CellBorder::Bottom) {
        painter->setPen(QPen(decoration.borderColor, 1));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    // The inset of 4 on either side is counted again in sizeHint, so the two must change together.
    const QRect box = option.rect.adjusted(4, 0, -4, 0);
    if (index.data(RecordGridModel::LeadingColumnRole).isValid()) {
        paintLeading(painter, box, index);
    } else {
        const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
        painter->setFont(font);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->setPen(foreground.isValid() ? foreground.value<QColor>() : option.palette.color(QPalette::Text));
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        const QStringList lines = textLines(index.data().toString(), font, box.width(), m_options.maxLines);
        // The lines are already broken to the box's width; joining them with line feeds lets
        // drawText align them as one block.
        painter->drawText(box, alignment, lines.join(QLatin1Char('\n')));
    }
    painter->restore();
}

// Draws the check box first, if the model gives a check state, and then the glyph of the column's
// kind. Only the object icon makes room for a check box before it; the other glyphs are centred in
// the box.
void HoverableDataCell::paintLeading(QPainter *painter, const QRect &box, const QModelIndex &index) const
{
    const auto column = LeadingColumn(index.data(RecordGridModel::LeadingColumnRole).toInt());
    // Null when the index belongs to another model, such as a proxy; the object icon is then left
    // out because its type is unknown.
    const auto *model = qobject_cast<const RecordGridModel *>(index.model());
    int x = box.left();
    // x is captured by reference, so a square made after the check box is drawn starts further
    // right. The square is centred vertically in the box.
    const auto square = [&](int size) { return QRect(x, box.center().y() - size / 2, size, size); };
    if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid()) {
        const bool ticked = check.toInt() == Qt::Checked;
        // In a check box column the 22-wide box is centred, 11 to either side; elsewhere it stands
        // at the left edge to leave room for what follows.
        const QRect at = column == LeadingColumn::CheckBox ? QRect(box.center() - QPoint(11, 11), QSize(22, 22))
                                                           : square(22);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        const QColor color = foreground.isValid() ? foreground.value<QColor>() : QColor::fromRgba(0xDD000000);
        painter->drawPixmap(at, widgets::glyphPixmap(widgets::materialIcon(ticked ? QStringLiteral("check_box")
                                                                                  : QStringLiteral("check_box_outline_blank")),
                                                     22, color));
        // 22 for the check box and a gap of 4, so an object icon after it starts 26 from the left
        // edge of the box.
        x += 26;
    }
    switch (column) {
    case LeadingColumn::DoneIcon:
        if (model)
            painter->drawPixmap(square(18), typeIcon(model->options().objectType,
                                                     index.data(RecordGridModel::DoneRole).toBool(), 18));
        break;
    case LeadingColumn::Stash:
        if (index.data(RecordGridModel::StashedRole).toBool())
            paintNewObjectGlyph(painter, QRect(box.center() - QPoint(9, 9), QSize(18, 18)));
        break;
    case LeadingColumn::Valuation: {
        const bool comment = index.data(RecordGridModel::CommentButtonRole).toBool();
        painter->drawPixmap(QRect(box.center() - QPoint(9, 9), QSize(18, 18)),
                            widgets::glyphPixmap(widgets::materialIcon(comment ? QStringLiteral("comment")
                                                                               : QStringLiteral("more_vert")),
                                                 18, Qt::black));
        break;
    }
    case LeadingColumn::CheckBox:
        break;
    }
}

QSize HoverableDataCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!index.data(RecordGridModel::LeadingColumnRole).isValid()) {
        // The text is drawn 4 in from either edge; a column sized to its cells shows it whole.
        const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
        const QFontMetrics metrics(font);
        // Explicit line breaks split the text, so the width follows the longest single line and
        // not the sum of them all.
        int widest = 0;
        for (const QString &line : index.data().toString().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // The two insets of 4 and 2 to spare: a widest line of 100 asks for 110, which leaves 102
        // for the text. The base class's width still wins when it is larger.
        size.setWidth(std::max(size.width(), widest + 2 * 4 + 2));
    }
    // A fixed box height replaces the measured one, even when the text would need more.
    if (m_options.boxHeight > 0)
        size.setHeight(m_options.boxHeight);
    return size;
}

} // namespace lists

#include "moc_hoverable_data_cell.cpp"
