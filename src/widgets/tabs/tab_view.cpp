/*
 * Shows a set of tabs as a strip of headers over a stack of pages, with scrolling, closing,
 * dragging and keyboard shortcuts. The owner hands the tabs in through `setTabs`, which restyles
 * the headers concerned or rebuilds the strip. Presses, digit keys and drops are reported through
 * callbacks, and the view changes its list when the owner answers with new tabs. A rebuild sets
 * target widths; each step of a width animation places the items again and passes the new extents
 * to the scroll controller. Items are stored by tab key, so a header outlives a change of order.
 */
#include "widgets/tabs/tab_view.h"

#include "widgets/tabs/new_action_page.h"

#include "widgets/display/clock_animation.h"
#include "widgets/display/press_gesture.h"
#include "widgets/navigation/navigator.h"
#include "widgets/navigation/page_navigation.h"
#include "widgets/tabs/item_scroll_controller.h"
#include "widgets/tabs/tab_view_rules.h"
#include "widgets/theme/miravolt_theme.h"

#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace widgets {

namespace {

constexpr int iconSize = 16;
constexpr int textPixelSize = 16;
const QColor tabWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor buttonHover = QColor::fromRgba(0x1AFFFFFF);
const QColor buttonPressed = QColor::fromRgba(0x33FFFFFF);
const QColor tabShadow = QColor::fromRgba(0x33000000);

QColor primaryAt(const QWidget *widget)
{
    return MiravoltTheme::of(widget).theme().colorScheme.primary;
}

} // namespace

void TabPainter::paint(QPainter &painter, const QRectF &rect) const
{
    painter.fillRect(rect, m_color);
}

// ---------------------------------------------------------------------------------------------
// Header

TabHeader::TabHeader(const Tab &tab, Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("tabHeader"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_close->setObjectName(QStringLiteral("tabCloseButton"));
    m_close->setFixedSize(tab_strip::smallButtonWidth, tab_strip::smallButtonHeight);
    m_close->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, for instance in the page
    // below.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIconSize(QSize(iconSize, iconSize));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    setTab(tab);
    // The header is not in the widget tree yet: `rebuild` creates it without a parent and its item
    // adopts it afterwards. The search for a navigator therefore waits for a later frame.
    meta::afterFrame(this, [this] { popToFirstRoute(this); });
}

void TabHeader::popToFirstRoute(QWidget *context)
{
    // Pops down to a single route; without a navigator around the widget nothing happens.
    Navigator *navigator = Navigator::nearest(context);
    while (navigator && navigator->routeCount() > 1)
        navigator->pop();
}

void TabHeader::setTab(const Tab &tab)
{
    // Only what differs is drawn again: the owner hands every tab over on each change.
    bool changed = false;
    // `m_drawn` is false on the first call, so the parts are set up even when the new text equals
    // the empty initial one.
    if (tab.text != m_text || !m_drawn) {
        m_text = tab.text;
        m_close->setToolTip(tab.text);
        changed = true;
    }
    // The glyph is a pixmap drawn in the theme's primary colour, so the colour is compared too:
    // the same glyph under another theme colour has to be drawn again.
    const QColor closeColor = primaryAt(this);
    if (!m_drawn || tab.closeIcon != m_closeGlyph || closeColor != m_closeColor) {
        m_closeGlyph = tab.closeIcon;
        m_closeColor = closeColor;
        m_close->setIcon(QIcon(glyphPixmap(tab.closeIcon, iconSize, closeColor)));
        changed = true;
    }
    if (tab.icon != m_iconSpec) {
        delete m_icon;
        m_icon = tab.icon ? iconWidget(*tab.icon, this) : nullptr;
        m_iconSpec = tab.icon;
        if (m_icon) {
            // Presses on the icon fall through to the header, which would otherwise miss clicks
            // and drags that start there.
            m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_icon->show();
        }
        changed = true;
    }
    m_drawn = true;
    if (changed) {
        // A new icon can move the start of the text, so the parts are placed again before the
        // repaint.
        layoutParts();
        update();
    }
}

void TabHeader::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QColor TabHeader::fillColor() const
{
    // Selection wins over hover, so the current tab keeps its fill under the mouse.
    if (m_selected)
        return tabWhite;
    return m_hovered ? tab_strip::hoveredTabColor : tab_strip::unselectedTabColor;
}

void TabHeader::layoutParts()
{
    // Icon and text are laid out from the left, the close button from the right, and the text gets
    // what remains. In a header 200 wide with an icon 24 wide and a button 32 wide, the text
    // starts at 8 + 24 + 6 = 38, the button at 164, and the text is 164 - 4 - 38 = 122 wide.
    int left = 8;
    if (m_icon) {
        const QSize size = m_icon->sizeHint().boundedTo(QSize(24, 24));
        m_icon->setGeometry(left, (height() - size.height()) / 2, size.width(), size.height());
        left += size.width() + 6;
    }
    m_close->move(width() - m_close->width() - 4, (height() - m_close->height()) / 2);
    // In a very narrow header the button may sit left of the text's start; the width then stays at
    // 0 instead of turning negative.
    m_textRect = QRect(left, 0, std::max(0, m_close->x() - 4 - left), height());
}

void TabHeader::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

void TabHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = rect();
    // Painted from back to front: the fill, then the overlay and edges or the bottom line, and the
    // text last so that nothing covers it.
    painter.fillRect(area, fillColor());
    if (m_selected) {
        TabPainter(tab_strip::selectedTabOverlay).paint(painter, area);
        // A soft edge on both sides; the bottom stays open towards the page.
        painter.fillRect(QRectF(0, 0, 1, area.height()), tabShadow);
        painter.fillRect(QRectF(area.width() - 1, 0, 1, area.height()), tabShadow);
    } else {
        painter.fillRect(QRectF(0, area.height() - tab_strip::selectedLineHeight, area.width(), tab_strip::selectedLineHeight),
                         primaryAt(this));
    }
    QFont font = this->font();
    font.setPixelSize(textPixelSize);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF000000));
    painter.drawText(m_textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_text, Qt::ElideRight, m_textRect.width()));
}

