/*
 * Draws tab bars in two looks, icons alone or icons with titles, can turn a bar by a quarter, and
 * pairs a bar with a stack of pages. A click runs from the tab to TabBarBase::tap(), which may
 * wait for an asynchronous check, then to TabBar2::goToPage(), which moves the TabController. The
 * controller's changed signal leads back to goToPage(), where the bar reads the new index, and it
 * also switches the page stack. Title tabs share one state outside the bars, holding the hovered
 * index and the row height, so a change made by one bar reaches the others.
 */
#include "widgets/tabs/tab_bar.h"

#include "widgets/tabs/tab_controller.h"
#include "widgets/theme/miravolt_theme.h"

#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace widgets {

namespace {

constexpr int iconTabHeight = 40;
constexpr int tabPadding = 10;

QColor secondaryFill(const QWidget *widget)
{
    return MiravoltTheme::of(widget).secondaryTabFillColor();
}

// A tab box: its fill with two rounded corners (at the top, or at the bottom when
// `roundBottom`) and its border lines.
void paintTabBox(QPainter &painter, const QRectF &r, const QColor &fill, const tab_bar::Borders &borders,
                 bool roundBottom)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r, tab_bar::cornerRadius, tab_bar::cornerRadius);
    // Square off the two corners that are not rounded.
    const qreal half = r.height() / 2;
    path.addRect(roundBottom ? QRectF(r.left(), r.top(), r.width(), half) : QRectF(r.left(), r.top() + half, r.width(), half));
    // The square half overlaps the rounded box. Under the default odd-even rule the overlap would
    // be left out as a hole; the winding rule fills it, and simplified() merges both into one
    // outline.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path.simplified(), fill);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor line = tab_bar::borderColor;
    painter.fillRect(QRectF(r.left(), r.top(), borders.left, r.height()), line);
    painter.fillRect(QRectF(r.right() + 1 - borders.right, r.top(), borders.right, r.height()), line);
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), borders.top), line);
    painter.fillRect(QRectF(r.left(), r.bottom() + 1 - borders.bottom, r.width(), borders.bottom), line);
}

// The page's icon, made from its factory and let through to its tab for the mouse.
QWidget *pageIcon(const TabPage &page, QWidget *parent)
{
    // Null when the page has no factory, so the tabs test m_icon before each use.
    QWidget *icon = page.icon ? page.icon(parent) : nullptr;
    if (icon) {
        // Hover, press and tooltip events then belong to the tab beneath, and QWidget::childAt(),
        // which the turned bar uses to find its target, passes over the icon as well.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->adjustSize();
    }
    return icon;
}

// A tab of either look: its page's icon, and a tap that goes to the bar.
class BarTab : public QWidget {
public:
    // The bar's pages must be in place before its tabs are made, and the index must be valid, as
    // it is used here unchecked. Both bars meet this by building tabs from their constructor
    // bodies, after the base has taken the pages.
    BarTab(TabBarBase *bar, int index, QWidget *parent)
        : QWidget(parent), m_bar(bar), m_index(index), m_icon(pageIcon(bar->pages()[std::size_t(index)], this))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to fall inside the tab, so a press can be called off by dragging away.
        // The returned task may be dropped, since a QCoro task starts at once and runs on without
        // its handle.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_bar->tap(m_index);
    }

    TabBarBase *m_bar;
    int m_index;
    QWidget *m_icon;
};

