/*
 * Measures, lays out and paints a selectable list row, either through free functions for any
 * painter or through a widget that calls the same functions. The widget gathers hover, theme and
 * child widths into a fresh paint state for each paint, while place() positions its child views
 * and tick, so both calculations must use the same paddings and gaps. A tap on the row only
 * reports outward; the selected flag changes when a caller sets it. AdhocTile wraps one such row
 * and closes that loop through a selection controller: the tap changes the controller, and the
 * controller's event moves the tick.
 */
#include "lists/list_item_tile.h"

#include "lists/list_icons.h"
#include "lists/row_colors.h"
#include "meta/settings/settings_store.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace lists {

namespace {

constexpr int verticalPadding = 8;
constexpr int gap = 12;

// Sizes are set in pixels and replace the base font's size, so the base mainly decides the family.
// Measuring and painting both go through here, which keeps row heights in step with the drawn
// text.
QFont titleFont(const QFont &base, const ListItemTileContent &content)
{
    QFont font = base;
    font.setPixelSize(16);
    font.setWeight(QFont::Weight(content.titleWeight));
    return font;
}

QFont subtitleFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(14);
    return font;
}

// The title cut to its lines with an ellipsis on the last.
QString fittedTitle(const QString &title, const QFontMetrics &metrics, int width, int maxLines)
{
    if (maxLines <= 0)
        return title;
    // Line breaks become spaces, so the text is cut by width alone and not by breaks of its own.
    const QString oneLine = QString(title).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (maxLines == 1)
        return metrics.elidedText(oneLine, Qt::ElideRight, width);
    // Eliding knows only one line, so the lines are treated as one long strip, less an average
    // character for the room lost in wrapping. With a width of 300, two lines and an average of 8,
    // the title may take 592 pixels.
    return metrics.elidedText(oneLine, Qt::ElideRight, width * maxLines - metrics.averageCharWidth());
}

// Must agree with where place() puts the leading view. From a left edge of 0, a check box and a
// leading view 24 wide give 16 + (22 + 12) + (24 + 12) = 86.
int textLeft(const QRect &box, const ListItemTileContent &content, const ListItemTilePaintState &state)
{
    int left = box.left() + tileHorizontalPadding;
    if (content.showCheckBox)
        left += tileCheckBoxSize + gap;
    if (state.leadingWidth > 0)
        left += state.leadingWidth + gap;
    return left;
}

// Mirrors textLeft() from the right edge. In a box 320 wide, right() is 319; trailing views of 40
// and a tick give 319 - 16 - 52 - 32 = 219. The tick's room is kept even when `paintTick` is
// false, because the widget's own tick stands there.
int textRight(const QRect &box, const ListItemTileContent &content, const ListItemTilePaintState &state)
{
    int right = box.right() - tileHorizontalPadding;
    if (state.trailingWidth > 0)
        right -= state.trailingWidth + gap;
    if (tileShowsTick(content.selected, content.hideSelectionMark, content.showCheckBox))
        right -= tileTickSize + gap;
    return right;
}

} // namespace

QColor listItemTileBackground(bool selected, bool hovered, bool darkMode, const QColor &hoveredItemColor)
{
    // Selection is tested before hover, so moving the mouse over a selected row does not change
    // its colour.
    if (selected)
        return darkMode ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0xFFCDE8FF);
    if (hovered)
        return hoveredItemColor;
    return darkMode ? QColor::fromRgba(0x1F000000) : QColor::fromRgba(0x99FFFFFF);
}

QColor listItemTileBorder(bool selected, bool darkMode)
{
    if (!selected)
        return QColor(Qt::transparent);
    return darkMode ? QColor::fromRgba(0x73000000) : QColor::fromRgba(0xFFEEEEEE);
}