void TabHeader::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void TabHeader::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void TabHeader::mousePressEvent(QMouseEvent *event)
{
    // The position is kept in global coordinates because the header itself moves during a drag,
    // which would shift positions measured inside it.
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->globalPosition().toPoint();
    // Accepted for the other buttons too, so that the press is not passed on to the widgets behind
    // the header.
    event->accept();
}

void TabHeader::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves without a button as well, so a move counts only after a left
    // press and while that button is still down.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    // Small movements still count as a click. With a start distance of 10, a move of 6 across and
    // 3 down (9) does not start a drag, while 6 and 4 does.
    if (!m_dragging && (at - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        // The drag starts from the press position, not from the current one. The same event then
        // goes on to `dragMove`, so the tab catches up with the distance already covered and stays
        // under the point where it was grabbed.
        if (m_actions.dragStart)
            m_actions.dragStart(m_pressAt->x());
    }
    if (m_dragging && m_actions.dragMove)
        m_actions.dragMove(at.x());
}

void TabHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        if (m_actions.close)
            m_actions.close();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The press state is cleared before a callback runs, because the callback may rebuild the
    // strip or remove this tab.
    const bool dragged = m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    // The release that ends a drag does not select the tab. A plain click selects it only when the
    // button is let go inside the header.
    if (dragged) {
        if (m_actions.dragEnd)
            m_actions.dragEnd();
    } else if (rect().contains(event->position().toPoint()) && m_actions.press) {
        m_actions.press();
    }
}

// ---------------------------------------------------------------------------------------------
// Body

TabBody::TabBody(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("tabBody"));
    setFocusPolicy(Qt::NoFocus);
}

void TabBody::update(int currentIndex, const std::vector<Tab> &tabs, bool tabsChanged)
{
    // Brings the stack in line with the tabs in three steps: add new pages, show the current one,
    // take out those without a tab. The order in the stack need not match the order of the tabs,
    // so pages are looked up by widget and not by tab index.
    std::unordered_set<QWidget *> pages;
    for (const Tab &tab : tabs)
        if (tab.body)
            pages.insert(tab.body);
    std::unordered_set<QWidget *> held;
    for (int i = 0; i < count(); ++i)
        held.insert(widget(i));
    // `insert` reports true only for a page not held yet, so pages already in the stack are left
    // alone and a body shared by two tabs is added once.
    for (const Tab &tab : tabs)
        if (tab.body && held.insert(tab.body).second)
            addWidget(tab.body);
    // The current page is shown before closed pages are let go: taking out the current page
    // would make its neighbour current and show it for nothing.
    showCurrent(currentIndex, tabs, tabsChanged);
    // Runs backwards because taking out a page shifts the indexes after it. `removeWidget` does
    // not delete the page, so its lifetime remains the owner's concern.
    for (int i = count() - 1; i >= 0; --i)
        if (QWidget *page = widget(i); pages.count(page) == 0)
            removeWidget(page);
}

void TabBody::showCurrent(int currentIndex, const std::vector<Tab> &tabs, bool tabsChanged)
{
    m_tabsChanged = tabsChanged;
    // With an index outside the list, or a tab without a body, the page shown before stays
    // current.
    if (currentIndex >= 0 && currentIndex < int(tabs.size()) && tabs[std::size_t(currentIndex)].body) {
        QWidget *page = tabs[std::size_t(currentIndex)].body;
        // Once a tab was moved, a page opened as a new action is built as the action it is.
        if (auto *action = dynamic_cast<NewActionPage *>(page);
            tabsChanged && action && action->isNewAction() &&
            action->newActionObjectType() == miravolt_api::ObjectType_Action)
            action->clearNewAction();
        // A page shown again is not polished again and keeps its layouts: the switch costs
        // Qt's show of every widget of the page that comes and its hide of those of the page
        // that goes, 4 to 5 microseconds a widget each way (about 5 ms for a record page of
        // 1,400 widgets). What it costs is the pages' widget counts.
        setCurrentWidget(page);
    }
}