// One tab of the icon look.
class IconTab final : public BarTab {
public:
    IconTab(TabBarBase *bar, int index, QWidget *parent) : BarTab(bar, index, parent)
    {
        setObjectName(QStringLiteral("iconTab"));
        setAttribute(Qt::WA_Hover);
        // The icon lets the mouse through and would not show its own tooltip, so the tab takes it
        // over.
        setToolTip(m_icon ? m_icon->toolTip() : QString());
        if (m_icon && bar->vertical())
            m_icon->hide(); // painted turned back upright
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const QSize icon = m_icon ? m_icon->sizeHint() : QSize(24, 24);
        // An icon 24 wide makes a tab 44 wide, and a page without an icon gets the room of a 24 by
        // 24 one.
        return {icon.width() + 2 * tabPadding, iconTabHeight};
    }

    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool selected() const { return m_selected; }
    QColor fill() const { return tab_bar::iconTabFill(m_selected, m_hovered, secondaryFill(this)); }
    tab_bar::Borders borders() const { return tab_bar::iconTabBorders(m_bar->vertical(), m_selected); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_icon)
            m_icon->move((width() - m_icon->width()) / 2, (height() - m_icon->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // In a vertical bar the bottom corners are rounded, because the clockwise quarter turn
        // brings the bottom edge to the left.
        paintTabBox(painter, rect(), fill(), borders(), m_bar->vertical());
        if (m_icon && m_bar->vertical()) {
            // Three quarter turns undo the bar's quarter turn.
            const QPixmap icon = m_icon->grab();
            // The origin moves to the centre first, so the icon turns on the spot; it is then
            // drawn from minus half its size.
            painter.translate(width() / 2.0, height() / 2.0);
            painter.rotate(270);
            // The device-independent size keeps the icon centred on dense screens: at a ratio of
            // 2, an icon 24 wide is grabbed as 48 pixels but still counts as 24 here.
            painter.drawPixmap(QPointF(-icon.deviceIndependentSize().width() / 2, -icon.deviceIndependentSize().height() / 2),
                               icon);
        }
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }

private:
    bool m_selected = false;
    bool m_hovered = false;
};

// One tab of the icon-and-title look: icon, 8 pixels, the title on one line.
class TitleTab final : public BarTab {
public:
    TitleTab(TabBarBase *bar, int index, QWidget *parent)
        : BarTab(bar, index, parent), m_title(bar->pages()[std::size_t(index)].title)
    {
        setObjectName(QStringLiteral("titleTab"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
        // The hovered index lives in the shared state, so the tab that loses the highlight has to
        // repaint as well as the one that gains it.
        connect(&tab_bar::titleTabState(), &tab_bar::TitleTabState::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        const int icon = m_icon ? m_icon->sizeHint().width() + 8 : 0;
        // The row places its tabs by their hints for every width a layout asks it about: the
        // title's advance is measured once for each font.
        if (m_titleAdvance < 0 || m_measuredWith != font()) {
            m_measuredWith = font();
            m_titleAdvance = QFontMetrics(m_measuredWith).horizontalAdvance(m_title);
        }
        // An icon 24 wide and a title of 60 give 20 + 32 + 60 + 1 = 113. Painting takes off 42 on
        // the left and 10 on the right, which leaves 61, one pixel more than the title needs, so
        // it is not elided at its hinted size.
        return {2 * tabPadding + icon + m_titleAdvance + 1, tab_bar::titleTabHeight};
    }

    void setSelected(bool selected)
    {
        m_selected = selected;
        // The row paints the shadow of the selected tab, so it has to be repainted together with
        // the tab.
        update();
        if (parentWidget())
            parentWidget()->update();
    }
    bool selected() const { return m_selected; }
    QColor fill() const
    {
        return tab_bar::titleTabFill(m_selected, m_index, tab_bar::titleTabState().hoveredIndex(), secondaryFill(this));
    }
    tab_bar::Borders borders() const { return tab_bar::titleTabBorders(m_bar->vertical(), m_selected); }
    QString title() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_icon)
            m_icon->move(tabPadding, (height() - m_icon->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintTabBox(painter, rect(), fill(), borders(), m_bar->vertical());
        const int left = tabPadding + (m_icon ? m_icon->width() + 8 : 0);
        // A tab narrower than its icon and padding gets a text width of 0 instead of a negative
        // one.
        const QRect text(left, 0, std::max(0, width() - left - tabPadding), height());
        painter.setPen(QColor::fromRgba(0xFF000000));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_title, Qt::ElideRight, text.width()));
    }
    void enterEvent(QEnterEvent *) override { tab_bar::titleTabState().setHoveredIndex(m_index); }
    // Clears the index whichever tab set it, so a leave must come before the enter of the next
    // tab; the other way round it would wipe out the new index.
    void leaveEvent(QEvent *) override { tab_bar::titleTabState().setHoveredIndex(-1); }

private:
    QString m_title;
    bool m_selected = false;
    mutable QFont m_measuredWith;
    mutable int m_titleAdvance = -1;
};

// Children from left to right, a new row when the width runs out.
class WrapRow final : public QWidget {
public:
    explicit WrapRow(QWidget *parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("titleTabRow")); }

