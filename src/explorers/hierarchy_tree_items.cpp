/*
 * Paints and measures the rows of a hierarchy browser in its wide and narrow layouts. Both
 * delegates fetch the row from the state's model by index and branch on its kind: status rows
 * share one painter, spacers and hidden rows draw nothing, and nodes are laid out around the
 * vertical middle of their content. Whatever depends on the browser, such as insets, loading,
 * ticks and the arrow's angle, is asked of the state during the paint, so a change shows only once
 * the view repaints. Each size hint adds back the insets that painting removes, and the two must
 * stay in step.
 */
#include "explorers/hierarchy_tree_items.h"

#include "explorers/hierarchy_browser_rules.h"
#include "explorers/hierarchy_browser_state.h"
#include "meta/runtime/assets.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QHash>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <cmath>

namespace explorers {

namespace {

using Kind = HierarchyBrowserRow::Kind;

// Shared by the deleted-node marker and the narrow row's tick.
const QColor redTick = QColor::fromRgba(0xFFF44336);
// Black at alpha 0x61, which is 97 of 255 or about 38 percent.
const QColor black38 = QColor::fromRgba(0x61000000);

// Looked up again for each painted row, so the delegates hold no theme that could go stale.
widgets::MiravoltTheme themeOf(const QStyleOptionViewItem &option)
{
    return widgets::MiravoltTheme::of(qobject_cast<const QWidget *>(option.widget));
}

// Reads each asset once and keeps the pixmap for the life of the process. A path that fails is
// cached as a null pixmap too, so a missing file is not read again on every repaint; callers must
// test for null.
QPixmap assetPixmap(const QString &path)
{
    static QHash<QString, QPixmap> cache;
    const auto found = cache.constFind(path);
    if (found != cache.constEnd())
        return *found;
    QPixmap pixmap;
    try {
        pixmap.loadFromData(meta::readAsset(path));
    } catch (const meta::AssetNotFound &) {
        // readAsset printed the path; the icon stays empty.
    }
    cache.insert(path, pixmap);
    return pixmap;
}

// Draws the glyph in a square whose side is the box's width, turned clockwise by the given
// degrees. The save and restore keep the turn from reaching whatever is painted next.
void paintGlyph(QPainter *painter, const QRect &box, const widgets::Glyph &glyph, const QColor &color, double degrees = 0)
{
    const QPixmap pixmap = widgets::glyphPixmap(glyph, box.width(), color);
    painter->save();
    if (degrees != 0) {
        // Moves the origin to the centre, turns, then moves back, so the glyph spins in place. The
        // QRectF centre matters: for a 20 pixel box at 0 it is 10, while QRect's integer centre is
        // 9 and would make the glyph wobble.
        painter->translate(QRectF(box).center());
        painter->rotate(degrees);
        painter->translate(-QRectF(box).center());
    }
    painter->drawPixmap(box, pixmap);
    painter->restore();
}

void paintIcon(QPainter *painter, const QRect &box, const widgets::IconSpec &spec, const QColor &textColor)
{
    switch (spec.kind) {
    case widgets::IconSpec::Kind::Glyph:
        paintGlyph(painter, box, spec.glyph, spec.color.isValid() ? spec.color : textColor);
        return;
    case widgets::IconSpec::Kind::Image:
    case widgets::IconSpec::Kind::PlainImage: {
        const QPixmap pixmap = assetPixmap(spec.asset);
        // Scaled to device pixels so the image stays sharp: at a pixel ratio of 2 a 15 pixel box
        // gets an image of up to 30 pixels. A null pixmap, from a missing or unreadable asset,
        // leaves the box empty.
        if (!pixmap.isNull())
            painter->drawPixmap(box, pixmap.scaled(box.size() * painter->device()->devicePixelRatioF(),
                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
    }
    case widgets::IconSpec::Kind::Default:
        paintGlyph(painter, box, widgets::materialIcon(QStringLiteral("indeterminate_check_box")), textColor);
        return;
    case widgets::IconSpec::Kind::None:
        return;
    }
}

// The node's icon; a deleted node gets a red marker at its corner.
void paintNodeIcon(QPainter *painter, const QRect &box, const miravolt_api::ObjectHeader &header, const QColor &textColor,
                   bool iconIgnoresContext)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintIcon(painter, box, treeItemIcon(header, box.width(), iconIgnoresContext), textColor);
    if (isDeletedNode(header)) {
        // Half the icon but at least 6 pixels, and reaching one pixel past the right and bottom
        // edges. A 15 pixel icon at 0 gets a 7 pixel marker covering 9 to 15, while the icon
        // itself ends at 14.
        const int marker = std::max(6, box.width() / 2);
        paintGlyph(painter, QRect(box.right() - marker + 2, box.bottom() - marker + 2, marker, marker),
                   widgets::materialIcon(QStringLiteral("do_not_disturb_on")), redTick);
    }
}

void paintDecoration(QPainter *painter, const QRect &box, bool hovered, bool selected, const widgets::MiravoltTheme &theme)
{
    painter->fillRect(box, selectionDecorationColor(hovered, selected, false, theme.hoveredItemColor()));
    if (selected) {
        painter->setPen(QPen(selectionBorderColor(), 1));
        // The pen is centred on its path, so the half-pixel inset keeps the border inside the row:
        // a width of 100 gives a path from 0.5 to 99.5.
        painter->drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// A weight of zero or less keeps the painter's current font. The weight is set before the metrics
// are read, so the text is elided at the width it is really drawn with.
void paintText(QPainter *painter, const QRect &box, const QString &text, const QColor &color, int flags, int weight = -1)
{
    painter->save();
    if (weight > 0) {
        QFont font = painter->font();
        font.setWeight(QFont::Weight(weight));
        painter->setFont(font);
    }
    painter->setPen(color);
    painter->drawText(box, flags, painter->fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
    painter->restore();
}

// "Loading ..." in the title style, or "no children" in white bold on a dark box.
void paintStatus(QPainter *painter, const QRect &box, Kind kind, const widgets::MiravoltTheme &theme)
{
    painter->save();
    QFont font = painter->font();
    if (kind == Kind::Loading) {
        // The size set here reaches the text because paintText changes only the weight of the
        // painter's font.
        font.setPixelSize(20);
        painter->setFont(font);
        paintText(painter, box, QString::fromLatin1(loadingText), theme.focusedTextColor(), Qt::AlignCenter);
    } else {
        painter->fillRect(box, QColor::fromRgba(0x42000000));
        painter->setFont(font);
        paintText(painter, box, QString::fromLatin1(noChildrenText), Qt::white, Qt::AlignCenter, QFont::Bold);
    }
    painter->restore();
}

// A hidden row stays in the model but takes no room. Both delegates use these heights, so changing
// a constant of the wide one also changes the narrow layout.
QSize statusOrSpacerSize(Kind kind, int width)
{
    switch (kind) {
    case Kind::Hidden:
        return {0, 0};
    case Kind::Spacer:
        return {width, WideTreeItemDelegate::spacerHeight};
    default:
        return {width, WideTreeItemDelegate::statusHeight};
    }
}

} // namespace

// The state is borrowed, not owned, and must outlive the delegate.
WideTreeItemDelegate::WideTreeItemDelegate(const HierarchyBrowserState *state, QObject *parent)
    : QStyledItemDelegate(parent), m_state(state)
{
}

// Lays the parts out from left to right, each starting where the last one ended. paint draws into
// these same rectangles, so a change here moves the drawn parts and the tap targets together.
WideRowGeometry WideTreeItemDelegate::geometry(const QRect &rect, const HierarchyBrowserRow &row) const
{
    WideRowGeometry g;
    g.content = rect.marginsRemoved(m_state->wideInsets(row));
    const int middle = g.content.center().y();
    g.expander = QRect(g.content.left(), middle - expanderSize / 2, expanderSize, expanderSize);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to reach the first free
    // one.
    int iconLeft = g.expander.right() + 1;
    // Without an isTicked callback the check rectangle stays empty, which is what paint tests.
    // With iconLeft at 20 the box covers 22 to 37 and the icon starts at 44; without it the icon
    // starts at 20.
    if (m_state->options().isTicked) {
        g.check = QRect(iconLeft + 2, middle - checkSize / 2, checkSize, checkSize);
        iconLeft = g.check.right() + 1 + 6;
    }
    g.icon = QRect(iconLeft, middle - iconSize / 2, iconSize, iconSize);
    const int nameLeft = g.icon.right() + 1 + 5;
    // Clamped to zero because a deep indent in a narrow view can push the name's start past the
    // right edge.
    g.name = QRect(nameLeft, g.content.top(), std::max(0, g.content.right() - nameLeft + 1), g.content.height());
    return g;
}

void WideTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const HierarchyBrowserRow &row = m_state->model()->row(index.row());
    const widgets::MiravoltTheme theme = themeOf(option);
    if (row.kind == Kind::Loading || row.kind == Kind::NoChildren) {
        paintStatus(painter, option.rect, row.kind, theme);
        return;
    }
    // Only nodes go further; the code below dereferences the row's header.
    if (row.kind != Kind::Node)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Painted before the parts because its fill covers the whole row, indent included.
    if (row.hovered || row.selected)
        paintDecoration(painter, option.rect, row.hovered, row.selected, theme);
    const WideRowGeometry g = geometry(option.rect, row);
    const ExpanderLook::Kind kind = m_state->expanderKindOf(row);
    // A blank expander still keeps its place in the geometry, so icons of one indent line up.
    if (kind != ExpanderLook::Kind::Blank) {
        const QColor color =
            expanderColor(row.selected, m_state->arrowHovered(row), row.expanded, false, theme.focusedTextColor());
        // The state gives the angle in radians and paintGlyph wants degrees: half of pi becomes
        // 90, which turns the chevron from right to down.
        paintGlyph(painter, g.expander, widgets::materialIcon(QStringLiteral("chevron_right")), color,
                   m_state->expanderAngle(row) * 180.0 / M_PI);
    }
    if (!g.check.isEmpty()) {
        QStyleOptionButton box;
        box.rect = g.check;
        box.state = QStyle::State_Enabled |
                    (m_state->options().isTicked(row.item.key()) ? QStyle::State_On : QStyle::State_Off);
        // The view's own style draws the box; the application's style stands in when the option
        // names no widget.
        const QWidget *widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }
    paintNodeIcon(painter, g.icon, *row.item.header, theme.focusedTextColor(), m_state->options().iconIgnoresContext);
    paintText(painter, g.name, treeItemName(*row.item.header), theme.focusedTextColor(), Qt::AlignVCenter | Qt::AlignLeft);
    painter->restore();
}

QSize WideTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const HierarchyBrowserRow &row = m_state->model()->row(index.row());
    if (row.kind != Kind::Node)
        return statusOrSpacerSize(row.kind, option.rect.width());
    const QMargins insets = m_state->wideInsets(row);
    const int content = std::max({expanderSize, iconSize, option.fontMetrics.height()});
    // The tallest part plus the insets that geometry takes off again: a tallest part of 20 with
    // insets of 3 and 3 gives 26.
    return {option.rect.width(), insets.top() + content + insets.bottom()};
}

NarrowTreeItemDelegate::NarrowTreeItemDelegate(const HierarchyBrowserState *state, QObject *parent)
    : QStyledItemDelegate(parent), m_state(state)
{
}

// Places the icon at the left and the tick or arrow at the right, then gives the name what remains
// between them.
void NarrowTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const HierarchyBrowserRow &row = m_state->model()->row(index.row());
    const widgets::MiravoltTheme theme = themeOf(option);
    if (row.kind == Kind::Loading || row.kind == Kind::NoChildren) {
        paintStatus(painter, option.rect, row.kind, theme);
        return;
    }
    if (row.kind != Kind::Node && row.kind != Kind::GoBack)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.selected)
        paintDecoration(painter, option.rect, false, true, theme);
    const QRect content = option.rect.marginsRemoved(m_state->narrowInsets());
    const int middle = content.center().y();
    if (row.kind == Kind::GoBack) {
        // Right-aligned: the back arrow with 5 pixels either side, then "Go Back" in weight 600.
        QFont font = painter->font();
        font.setWeight(QFont::DemiBold);
        // Measured in the weight paintText will use; the box is exactly this wide, so a lighter
        // measure would cut the text off with an ellipsis.
        const int textWidth = QFontMetrics(font).horizontalAdvance(QString::fromLatin1(goBackText));
        const QRect text(content.right() - textWidth + 1, content.top(), textWidth, content.height());
        const QRect arrow(text.left() - 5 - expanderSize, middle - expanderSize / 2, expanderSize, expanderSize);
        paintGlyph(painter, arrow, widgets::materialIcon(QStringLiteral("arrow_back")), theme.focusedTextColor());
        paintText(painter, text, QString::fromLatin1(goBackText), theme.focusedTextColor(),
                  Qt::AlignVCenter | Qt::AlignRight, QFont::DemiBold);
        painter->restore();
        return;
    }
    const QRect icon(content.left(), middle - iconSize / 2 - 2, iconSize, iconSize);
    paintNodeIcon(painter, icon, *row.item.header, theme.focusedTextColor(), m_state->options().iconIgnoresContext);
    const NarrowTrailing trailing = narrowTrailing(row.selected, m_state->isLoading(), row.item.isBefore);
    const bool tick = trailing == NarrowTrailing::Tick || trailing == NarrowTrailing::BusyTick;
    // Ticks and arrows differ in size, so the trailing kind must be settled before the name's
    // width.
    const int trailingSize = tick ? tickSize : expanderSize;
    const QRect end(content.right() - trailingSize + 1, middle - trailingSize / 2, trailingSize, trailingSize);
    const int nameLeft = icon.right() + 1 + 10;
    // Ends just before the trailing glyph: with content from 0 to 199 and a tick, the name starts
    // at 26, the tick at 180, and the name is 154 wide.
    const QRect name(nameLeft, content.top(), std::max(0, end.left() - nameLeft), content.height());
    paintText(painter, name, treeItemName(*row.item.header),
              narrowNameColor(row.item.isBefore, row.selected, m_state->rootSelected(), false, theme.focusedTextColor()),
              Qt::AlignVCenter | Qt::AlignLeft);
    switch (trailing) {
    case NarrowTrailing::Tick:
        paintGlyph(painter, end, widgets::tickGlyph(widgets::MiravoltTickStatus::None), redTick);
        break;
    case NarrowTrailing::BusyTick:
        // Only this glyph turns, by the angle last given to setTickRotation.
        paintGlyph(painter, end, widgets::tickGlyph(widgets::MiravoltTickStatus::Busy), redTick, m_tickRotation);
        break;
    case NarrowTrailing::LeftArrow:
        paintGlyph(painter, end, widgets::materialIcon(QStringLiteral("chevron_left")), black38);
        break;
    case NarrowTrailing::RightArrow:
        paintGlyph(painter, end, widgets::materialIcon(QStringLiteral("chevron_right")), theme.focusedTextColor());
        break;
    }
    painter->restore();
}

QSize NarrowTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const HierarchyBrowserRow &row = m_state->model()->row(index.row());
    if (row.kind != Kind::Node && row.kind != Kind::GoBack)
        return statusOrSpacerSize(row.kind, option.rect.width());
    const QMargins insets = m_state->narrowInsets();
    const int content = std::max({tickSize, iconSize, option.fontMetrics.height()});
    return {option.rect.width(), insets.top() + content + insets.bottom()};
}

} // namespace explorers

#include "moc_hierarchy_tree_items.cpp"