// ---------------------------------------------------------------------------------------------
// Strip parts

// The box of one tab: its header and, unless beside the current tab or last, a divider.
class TabView::Item final : public QWidget {
public:
    Item(TabHeader *header, QWidget *parent) : QWidget(parent), m_header(header), m_width(new ClockAnimation(this))
    {
        // The item becomes the header's parent, so deleting the item deletes the header along with
        // the width animation.
        setObjectName(QStringLiteral("tabItem"));
        header->setParent(this);
    }

    TabHeader *header() const { return m_header; }
    ClockAnimation *widthAnimation() const { return m_width; }
    // Whether the tab was given a width yet.
    bool placed() const { return m_placed; }

    // The first width is taken at once; later changes animate.
    void setTargetWidth(qreal width)
    {
        if (!m_placed) {
            m_placed = true;
            m_width->jumpTo(width);
            return;
        }
        // Compared with the target and not with the current value: a layout pass in the middle of
        // an animation asks for the same width again and must not restart it.
        if (m_width->target() != width)
            m_width->animateTo(width, tab_strip::fastAnimation, curves::easeInOut());
    }

    void setDivider(bool shown)
    {
        if (shown == m_divider)
            return;
        m_divider = shown;
        // The divider takes its room from the header, so showing or hiding it changes the header's
        // width.
        layoutHeader();
        update();
    }
    bool divider() const { return m_divider; }

protected:
    void resizeEvent(QResizeEvent *) override { layoutHeader(); }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        painter.fillRect(QRectF(width() - tab_strip::dividerWidth, tab_strip::dividerTopMargin, tab_strip::dividerWidth,
                                height() - tab_strip::dividerTopMargin - tab_strip::dividerBottomMargin),
                         MiravoltTheme::tabBarDividerColor());
    }

private:
    void layoutHeader()
    {
        // Rounded up to whole pixels so that the header does not cover part of the divider; a
        // width of 1.5 would reserve 2.
        const int dividerSpace = m_divider ? int(std::ceil(tab_strip::dividerWidth)) : 0;
        m_header->setGeometry(0, 0, std::max(0, width() - dividerSpace), height());
    }

    TabHeader *m_header;
    ClockAnimation *m_width;
    bool m_divider = false;
    bool m_placed = false;
};

// A 32 × 24 chevron button: a tap moves one step, a hold repeats steps until released.
class TabView::ScrollButton final : public QWidget {
public:
    ScrollButton(const QString &glyph, QWidget *parent) : QWidget(parent), m_glyph(materialIcon(glyph))
    {
        // Makes Qt repaint the button when the mouse enters or leaves, which the hover fill in
        // `paintEvent` depends on.
        setAttribute(Qt::WA_Hover);
        setFixedSize(tab_strip::smallButtonWidth, tab_strip::smallButtonHeight);
        setActive(true);
    }

    // One press ends in either `onTap` or `onRelease`: once the hold time has passed `onHold` runs
    // and the release calls `onRelease`, otherwise a release inside the button counts as a tap.
    std::function<void()> onTap;
    std::function<void()> onHold;
    std::function<void()> onRelease;

    bool active() const { return m_active; }
    void setActive(bool active)
    {
        // `m_active` starts as true, so without `m_styled` the constructor's call would return
        // here and leave the cursor and the colour property unset.
        if (active == m_active && m_styled)
            return;
        m_styled = true;
        m_active = active;
        // A press in progress no longer counts as a tap once the button is inactive. `m_held` is
        // left alone, so the end of a hold is still reported.
        if (!active)
            m_pressed = false;
        setCursor(active ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        setProperty("iconColor", iconColor());
        update();
    }
    QColor iconColor() const { return m_active ? tabWhite : MiravoltTheme::disabledForwardBackwardArrowColor(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_active && m_pressed)
            painter.fillRect(rect(), buttonPressed);
        else if (m_active && underMouse())
            painter.fillRect(rect(), buttonHover);
        const QPixmap chevron = glyphPixmap(m_glyph, 12, iconColor());
        // The size in logical pixels, so that the chevron is centred on high-density screens as
        // well, where the pixmap holds more physical pixels.
        const QSizeF size = chevron.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), chevron);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!m_active || event->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        m_held = false;
        m_hold = meta::runAfter(longPressDelay, this, [this] {
            m_held = true;
            if (onHold)
                onHold();
        });
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Ends the wait for a long press; otherwise the hold could begin after the button was let
        // go.
        if (m_hold)
            m_hold->cancel();
        const bool wasPressed = m_pressed;
        m_pressed = false;
        update();
        // Checked before the active state: scrolling during a hold can reach the end of the list
        // and disable the button, and the release must still stop the repeat.
        if (m_held) {
            m_held = false;
            if (onRelease)
                onRelease();
        } else if (wasPressed && m_active && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }

private:
    Glyph m_glyph;
    bool m_active = true;
    bool m_styled = false;
    bool m_pressed = false;
    bool m_held = false;
    meta::Timer m_hold;
};