    // The tabs in page order, which is also the order they are placed in. They are children of the
    // row, which owns them; this list just points at them.
    std::vector<QWidget *> items;
    // The selected tab, whose shadow the row paints behind it.
    QWidget *selected = nullptr;

    // Walks the tabs once and returns the height they take at the given width. With `apply` false
    // it moves nothing, so size hints can ask about widths the row does not have; with `apply`
    // true it sets the geometry by the same steps, and the answer and the layout agree.
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget *item : items) {
            const QSize size = item->sizeHint();
            // At a width of 200, tabs of 90, 80 and 60 break before the third, as 170 + 60 exceeds
            // 200. A tab wider than the row stays where it is when x is 0, since a break there
            // would gain it nothing.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(x, y, size.width(), size.height());
            x += size.width();
            // The tallest tab sets the height of its row, so the next row starts clear of it.
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QSize sizeHint() const override
    {
        int width = 0;
        for (QWidget *item : items)
            width += item->sizeHint().width();
        // The preferred width holds the tabs in a single row; wrapping starts when the layout
        // grants less.
        return {width, place(width, false)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    void paintEvent(QPaintEvent *) override
    {
        if (!selected)
            return;
        // Offset (2, −6), spread 1, blurred over 5 pixels by rings of falling alpha.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A parent paints before its children, so the shadow ends up behind the tabs without
        // further ordering.
        const QRectF base = QRectF(selected->geometry()).translated(2, -6).adjusted(-1, -1, 1, 1);
        constexpr int blur = 5;
        for (int ring = blur; ring >= 0; --ring) {
            QColor colour = tab_bar::selectedShadow;
            // Six rings, from 5 down to 0, share the alpha equally. The widest reaches 2.5 pixels
            // out and lies alone at the rim, while the middle is covered by all six, so the shadow
            // fades outwards.
            colour.setAlphaF(colour.alphaF() / (blur + 1));
            painter.setBrush(colour);
            const qreal grow = ring / 2.0;
            painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), tab_bar::cornerRadius + grow,
                                    tab_bar::cornerRadius + grow);
        }
    }
};

// The title bar and the line under the title tabs: white or clear, with some border lines.
class BorderBox final : public QWidget {
public:
    BorderBox(QColor fill, tab_bar::Borders borders, QWidget *parent)
        : QWidget(parent), m_fill(std::move(fill)), m_borders(borders)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // An invalid colour means no fill, as for the line under the title tabs, which then draws
        // just its border.
        if (m_fill.isValid())
            painter.fillRect(rect(), m_fill);
        const QColor line = tab_bar::borderColor;
        painter.fillRect(QRect(0, 0, m_borders.left, height()), line);
        painter.fillRect(QRect(0, 0, width(), m_borders.top), line);
        painter.fillRect(QRect(width() - m_borders.right, 0, m_borders.right, height()), line);
        painter.fillRect(QRect(0, height() - m_borders.bottom, width(), m_borders.bottom), line);
    }

private:
    QColor m_fill;
    tab_bar::Borders m_borders;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TabBarBase::TabBarBase(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange,
                       TabSelected onTabSelected, bool vertical, QWidget *parent)
    : QWidget(parent), m_pages(std::move(pages)), m_controller(controller),
      m_onBeforeTabChange(std::move(onBeforeTabChange)), m_onTabSelected(std::move(onTabSelected)), m_vertical(vertical)
{
}

int TabBarBase::currentIndex() const
{
    // Without a controller the first tab counts as current.
    return m_controller ? m_controller->index() : 0;
}

// Handles a click on a tab. The selection callback runs at once when no check is set, otherwise
// after the check has answered true. An index outside the pages is ignored.
QCoro::Task<void> TabBarBase::tap(int index)
{
    if (index < 0 || index >= int(m_pages.size()))
        co_return;
    // The bar can be deleted while the check is pending, for instance when TabBar2 rebuilds after
    // a settings change, so members may be touched after the wait just when this pointer still
    // holds.
    QPointer<TabBarBase> self(this);
    // A copy in the coroutine's own frame, which stays valid across the wait even if the bar and
    // its pages go.
    const TabPage page = m_pages[std::size_t(index)];
    if (m_onBeforeTabChange) {
        // The callable is copied too: if it is a coroutine lambda, its captures live in the
        // function object, which must outlast the suspended call.
        const BeforeTabChange check = m_onBeforeTabChange;
        QCoro::Task<bool> asked = check(page.id);
        const bool proceed = co_await std::move(asked);
        if (!proceed || !self)
            co_return;
    }
    // A disabled page still goes through the check above but is never selected.
    if (!page.disabled && m_onTabSelected)
        m_onTabSelected(page);
}

// ---------------------------------------------------------------------------------------------

TabBarWithIcon::TabBarWithIcon(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange,
                               TabSelected onTabSelected, bool vertical, QWidget *parent)
    : TabBarBase(std::move(pages), controller, std::move(onBeforeTabChange), std::move(onTabSelected), vertical, parent),
      m_row(new QWidget),
      m_titleBar(new BorderBox(QColor::fromRgba(0xFFFFFFFF), vertical ? tab_bar::Borders{1, 1, 0, 1} : tab_bar::Borders{0, 0, 0, 1},
                               this))
{
    setObjectName(vertical ? QStringLiteral("verticalTabBarWithIcon") : QStringLiteral("horizontalTabBarWithIcon"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(iconTabHeight);
    // Lets the row grow to the full width of the scroll area, where the stretch after the tabs
    // keeps them to the left. When the tabs need more room than that, the row keeps its minimum
    // width and scrolls.
    scroll->setWidgetResizable(true);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < int(m_pages.size()); ++i) {
        auto *tab = new IconTab(this, i, m_row);
        row->addWidget(tab);
        // Position in this list equals the page index, which tab() and rebuild() depend on.
        m_tabs.push_back(tab);
    }
    row->addStretch();
    // The scroll area takes ownership of the row, which was made without a parent.
    scroll->setWidget(m_row);
    column->addWidget(scroll);

    m_titleBar->setObjectName(QStringLiteral("tabTitleBar"));
    auto *title = new QHBoxLayout(m_titleBar);
    title->setContentsMargins(tabPadding, 5, tabPadding, 5);
    column->addWidget(m_titleBar);
    // Comes last, as it needs the tabs and the layout of the title bar.
    rebuild();
}

QSize TabBarWithIcon::sizeHint() const
{
    return {m_row->sizeHint().width(), iconTabHeight + m_titleBar->sizeHint().height()};
}

QWidget *TabBarWithIcon::tab(int index) const
{
    return index >= 0 && index < int(m_tabs.size()) ? m_tabs[std::size_t(index)] : nullptr;
}

void TabBarWithIcon::rebuild()
{
    const int current = currentIndex();
    // The cast holds because the constructor puts nothing but IconTab objects into the list.
    for (int i = 0; i < int(m_tabs.size()); ++i)
        static_cast<IconTab *>(m_tabs[std::size_t(i)])->setSelected(i == current);
    // Deleting the widget also takes it out of the title bar's layout, so the count tested below
    // no longer includes the old title.
    delete m_title;
    m_title = nullptr;
    if (current >= 0 && current < int(m_pages.size()) && m_pages[std::size_t(current)].titleWidget) {
        m_title = m_pages[std::size_t(current)].titleWidget(m_titleBar);
        // Goes in at the front, ahead of the stretch left by an earlier rebuild.
        static_cast<QHBoxLayout *>(m_titleBar->layout())->insertWidget(0, m_title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // After the first title the count is 1 and a stretch is added to hold it to the left. On a
    // later rebuild with a title, the old stretch and the new title make 2, so no second stretch
    // piles up.
    if (m_titleBar->layout()->count() == 1)
        static_cast<QHBoxLayout *>(m_titleBar->layout())->addStretch();
    update();
}

// ---------------------------------------------------------------------------------------------

TabBarWithIconAndText::TabBarWithIconAndText(std::vector<TabPage> pages, TabController *controller,
                                             BeforeTabChange onBeforeTabChange, TabSelected onTabSelected, bool vertical,
                                             QWidget *parent)
    : TabBarBase(std::move(pages), controller, std::move(onBeforeTabChange), std::move(onTabSelected), vertical, parent),
      m_line(new BorderBox(QColor(), tab_bar::Borders{0, 0, 0, 1}, this))
{
    setObjectName(vertical ? QStringLiteral("verticalTabBarWithIconAndText") : QStringLiteral("horizontalTabBarWithIconAndText"));
    m_line->setObjectName(QStringLiteral("tabBarBottomLine"));
    auto *row = new WrapRow;
    for (int i = 0; i < int(m_pages.size()); ++i) {
        auto *tab = new TitleTab(this, i, row);
        row->items.push_back(tab);
        m_tabs.push_back(tab);
    }
    m_row = row;
    // The row was made without a parent; the WidgetSize adopts it here.
    m_size = new WidgetSize(row, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() when the size policy says so; without this flag a wrapped
    // second row would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A new row height moves the bottom line, so the children are placed again. Hover changes come
    // through the same signal.
    connect(&tab_bar::titleTabState(), &tab_bar::TitleTabState::changed, this, [this] { place(); });
    // Must follow the creation of the row and its holder, since it marks the selected tab and
    // places both.
    rebuild();
}

QWidget *TabBarWithIconAndText::tab(int index) const
{
    return index >= 0 && index < int(m_tabs.size()) ? m_tabs[std::size_t(index)] : nullptr;
}

int TabBarWithIconAndText::bottomLineY() const
{
    // The height comes from the shared state, not from this bar's own row: a height of 40 puts the
    // line at y 39.
    return int(tab_bar::titleTabState().rowHeight()) - 1;
}

void TabBarWithIconAndText::rebuild()
{
    const int current = currentIndex();
    for (int i = 0; i < int(m_tabs.size()); ++i)
        static_cast<TitleTab *>(m_tabs[std::size_t(i)])->setSelected(i == current);
    // tab() gives null for an index out of range, and the row then paints no shadow.
    static_cast<WrapRow *>(m_row)->selected = tab(current);
    m_row->update();
    // The build made by the constructor asks for no measurement; from the second on, the row
    // reports its size to the shared state.
    if (++m_builds > 1)
        m_size->rebuilt();
    place();
}

QSize TabBarWithIconAndText::sizeHint() const
{
    const QSize row = m_size->sizeHint();
    // The width of one unbroken row, with the height that belongs to that width.
    return {row.width(), heightForWidth(row.width())};
}

QSize TabBarWithIconAndText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout narrow the bar, and the row wraps instead of forcing its
    // full width.
    return {0, tab_bar::titleTabHeight};
}

int TabBarWithIconAndText::heightForWidth(int width) const
{
    // The shared height may exceed what this row needs, so the bar is made tall enough to keep the
    // bottom line inside it.
    return std::max(m_size->heightForWidth(width), bottomLineY() + 1);
}

void TabBarWithIconAndText::resizeEvent(QResizeEvent *)
{
    place();
}

void TabBarWithIconAndText::place()
{
    const int rowHeight = m_size->heightForWidth(width());
    m_size->setGeometry(0, 0, width(), rowHeight);
    m_line->setGeometry(0, bottomLineY(), width(), 1);
    // Puts the line behind the tabs, which cover it where they overlap.
    m_line->lower();
    // The preferred height depends on the shared row height, which can change without a resize
    // here, so the layout above has to be told to ask again.
    updateGeometry();
}

// ---------------------------------------------------------------------------------------------

WidgetSize::WidgetSize(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    child->setParent(this);
}

void WidgetSize::rebuilt()
{
    QPointer<WidgetSize> self(this);
    // The size is read later, not at once, and the holder may be deleted in between, which the
    // guarded pointer catches.
    meta::afterFrame(this, [self] {
        if (!self)
            return;
        const QSize size = self->m_child->size();
        // An unchanged size is not reported again, which spares the other bars a needless round of
        // placing.
        if (self->m_measured == size)
            return;
        self->m_measured = size;
        // A row without area, such as one with no tabs, falls back to the height of a single title
        // tab.
        tab_bar::titleTabState().setRowHeight(size.isEmpty() ? tab_bar::titleTabHeight : size.height());
    });
}

QSize WidgetSize::sizeHint() const
{
    return m_child->sizeHint();
}

int WidgetSize::heightForWidth(int width) const
{
    return m_child->heightForWidth(width);
}

void WidgetSize::resizeEvent(QResizeEvent *)
{
    // The child gets the height it asks for at this width, even where that differs from the
    // holder's own height.
    m_child->setGeometry(0, 0, width(), m_child->heightForWidth(width()));
}

// ---------------------------------------------------------------------------------------------

QuarterTurn::QuarterTurn(QWidget *inner, QWidget *parent) : QWidget(parent), m_inner(inner)
{
    setObjectName(QStringLiteral("quarterTurn"));
    // Moves must arrive with no button down too, because forward() derives the inner enter and
    // leave events from them.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    inner->setParent(this);
    // Kept out of sight: this widget paints it turned.
    inner->move(-100000, 0);
    // Shown although it is out of view: childAt() skips hidden widgets, so forward() would find no
    // tabs in a hidden bar.
    inner->show();
}

QSize QuarterTurn::sizeHint() const
{
    return m_inner->sizeHint().transposed();
}

QPoint QuarterTurn::fromInner(QPoint point) const
{
    // In a widget 40 wide, the inner point (100, 5) lands on (34, 100); toInner() takes it back,
    // as 40 - 1 - 34 is 5. The two must stay exact inverses, or clicks miss the tab that is
    // painted under them.
    return {width() - 1 - point.y(), point.x()};
}

QPoint QuarterTurn::toInner(QPoint point) const
{
    return {point.y(), width() - 1 - point.x()};
}

void QuarterTurn::resizeEvent(QResizeEvent *)
{
    // Width and height swap, so the turned picture fills this widget exactly.
    m_inner->resize(height(), width());
}

void QuarterTurn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A turn of 90 degrees alone would put the picture to the left of the widget; the shift by the
    // width brings it back into view.
    painter.translate(width(), 0);
    painter.rotate(90);
    m_inner->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

bool QuarterTurn::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::ToolTip:
        // An event the inner widgets left comes back up through their parent: it ends here.
        if (!m_forwarding) {
            m_forwarding = true;
            forward(event);
            m_forwarding = false;
            // The inner widgets repaint out of sight, so hover and selection changes show up here
            // when this widget paints them afresh.
            update();
        }
        return true;
    default:
        return QWidget::event(event);
    }
}

// Passes one event on to the inner widget under the mouse, with its position turned back. It also
// does what Qt would do for a visible widget: it sends enter and leave events as the target
// changes and keeps a pressed widget as receiver until the release.
void QuarterTurn::forward(QEvent *event)
{
    auto target = [this](QPoint inner) {
        QWidget *child = m_inner->childAt(inner);
        // Where no child lies under the point, the inner widget itself is the target, so the
        // result is not null.
        return child ? child : m_inner;
    };
    if (event->type() == QEvent::Leave) {
        if (m_hovered) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_hovered, &leave);
        }
        m_hovered = nullptr;
        return;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QWidget *under = target(toInner(help->pos()));
        // Climbs from the deepest widget to the nearest one with a tooltip and stops short of this
        // widget. The text is shown at the real mouse position, since the inner widget lies
        // elsewhere.
        for (QWidget *w = under; w && w != this; w = w->parentWidget())
            if (!w->toolTip().isEmpty()) {
                QToolTip::showText(help->globalPos(), w->toolTip(), this);
                return;
            }
        QToolTip::hideText();
        return;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint inner = toInner(mouse->position().toPoint());
    QWidget *under = target(inner);
    if (under != m_hovered) {
        // The old target hears of the leave before the new one hears of the enter; title tabs need
        // this order, as their leave resets the shared hovered index.
        if (m_hovered) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_hovered, &leave);
        }
        m_hovered = under;
        const QPointF local = under->mapFrom(m_inner, inner);
        QEnterEvent enter(local, local, mouse->globalPosition());
        QCoreApplication::sendEvent(under, &enter);
    }
    if (event->type() == QEvent::MouseButtonPress)
        m_grabbed = under;
    // Pressing on one tab and releasing on another sends both events to the first, whose own check
    // then finds the point outside, so neither tab is tapped.
    QWidget *receiver = m_grabbed ? m_grabbed.data() : under;
    // Positions are relative to the receiver, which can lie apart from the point during a drag;
    // they may be negative or beyond its size.
    const QPointF local = receiver->mapFrom(m_inner, inner);
    QMouseEvent copy(mouse->type(), local, mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
    QCoreApplication::sendEvent(receiver, &copy);
    if (event->type() == QEvent::MouseButtonRelease)
        m_grabbed = nullptr;
}