int listItemTileHeight(const ListItemTileContent &content, const QFont &font, int width)
{
    const QFontMetrics title(titleFont(font, content));
    int height = 2 * verticalPadding;
    // A one-line title needs no measuring. Otherwise the wrapped height, in whole lines, is held
    // between 1 and the limit: five wrapped lines with a limit of 3 count as 3, and a limit of 0
    // allows up to 100. The rectangle's height of 10000 merely leaves room to wrap.
    const int lines = content.titleMaxLines == 1 ? 1
                      : std::max(1, std::min(content.titleMaxLines > 0 ? content.titleMaxLines : 100,
                                             title.boundingRect(QRect(0, 0, std::max(width, 1), 10000), Qt::TextWordWrap,
                                                                content.title)
                                                     .height() /
                                                 std::max(title.lineSpacing(), 1)));
    height += lines * title.lineSpacing();
    if (content.subtitle)
        height += QFontMetrics(subtitleFont(font)).lineSpacing() + 2;
    // Short texts still get a minimum height: 22 + 16 = 38 with a check box, 40 without. A single
    // title line of 19 gives 35 and is raised to one of these.
    return std::max(height, content.showCheckBox ? tileCheckBoxSize + 2 * verticalPadding : 40);
}

// Both fonts are derived from the painter's current font, so a delegate must set that font before
// the call. The painter's state is saved and restored, so pens, brushes and fonts set here do not
// reach the next row.
void paintListItemTile(QPainter *painter, const QRect &box, const ListItemTileContent &content,
                       const ListItemTilePaintState &state)
{
    painter->save();
    painter->fillRect(box, listItemTileBackground(content.selected, state.hovered, state.darkMode, state.hoveredItemColor));
    const QColor border = listItemTileBorder(content.selected, state.darkMode);
    if (border.alpha() > 0) {
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        // drawRect() with a thin pen covers one pixel more than the rectangle's size, so it is
        // shrunk by one to keep the right and bottom edges inside the box.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (content.showCheckBox) {
        const QRect check(box.left() + tileHorizontalPadding, box.center().y() - tileCheckBoxSize / 2, tileCheckBoxSize,
                          tileCheckBoxSize);
        paintCheckBox(painter, check, tileCheckBoxTicked(content.selected, content.hideSelectionMark),
                      QColor::fromRgba(0xFF1976D2));
    }
    const int left = textLeft(box, content, state);
    const int right = textRight(box, content, state);
    if (state.paintTick && tileShowsTick(content.selected, content.hideSelectionMark, content.showCheckBox)) {
        // textRight() has already taken off the tick and one gap, so the tick starts one gap after
        // the text's end.
        const QRect tick(right + gap, box.center().y() - tileTickSize / 2, tileTickSize, tileTickSize);
        painter->drawPixmap(tick, widgets::glyphPixmap(widgets::tickGlyph(widgets::MiravoltTickStatus::None), tileTickSize,
                                                       QColor::fromRgba(0xFFE53935)));
    }
    // Wide side views in a narrow box can push `right` past `left`; the text then gets no width
    // instead of a negative one.
    const int width = std::max(0, right - left);
    const QFont title = titleFont(painter->font(), content);
    const QFontMetrics titleMetrics(title);
    // Taken before the painter switches to the title font, or the subtitle would inherit the
    // title's weight.
    const QFont subtitle = subtitleFont(painter->font());
    const int subtitleHeight = content.subtitle ? QFontMetrics(subtitle).lineSpacing() + 2 : 0;
    const int titleLines = content.titleMaxLines == 1 ? 1 : std::max(1, content.titleMaxLines);
    const QString titleText = fittedTitle(content.title, titleMetrics, width, content.titleMaxLines);
    const QRect titleBox = titleMetrics.boundingRect(QRect(0, 0, std::max(width, 1), titleLines * titleMetrics.lineSpacing()),
                                                     Qt::TextWordWrap, titleText);
    const int titleHeight = std::min(titleBox.height(), titleLines * titleMetrics.lineSpacing());
    // Title and subtitle are centred as one block. In a box 60 high starting at 0 the centre is
    // 29; a title of 19 and a subtitle of 17 + 2 put the top at 29 - 19 = 10.
    const int top = box.center().y() - (titleHeight + subtitleHeight) / 2;
    painter->setFont(title);
    painter->setPen(content.titleColor.isValid() ? content.titleColor
                    : state.darkMode     ? QColor(Qt::white)
                                         : QColor::fromRgba(0xDD000000));
    painter->drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, titleText);
    if (content.subtitle) {
        painter->setFont(subtitle);
        painter->setPen(content.subtitleColor.isValid() ? content.subtitleColor : QColor::fromRgba(0x73000000));
        painter->drawText(QRect(left, top + titleHeight + 2, width, subtitleHeight), Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(subtitle).elidedText(*content.subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

ListItemTile::ListItemTile(ListItemTileContent content, std::function<void()> onTap, QWidget *leading,
                           std::vector<QWidget *> trailing, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_onTap(std::move(onTap)), m_leading(leading),
      m_trailing(std::move(trailing)),
      m_tick(new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, QColor::fromRgba(0xFFE53935), tileTickSize, this))
{
    setObjectName(QStringLiteral("ListItemTile"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Taking the views as children gives the tile their ownership and makes the positions set by
    // place() relative to the tile.
    if (m_leading)
        m_leading->setParent(this);
    for (QWidget *view : m_trailing)
        view->setParent(this);
    // Every change of the settings redraws the tile (dark mode, brand).
    connect(&meta::settingsStore(), &meta::StoreBase::changed, this, [this] {
        ++m_settingsRebuilds;
        update();
    });
    place();
}

void ListItemTile::setContent(ListItemTileContent content)
{
    // New content can move the leading view, show or hide the tick and change the height, so the
    // children are placed again and the surrounding layout is told to ask for a new size hint.
    m_content = std::move(content);
    place();
    updateGeometry();
    update();
}

void ListItemTile::setSelected(bool selected)
{
    // An unchanged flag costs no repaint. The row's height does not depend on selection, so unlike
    // setContent() no new size hint is announced.
    if (m_content.selected == selected)
        return;
    m_content.selected = selected;
    place();
    update();
}

bool ListItemTile::tickShown() const
{
    return tileShowsTick(m_content.selected, m_content.hideSelectionMark, m_content.showCheckBox);
}

ListItemTilePaintState ListItemTile::paintState() const
{
    ListItemTilePaintState state;
    // The tick is a child widget here, so painting it as well would draw it twice.
    state.paintTick = false;
    state.hovered = m_hovered;
    state.darkMode = RowColorTheme::current().darkMode;
    state.hoveredItemColor = widgets::MiravoltTheme::of(this).hoveredItemColor();
    state.leadingWidth = m_leading ? m_leading->sizeHint().width() : 0;
    int trailing = 0;
    for (QWidget *view : m_trailing)
        trailing += view->sizeHint().width() + (trailing ? gap : 0);
    state.trailingWidth = trailing;
    return state;
}

QColor ListItemTile::background() const
{
    const ListItemTilePaintState state = paintState();
    return listItemTileBackground(m_content.selected, m_hovered, state.darkMode, state.hoveredItemColor);
}

QColor ListItemTile::border() const
{
    return listItemTileBorder(m_content.selected, RowColorTheme::current().darkMode);
}

QSize ListItemTile::sizeHint() const
{
    // A tile not yet laid out may be very narrow. Assuming at least 200 stops a wrapping title
    // from being measured in a sliver and asking for a very tall row.
    return {320, listItemTileHeight(m_content, font(), std::max(width(), 200))};
}

// Has to run after whatever changes the size, the check box or the tick, since no layout manages
// these children.
void ListItemTile::place()
{
    const QRect box = rect();
    const ListItemTilePaintState state = paintState();
    int x = box.left() + tileHorizontalPadding + (m_content.showCheckBox ? tileCheckBoxSize + gap : 0);
    if (m_leading) {
        const QSize size = m_leading->sizeHint();
        m_leading->setGeometry(x, box.center().y() - size.height() / 2, size.width(), size.height());
    }
    int right = box.right() - tileHorizontalPadding;
    // Runs backwards so that the last view ends at the right padding and the given order is kept
    // from left to right. The + 1 is there because a QRect's right edge is its last pixel.
    for (auto it = m_trailing.rbegin(); it != m_trailing.rend(); ++it) {
        const QSize size = (*it)->sizeHint();
        (*it)->setGeometry(right - size.width() + 1, box.center().y() - size.height() / 2, size.width(), size.height());
        right -= size.width() + gap;
    }
    // The same place the loop arrives at: in a tile 320 wide with views of 20 and 30, both ways
    // give 229.
    if (state.trailingWidth > 0)
        right = box.right() - tileHorizontalPadding - state.trailingWidth - gap;
    m_tick->setVisible(tickShown());
    m_tick->setGeometry(right - tileTickSize + 1, box.center().y() - tileTickSize / 2, tileTickSize, tileTickSize);
}

void ListItemTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintListItemTile(&painter, rect(), m_content, paintState());
}

void ListItemTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ListItemTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ListItemTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tile cancels the tap, and other buttons go to the base class.
    // Listeners of tapped() run before the callback, so a direct listener must leave the tile
    // alive.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ListItemTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

AdhocTile::AdhocTile(QString label, miravolt_api::ObjectKey objectKey,
                     SelectionController<miravolt_api::ObjectKey> *controller, bool initiallySelected, QWidget *parent)
    : QWidget(parent), m_key(std::move(objectKey)), m_controller(controller)
{
    setObjectName(QStringLiteral("AdhocTile"));
    ListItemTileContent content;
    content.title = std::move(label);
    content.titleWeight = 600;
    content.titleMaxLines = 1;
    m_tile = new ListItemTile(content, [this] { updateSelection(); }, nullptr, {}, this);
    // updateSelection() must run while `m_selected` is still false, otherwise it would deselect
    // the key. The subscription does not exist yet, so no event arrives here and the flag and tick
    // are set by hand.
    if (initiallySelected) {
        updateSelection();
        m_selected = true;
        m_tile->setSelected(true);
    }
    if (m_controller)
        m_subscription = m_controller->subscribe([this](const SelectionEvent<miravolt_api::ObjectKey> &event) {
            if (event.kind != SelectionEvent<miravolt_api::ObjectKey>::Kind::ItemsSelected)
                return;
            // The event's items are taken as the whole selection: the tile is ticked if its key is
            // among them and unticked if it is not, also when another row was chosen.
            const bool holds = std::any_of(event.items.begin(), event.items.end(), [this](const miravolt_api::ObjectKey &key) {
                return sameSelectionItem(key, m_key);
            });
            if (holds != m_selected) {
                m_selected = holds;
                m_tile->setSelected(holds);
            }
        });
    // A white box with a 2-wide bottom border and a light shadow, apart from the list below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    // The bottom margin matches the 2-pixel border in the style sheet below.
    layout->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(m_tile);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);
    // Qt style sheets write the `::` of a namespaced class as `--`. Naming the class keeps the
    // border off the tile inside.
    setStyleSheet(QStringLiteral("lists--AdhocTile { border-bottom: 2px solid %1; }")
                      .arg(widgets::MiravoltTheme::of(this).borderColor().name(QColor::HexArgb)));
}

AdhocTile::~AdhocTile()
{
    // The subscribed callback holds `this`, so it must be removed before the tile goes. The
    // controller is a plain pointer and has to outlive the tile; 0 means there was no
    // subscription.
    if (m_controller && m_subscription)
        m_controller->unsubscribe(m_subscription);
}

void AdhocTile::updateSelection()
{
    // Without a controller a tap changes nothing. `m_selected` is left alone here, because the
    // subscription updates it.
    if (!m_controller)
        return;
    if (m_selected)
        m_controller->deselect(m_key);
    else
        m_controller->select(m_key);
}

} // namespace lists

#include "moc_list_item_tile.cpp"