// The strip's background: the primary colour with a white line along the bottom.
class TabView::Strip final : public QWidget {
public:
    explicit Strip(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tabStrip"));
        setFixedHeight(tab_strip::stripHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), primaryAt(this));
        painter.fillRect(QRectF(0, height() - tab_strip::bottomLineHeight, width(), tab_strip::bottomLineHeight), tabWhite);
    }
};

// ---------------------------------------------------------------------------------------------
// View

TabView::TabView(QWidget *parent)
    : QWidget(parent), m_strip(new Strip(this)), m_tabArea(new QWidget(m_strip)), m_scrollArea(new QScrollArea(m_tabArea)),
      m_list(new QWidget), m_backward(new ScrollButton(QStringLiteral("chevron_left"), m_strip)),
      m_forward(new ScrollButton(QStringLiteral("chevron_right"), m_strip)), m_closeAll(new QToolButton(m_strip)),
      m_body(new TabBody(this)),
      m_scroll(new ItemScrollController(0, tab_strip::scrollAnimation, curves::ease(), this))
{
    setObjectName(QStringLiteral("tabView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_strip);
    // The stretch gives the page the height left over by the strip, whose own height is fixed.
    column->addWidget(m_body, 1);
    m_body->hide();

    m_tabArea->setObjectName(QStringLiteral("tabArea"));
    m_scrollArea->setObjectName(QStringLiteral("tabList"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The scroll bars stay hidden and serve only to move the viewport. The offset belongs to
    // `m_scroll`, which writes it into the horizontal bar.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // `placeItems` sets the size of the content itself, from the sum of the tab widths.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list->setObjectName(QStringLiteral("tabListContent"));
    m_scrollArea->setWidget(m_list);
    // Wheel events are caught on the viewport and on the area around it, so that turning the wheel
    // over the home tab, which lies outside the scrolled list, moves the list too.
    m_scrollArea->viewport()->installEventFilter(this);
    m_tabArea->installEventFilter(this);

    m_backward->setObjectName(QStringLiteral("tabScrollBackward"));
    m_forward->setObjectName(QStringLiteral("tabScrollForward"));
    // In a right-to-left layout the two buttons swap their steps. A repeat still running from a
    // hold is stopped first, so that it does not add steps to the tap.
    m_backward->onTap = [this] {
        endScrollingTimer();
        layoutDirection() == Qt::RightToLeft ? m_scroll->forward(true) : m_scroll->backward(true);
    };
    m_backward->onHold = [this] { startScrollingTimer(false); };
    m_backward->onRelease = [this] { endScrollingTimer(); };
    m_forward->onTap = [this] {
        endScrollingTimer();
        layoutDirection() == Qt::RightToLeft ? m_scroll->backward(true) : m_scroll->forward(true);
    };
    m_forward->onHold = [this] { startScrollingTimer(true); };
    m_forward->onRelease = [this] { endScrollingTimer(); };

    m_closeAll->setObjectName(QStringLiteral("closeAllTabs"));
    m_closeAll->setToolTip(QStringLiteral("Close All Tabs"));
    m_closeAll->setAutoRaise(true);
    m_closeAll->setFocusPolicy(Qt::NoFocus);
    m_closeAll->setPopupMode(QToolButton::InstantPopup);
    m_closeAll->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"
                                             "QToolButton:hover { background: rgba(255, 255, 255, 26); }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_closeAll->setIcon(QIcon(glyphPixmap(materialIcon(QStringLiteral("more_vert")), 20, tabWhite)));
    m_closeAll->setFixedSize(tab_strip::menuButtonWidth, tab_strip::stripHeight);
    auto *menu = new QMenu(m_closeAll);
    menu->setObjectName(QStringLiteral("closeAllTabsMenu"));
    // Items 48 pixels high.
    menu->setStyleSheet(QStringLiteral("QMenu::item { padding: 14px 16px; }"));
    QAction *closeAll = menu->addAction(QStringLiteral("Close All Tabs"));
    closeAll->setObjectName(QStringLiteral("closeAllTabsAction"));
    connect(closeAll, &QAction::triggered, this, [this] { closeAllTabs(); });
    m_closeAll->setMenu(menu);

    // Carries each new offset, animated or not, over to the visible list, and greys out the button
    // that has nothing left to scroll.
    connect(m_scroll, &ItemScrollController::changed, this, [this] {
        m_scrollArea->horizontalScrollBar()->setValue(int(std::lround(m_scroll->offset())));
        updateButtons();
    });

    auto shortcut = [this](QKeySequence keys, std::function<void()> effect) {
        auto *s = new QShortcut(keys, this);
        // The keys work while the focus is in this view or one of its children, so other parts of
        // the window keep their own use of them.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(effect));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { closeCurrent(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { closeCurrent(); });
    // Taken, so that nothing else answers it inside the tab view.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [] {});
    for (int digit = 1; digit <= 9; ++digit)
        shortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)), [this, digit] { selectDigit(digit); });

    // Run once with no tabs, so that the body, the buttons and the strip have a defined state
    // before the owner's first `setTabs`.
    rebuild();
}

TabView::~TabView()
{
    // Both timers call back into this view, so they are cancelled before its members go.
    if (m_closeTimer)
        m_closeTimer->cancel();
    endScrollingTimer();
}

namespace {

// Whether the headers drawn for `shown` also stand for `tabs`: the same tabs in the same order,
// with the same titles, icons and close glyphs.
bool sameHeaders(const std::vector<Tab> &shown, const std::vector<Tab> &tabs)
{
    // The form with both end iterators also compares the lengths, so an added or removed tab makes
    // the lists differ without reading past the shorter one.
    return std::equal(shown.begin(), shown.end(), tabs.begin(), tabs.end(), [](const Tab &a, const Tab &b) {
        return a.key == b.key && a.text == b.text && a.icon == b.icon && a.closeIcon == b.closeIcon;
    });
}

bool samePages(const std::vector<Tab> &shown, const std::vector<Tab> &tabs)
{
    return std::equal(shown.begin(), shown.end(), tabs.begin(), tabs.end(),
                      [](const Tab &a, const Tab &b) { return a.body == b.body; });
}

} // namespace

void TabView::setTabs(std::vector<Tab> tabs, int currentIndex)
{
    // There are three paths. With equal headers and pages only the selection moves; with equal
    // headers but other bodies the stack is updated as well; any other difference rebuilds the
    // strip. The count and index are saved first because the members are overwritten below.
    const int before = int(m_tabs.size());
    const int previousIndex = m_currentIndex;
    // Moving the current tab alone restyles the two headers concerned and switches the page.
    const bool headersKept = sameHeaders(m_tabs, tabs) && m_items.size() == tabs.size();
    const bool pagesKept = headersKept && samePages(m_tabs, tabs);
    // The comparisons above need the old list, so it is replaced only after them.
    m_tabs = std::move(tabs);
    m_currentIndex = currentIndex;
    if (headersKept) {
        // `m_currentIndex` already holds the new index, so the first call deselects the old header
        // and the second selects the new one.
        if (currentIndex != previousIndex) {
            restyleAround(previousIndex);
            restyleAround(currentIndex);
        }
        if (pagesKept)
            m_body->showCurrent(m_currentIndex, m_tabs, m_tabsChanged);
        else
            m_body->update(m_currentIndex, m_tabs, m_tabsChanged);
    } else {
        const int after = int(m_tabs.size());
        if (after != before) {
            // Both the flag and the item count are updated before the rebuild, which hands the
            // flag to the body and places the items.
            m_tabsChanged = tab_strip::tabsChangedAfterCount(m_tabsChanged, before, after);
            m_scroll->setItemCount(after);
        }
        rebuild();
    }
    if (currentIndex != previousIndex) {
        // Scrolling waits until the new layout is in place. The index is read when the callback
        // runs, so several changes within one frame end at the latest tab.
        meta::afterFrame(this, [this] {
            if (m_scroll->laidOut())
                m_scroll->makeItemVisible(m_currentIndex);
        });
    }
}

void TabView::restyleAround(int index)
{
    const int count = int(m_tabs.size());
    // The divider between two tabs belongs to the left one, so the item before `index` is restyled
    // too. A move from tab 2 to tab 5 touches items 1, 2, 4 and 5; for index 0 the lookup of -1
    // gives null and is skipped.
    for (int i : {index - 1, index}) {
        if (auto *box = static_cast<Item *>(item(i))) {
            box->header()->setSelected(i == m_currentIndex);
            box->setDivider(tab_strip::dividerShown(i, m_currentIndex, count));
        }
    }
}

TabHeader *TabView::header(int index) const
{
    auto *box = static_cast<Item *>(item(index));
    return box ? box->header() : nullptr;
}

bool TabView::hasDivider(int index) const
{
    auto *box = static_cast<Item *>(item(index));
    return box && box->divider();
}

QWidget *TabView::item(int index) const
{
    if (index < 0 || index >= int(m_tabs.size()))
        return nullptr;
    // Found through the tab's key, so the result follows the tab when the order changes. Null when
    // the index is out of range or no item has been built for the tab.
    const auto found = m_items.find(m_tabs[std::size_t(index)].key);
    return found == m_items.end() ? nullptr : found->second;
}

QWidget *TabView::strip() const
{
    return m_strip;
}

QWidget *TabView::backwardButton() const
{
    return m_backward;
}

QWidget *TabView::forwardButton() const
{
    return m_forward;
}

int TabView::indexOfKey(quint64 key) const
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].key == key)
            return int(i);
    // A callback may arrive for a tab that is gone; `select`, `close` and `dragStart` ignore the
    // -1.
    return -1;
}