// ---------------------------------------------------------------------------------------------

TabBar2::TabBar2(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange, bool vertical,
                 QWidget *parent)
    : QWidget(parent), m_pages(std::move(pages)), m_controller(controller),
      m_onBeforeTabChange(std::move(onBeforeTabChange)), m_vertical(vertical)
{
    setObjectName(QStringLiteral("tabBar2"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (controller)
        connect(controller, &TabController::changed, this, [this] {
            const int index = m_controller->index();
            // An index without a page, as with an empty list, is passed over.
            if (index >= 0 && index < int(m_pages.size()))
                goToPage(m_pages[std::size_t(index)]);
        });
    connect(&meta::settingsStore(), &meta::StoreBase::changed, this, [this] {
        // The store signals other settings as well, so the bar is rebuilt just when this one
        // differs from the look in use. An unset value counts as true, the look with titles.
        if (meta::getSetting(&meta::changeSubTabWithText).value_or(true) != m_withText)
            rebuild();
    });
    rebuild();
}

QSize TabBar2::sizeHint() const
{
    // The turned bar stands beside the pages and takes the length of its tabs.
    if (m_vertical)
        return QWidget::sizeHint();
    return {QWidget::sizeHint().width(), tab_bar::preferredBarHeight};
}

// Reached from a tap and from the controller's changed signal. On a tap the bar still reads the
// old index, because the controller moves last; when it then signals the change, a second pass
// marks the new tab.
void TabBar2::goToPage(const TabPage &page)
{
    // Pages are matched by id, since the argument is a copy. An unknown id leaves the controller
    // where it is.
    const auto found =
        std::find_if(m_pages.begin(), m_pages.end(), [&](const TabPage &candidate) { return candidate.id == page.id; });
    if (m_bar)
        m_bar->rebuild();
    // A turned bar is a picture of a widget kept out of sight, whose own updates do not reach the
    // screen; repainting the holder redraws it.
    if (m_holder)
        m_holder->update();
    if (found != m_pages.end() && m_controller)
        m_controller->animateTo(int(found - m_pages.begin()));
}

void TabBar2::rebuild()
{
    // The old bar lies inside the holder and goes with it. m_bar is set again below before
    // anything uses it, and a tap still waiting for its check notices that its bar is gone.
    delete m_holder;
    m_withText = meta::getSetting(&meta::changeSubTabWithText).value_or(true);
    // Capturing this is sound because the bar that keeps the callback is a descendant of this
    // widget.
    TabSelected selected = [this](const TabPage &page) { goToPage(page); };
    if (m_withText)
        m_bar = new TabBarWithIconAndText(m_pages, m_controller, m_onBeforeTabChange, selected, m_vertical);
    else
        m_bar = new TabBarWithIcon(m_pages, m_controller, m_onBeforeTabChange, selected, m_vertical);
    m_holder = new QWidget(this);
    auto *box = new QVBoxLayout(m_holder);
    box->setSpacing(0);
    if (m_vertical) {
        box->setContentsMargins(tabPadding, m_withText ? 0 : tab_bar::verticalTopMargin, 0, 0);
        box->addWidget(new QuarterTurn(m_bar, m_holder), 0, Qt::AlignLeft | Qt::AlignTop);
    } else {
        box->setContentsMargins(0, 0, 0, 0);
        // A plain QWidget paints the Window colour of its palette just when this is on.
        m_holder->setAutoFillBackground(true);
        QPalette palette = m_holder->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(0xFFFFFFFF));
        m_holder->setPalette(palette);
        box->addWidget(m_bar);
    }
    layout()->addWidget(m_holder);
}

// ---------------------------------------------------------------------------------------------

WithTabController::WithTabController(int length, int initialIndex,
                                     std::function<QWidget *(QWidget *parent, TabController *)> builder, QWidget *parent)
    : QWidget(parent), m_controller(new TabController(length, tab_bar::initialTabIndex(initialIndex), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The builder runs inside the constructor, before the caller has the finished object in hand,
    // so it is given the controller as an argument.
    if (builder)
        column->addWidget(builder(this, m_controller));
}

TabViewBasedOnTabPage::TabViewBasedOnTabPage(std::vector<TabPage> pages, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabViewBasedOnTabPage"));
    const int count = int(pages.size());
    // The function below runs while m_frame is still being assigned, so it must use its controller
    // argument and not controller(), which reads m_frame.
    m_frame = new WithTabController(count, 0, [this, pages](QWidget *frame, TabController *controller) {
        auto *content = new QWidget(frame);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_bar = new TabBar2(pages, controller, {}, false, content);
        column->addWidget(m_bar);
        m_pageView = new QStackedWidget(content);
        m_pageView->setObjectName(QStringLiteral("tabPageView"));
        // A page without a builder gets an empty widget, which keeps positions in the stack equal
        // to the controller's indexes.
        for (const TabPage &page : pages)
            m_pageView->addWidget(page.contentBuilder ? page.contentBuilder(m_pageView) : new QWidget(m_pageView));
        connect(controller, &TabController::changed, m_pageView,
                [view = m_pageView, controller] { view->setCurrentIndex(controller->index()); });
        // Presses and releases that the pages leave unhandled travel up to the stack, where the
        // filter reads them as swipes.
        m_pageView->installEventFilter(this);
        column->addWidget(m_pageView);
        column->addStretch();
        return content;
    }, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
}

TabController *TabViewBasedOnTabPage::controller() const
{
    return m_frame->controller();
}

bool TabViewBasedOnTabPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pageView)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        m_swipeFrom = int(static_cast<QMouseEvent *>(event)->position().x());
        return true;
    }
    // A release counts when a press was recorded before it; otherwise it goes on to the normal
    // handling.
    if (event->type() == QEvent::MouseButtonRelease && m_swipeFrom) {
        const int dx = int(static_cast<QMouseEvent *>(event)->position().x()) - *m_swipeFrom;
        m_swipeFrom.reset();
        // The drag has to cover more than half the width: in a view 400 wide, 200 pixels do
        // nothing, while 250 to the left move to the next page and 250 to the right to the
        // previous one.
        if (std::abs(dx) * 2 > m_pageView->width()) {
            TabController *tabs = controller();
            tabs->animateTo(tabs->index() + (dx < 0 ? 1 : -1));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabViewBasedOnTabPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The stack gets a fixed height derived from this widget's own. The lower bound of 0 covers a
    // widget too short to leave room for any content.
    if (m_pageView)
        m_pageView->setFixedHeight(std::max(0, tab_bar::tabPageContentHeight(height())));
}

} // namespace widgets

#include "moc_tab_bar.cpp"