void TabView::rebuild()
{
    // Items of tabs that are gone go later: the press that closed a tab may still be running
    // in its header.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (indexOfKey(it->first) >= 0) {
            ++it;
            continue;
        }
        // The item is hidden and dropped from the map at once, so no later layout finds it, while
        // the object itself lives until control returns to the event loop.
        it->second->hide();
        it->second->deleteLater();
        it = m_items.erase(it);
    }
    const int count = int(m_tabs.size());
    for (int index = 0; index < count; ++index) {
        const Tab &tab = m_tabs[std::size_t(index)];
        // The home tab sits beside the scrolled list and so stays in view; the others move with
        // the list. A tab that becomes first, or stops being first, changes its parent.
        QWidget *parent = index == 0 ? m_tabArea : m_list;
        Item *box = nullptr;
        if (auto found = m_items.find(tab.key); found != m_items.end()) {
            box = found->second;
            if (box->parentWidget() != parent)
                box->setParent(parent);
            box->header()->setTab(tab);
        } else {
            // The callbacks keep the key and not the index, since tabs may be moved or closed
            // between the creation of a header and a click on it.
            const quint64 key = tab.key;
            TabHeader::Actions actions;
            actions.press = [this, key] { select(indexOfKey(key)); };
            actions.close = [this, key] { close(indexOfKey(key)); };
            actions.dragStart = [this, key](int x) { dragStart(indexOfKey(key), x); };
            actions.dragMove = [this](int x) { dragMove(x); };
            actions.dragEnd = [this] { dragEnd(); };
            box = new Item(new TabHeader(tab, std::move(actions)), parent);
            // A width change in one tab shifts those after it, so each animation step places the
            // whole row.
            connect(box->widthAnimation(), &ClockAnimation::valueChanged, this, [this] { placeItems(); });
            m_items.emplace(tab.key, box);
        }
        box->header()->setSelected(index == m_currentIndex);
        box->setDivider(tab_strip::dividerShown(index, m_currentIndex, count));
        const Qt::CursorShape cursor = m_dragging ? Qt::OpenHandCursor : Qt::PointingHandCursor;
        // A header without a cursor of its own reports its parent's, so the attribute is checked
        // as well as the shape.
        if (!box->header()->testAttribute(Qt::WA_SetCursor) || box->header()->cursor().shape() != cursor)
            box->header()->setCursor(cursor);
        // Qt hides a widget that gets another parent, and a new child of a visible parent does not
        // appear by itself.
        box->show();
    }
    m_body->setVisible(count > 0);
    m_body->update(m_currentIndex, m_tabs, m_tabsChanged);
    relayout();
}

void TabView::relayout()
{
    // Sets the width each tab should reach; `placeItems` then works with the width it has at the
    // moment. While a closing width is held it applies to all tabs, the home tab included.
    const tab_strip::StripLayout layout = tab_strip::stripLayout(m_strip->width(), int(m_tabs.size()));
    m_preferredWidth = layout.preferredWidth;
    for (std::size_t index = 0; index < m_tabs.size(); ++index)
        if (auto *box = static_cast<Item *>(item(int(index))))
            box->setTargetWidth(m_closingWidth.value_or(index == 0 ? layout.homeWidth : layout.preferredWidth));
    // Called directly as well, because without a width change no animation step would place the
    // items after a resize or a new order.
    placeItems();
}

void TabView::placeItems()
{
    // Lays out the strip from the current animated widths: the home tab, the list with its drag
    // gap, the scroll extents, and last the buttons at the right edge. It may run many times
    // during one animation, so it starts no animation and changes no target width.
    const int stripWidth = m_strip->width();
    const int height = tab_strip::stripHeight;
    const tab_strip::StripLayout layout = tab_strip::stripLayout(stripWidth, int(m_tabs.size()));
    const bool scrollButtons = layout.overflow && m_scroll->laidOut();
    const int buttonsWidth =
        (scrollButtons ? 2 * tab_strip::smallButtonWidth : 0) + (layout.closeAllMenu ? tab_strip::menuButtonWidth : 0);
    auto widthOf = [](Item *box) { return int(std::lround(box->widthAnimation()->value())); };

    auto *home = static_cast<Item *>(item(0));
    const int homeWidth = home ? widthOf(home) : 0;
    if (home) {
        home->setGeometry(0, 0, homeWidth, height);
    }

    // The list of tabs 1 to n-1, with a gap where a dragged tab would land.
    std::vector<Item *> list;
    std::vector<int> widths;
    int contentWidth = 0;
    // Positions in the list are one less than tab indexes: entry 0 is tab 1. Each tab needs its
    // item here, which `rebuild` creates before it asks for a layout.
    for (int index = 1; index < int(m_tabs.size()); ++index) {
        list.push_back(static_cast<Item *>(item(index)));
        widths.push_back(widthOf(list.back()));
        contentWidth += widths.back();
    }
    // `m_dragFrom` is checked as well as the flag, since the tabs may change during a drag and
    // `dragEnd` clears the position before the flag.
    const bool dragging = m_dragging && m_dragFrom >= 0 && m_dragFrom < int(list.size());
    int gapAt = -1;
    int draggedWidth = 0;
    if (dragging) {
        std::vector<qreal> centres;
        int x = 0;
        for (int w : widths) {
            // Widths of 100 and 80 give centres at 50 and 140. They come from the row without a
            // gap, so the gap's own position does not influence the next choice of slot.
            centres.push_back(x + w / 2.0);
            x += w;
        }
        draggedWidth = widths[std::size_t(m_dragFrom)];
        // Keeps the dragged tab inside the list: with a content width of 500 and a tab 120 wide,
        // its left edge stays between 0 and 380.
        m_dragLeft = std::clamp<qreal>(m_dragLeft, 0, std::max(0, contentWidth - draggedWidth));
        m_dragSlot = tab_strip::dropSlot(m_dragFrom, centres, m_dragLeft + draggedWidth / 2.0);
        // Slots count the dragged tab, positions in the loop below do not, so slots after it move
        // down by one. With tab 1 of 0 to 3 dragged to slot 3, the gap opens at position 2, just
        // before tab 3.
        gapAt = m_dragSlot > m_dragFrom ? m_dragSlot - 1 : m_dragSlot;
    }
    int left = 0;
    int position = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (dragging && int(i) == m_dragFrom)
            continue;
        if (position == gapAt)
            left += draggedWidth;
        list[i]->setGeometry(left, 0, widths[i], height);
        left += widths[i];
        ++position;
    }
    if (dragging) {
        Item *dragged = list[std::size_t(m_dragFrom)];
        // The dragged tab follows the mouse and not the row, and is raised so that its neighbours
        // do not cover it.
        dragged->setGeometry(int(std::lround(m_dragLeft)), 0, draggedWidth, height);
        dragged->raise();
    }

    const int free = std::max(0, stripWidth - buttonsWidth);
    // Without overflow the area ends at the last tab; with overflow it takes all the room the
    // buttons leave.
    const int areaWidth = layout.overflow ? free : std::min(free, homeWidth + contentWidth);
    m_tabArea->setGeometry(0, 0, areaWidth, height);
    m_scrollArea->setGeometry(homeWidth, 0, std::max(0, areaWidth - homeWidth), height);
    m_list->resize(contentWidth, height);

    // Read before `setExtents`, which can turn it true. On that first layout the scroll buttons
    // become due and a second pass makes room for them; that pass finds the list already laid out
    // and does not repeat itself.
    const bool wasLaidOut = m_scroll->laidOut();
    const int visible = m_scrollArea->width();
    // The largest offset is what does not fit: content of 900 in a view of 600 can scroll by 300.
    m_scroll->setExtents(visible, std::max(0, contentWidth - visible));
    // The range comes before the value, because a scroll bar limits its value to the range it has
    // at that moment.
    m_scrollArea->horizontalScrollBar()->setRange(0, std::max(0, contentWidth - visible));
    m_scrollArea->horizontalScrollBar()->setValue(int(std::lround(m_scroll->offset())));

    m_backward->setVisible(scrollButtons);
    m_forward->setVisible(scrollButtons);
    m_closeAll->setVisible(layout.closeAllMenu);
    // The buttons are placed from the right edge inwards: the menu, then forward, then backward.
    int right = stripWidth;
    if (layout.closeAllMenu) {
        right -= tab_strip::menuButtonWidth;
        m_closeAll->move(right, 0);
    }
    if (scrollButtons) {
        right -= tab_strip::smallButtonWidth;
        m_forward->move(right, (height - tab_strip::smallButtonHeight) / 2);
        right -= tab_strip::smallButtonWidth;
        m_backward->move(right, (height - tab_strip::smallButtonHeight) / 2);
    }
    updateButtons();
    // The scroll buttons come once the list was laid out, and take their room from it.
    if (!wasLaidOut && scrollButtons != (layout.overflow && m_scroll->laidOut()))
        placeItems();
}

void TabView::updateButtons()
{
    m_backward->setActive(!m_scroll->atStart());
    m_forward->setActive(!m_scroll->atEnd());
}

void TabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new strip width can change the target widths, so a resize goes through `relayout` and not
    // just `placeItems`.
    relayout();
}

bool TabView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && (watched == m_scrollArea->viewport() || watched == m_tabArea)) {
        if (m_scroll->laidOut()) {
            endScrollingTimer();
            // A wheel turned towards the user (a negative angle) moves the list on.
            const auto *wheel = static_cast<QWheelEvent *>(event);
            if (wheel->angleDelta().y() < 0)
                m_scroll->forward(false);
            else
                m_scroll->backward(false);
        }
        // The event is consumed even before the first layout. Otherwise the scroll area would move
        // its own bar, and the view would no longer match the offset in `m_scroll`.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabView::select(int index)
{
    // Only reports the wish; the selection changes when the owner answers with `setTabs`.
    if (index >= 0 && m_onChanged)
        m_onChanged(index);
}

void TabView::close(int index)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    auto *box = static_cast<Item *>(item(index));
    // Measured before `onClosed`, because the owner may remove the tab inside that call and the
    // item is then gone from the map.
    const std::optional<qreal> rendered =
        box && box->placed() && box->width() > 0 ? std::optional<qreal>(box->width()) : std::nullopt;
    // A copy, since the owner may replace the tab list during the call and destroy the stored
    // function while it runs.
    const std::function<void()> onClosed = m_tabs[std::size_t(index)].onClosed;
    if (onClosed)
        onClosed();
    // Another close while the width is held starts the hold anew instead of letting the earlier
    // timer end it early.
    if (m_closeTimer)
        m_closeTimer->cancel();
    // The owner has updated the tabs by now when it removed the tab at once.
    m_closingWidth =
        tab_strip::closingWidth(rendered, int(m_tabs.size()), tab_strip::desktopDividerThickness, m_preferredWidth);
    relayout();
    // After the hold the tabs animate to the widths the strip layout gives them.
    m_closeTimer = meta::runAfter(tab_strip::closeWidthHold, this, [this] {
        m_closeTimer.reset();
        m_closingWidth.reset();
        relayout();
    });
}

void TabView::closeCurrent()
{
    close(m_currentIndex);
}

void TabView::closeAllTabs()
{
    // Goes through the page navigation found from this widget; without one the command has no
    // effect.
    if (PageNavigation *navigation = meta::find<PageNavigation>(this))
        navigation->clearAllTabs();
}

void TabView::selectDigit(int digit)
{
    // A digit without a target tab gives no index and is ignored.
    if (const std::optional<int> index = tab_strip::digitShortcutTarget(digit, int(m_tabs.size())))
        select(*index);
}

void TabView::scrollTick(bool forward)
{
    // Compares target offsets, because the visible offset is still animating and may lag behind.
    // With a maximum of 300, a step from 200 to 300 is carried out and ends the repeat.
    const qreal before = m_scroll->targetOffset();
    forward ? m_scroll->forward(true) : m_scroll->backward(true);
    const qreal after = m_scroll->targetOffset();
    // Once the list cannot move further the repeat ends by itself.
    if (after == before || after <= 0 || after >= m_scroll->maxExtent()) {
        m_scrollingTimer.reset();
        return;
    }
    m_scrollingTimer = meta::runAfter(tab_strip::scrollRepeat, this, [this, forward] { scrollTick(forward); });
}

void TabView::startScrollingTimer(bool forward)
{
    // Stops a running repeat first, so that one timer chain is active at a time. The first step
    // comes after one repeat interval, not at once.
    endScrollingTimer();
    m_scrollingTimer = meta::runAfter(tab_strip::scrollRepeat, this, [this, forward] { scrollTick(forward); });
}

void TabView::endScrollingTimer()
{
    if (m_scrollingTimer)
        m_scrollingTimer->cancel();
    m_scrollingTimer.reset();
}

void TabView::dragStart(int index, int globalX)
{
    // The home tab stays where it is.
    if (index < 1)
        return;
    // Drag positions leave out the home tab, so tab 3 is position 2. The left edge is taken from
    // the item and thus counts within the scrolled list, while the mouse is tracked in global
    // coordinates; only its differences are used.
    m_dragFrom = index - 1;
    m_dragGrabX = globalX;
    m_dragStartLeft = item(index)->x();
    m_dragLeft = m_dragStartLeft;
    m_dragSlot = m_dragFrom;
    changeDraggingState(true);
}

void TabView::dragMove(int globalX)
{
    if (!m_dragging)
        return;
    // Calculated from the start of the drag each time, so the limit applied in `placeItems` does
    // not add up. A tab that started at 120 and was grabbed at 500 is at 160 when the mouse is at
    // 540.
    m_dragLeft = m_dragStartLeft + (globalX - m_dragGrabX);
    placeItems();
}

void TabView::dragEnd()
{
    if (!m_dragging)
        return;
    // Saved and cleared before the owner is told: `onReorder` may lead straight back into
    // `placeItems`, which then lays out a plain row although `m_dragging` is still set.
    const int from = m_dragFrom;
    const int slot = m_dragSlot;
    m_dragFrom = -1;
    m_dragSlot = -1;
    // Set before `onReorder`, so that a `setTabs` from inside that call already passes it on to
    // the body.
    m_tabsChanged = true;
    // The slots just before and just after the dragged tab both mean its old place. From position
    // 2, slots 2 and 3 change nothing, while slot 4 moves it past its right neighbour.
    if (slot != from && slot != from + 1 && m_onReorder) {
        const auto [a, b] = tab_strip::reorderIndexes(from, slot);
        m_onReorder(a, b);
    }
    // Runs without a reorder too, to bring the tab back to its place in the row.
    changeDraggingState(false);
}

void TabView::changeDraggingState(bool dragging)
{
    // The rebuild reads this flag to choose the header cursors, so it is set first.
    m_dragging = dragging;
    rebuild();
}

} // namespace widgets

#include "moc_tab_view.cpp"
