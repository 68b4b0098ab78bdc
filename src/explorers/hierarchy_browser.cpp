/*
 * Shows a hierarchy as a list and turns raw pointer and key events into calls on a state object
 * that owns the rows and their behaviour. An event filter on the list's viewport passes moves,
 * presses, releases and tooltip requests to handlers here, which find the row under the pointer
 * and call the state. The state's change signal leads back to a repaint and to the timer that
 * turns the loading tick. One of two delegates is created at construction, and that choice decides
 * which gestures and rectangles apply afterwards.
 */
#include "explorers/hierarchy_browser.h"

#include "explorers/hierarchy_tree_items.h"
#include "shell/start_up.h"
#include "widgets/buttons/miravolt_tick.h"

#include <QDialog>
#include <QGridLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace explorers {

namespace {

using Kind = HierarchyBrowserRow::Kind;

// About 60 frames per second: 1000 / 16 = 62.5.
constexpr meta::Duration tickFrameInterval{16};

// The search starts at the widget itself and climbs the parent chain; a null widget gives false.
bool insideDialog(const QWidget *widget)
{
    for (const QWidget *above = widget; above; above = above->parentWidget())
        if (qobject_cast<const QDialog *>(above))
            return true;
    return false;
}

} // namespace

HierarchyBrowser::HierarchyBrowser(HierarchyBrowserOptions options, QWidget *parent)
    : QWidget(parent), m_state(new HierarchyBrowserState(std::move(options), this)), m_view(new QListView(this)),
      m_emptyText(new QLabel(noFacilitiesText(), this))
{
    setObjectName(QStringLiteral("HierarchyBrowser"));
    setFocusPolicy(Qt::StrongFocus);
    m_state->setContext(this);
    m_state->setInDialog(insideDialog(this));

    m_view->setObjectName(QStringLiteral("hierarchyBrowserList"));
    m_view->setModel(m_state->model());
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformItemSizes(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    // A scroll area's mouse events arrive at its viewport, not at the view itself, so the filter
    // has to sit there.
    m_view->viewport()->installEventFilter(this);
    // Focus given to the list goes to this widget, so F5 arrives in keyPressEvent here.
    m_view->setFocusProxy(this);
    // The narrow list always shows its bar; the wide one only while there is more below.
    m_view->setVerticalScrollBarPolicy(m_state->options().isWide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    if (m_state->options().isWide) {
        m_wide = new WideTreeItemDelegate(m_state, this);
        m_view->setItemDelegate(m_wide);
    } else {
        m_narrow = new NarrowTreeItemDelegate(m_state, this);
        m_view->setItemDelegate(m_narrow);
    }

    m_emptyText->setObjectName(QStringLiteral("noFacilitiesText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    // The label shares the grid cell with the list, so without this it would take the pointer
    // events meant for the list beneath it.
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette grey = m_emptyText->palette();
    grey.setColor(QPalette::WindowText, QColor::fromRgba(0xFF9E9E9E));
    m_emptyText->setPalette(grey);
    m_emptyText->hide();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 0, 0);
    layout->addWidget(m_emptyText, 0, 0, Qt::AlignCenter);

    // Connected before start() so that changes signalled while starting are not missed; the
    // refresh after start() covers the case where none is signalled.
    connect(m_state, &HierarchyBrowserState::changed, this, &HierarchyBrowser::refreshShown);
    // The list view keeps the positions it laid out, so changed row heights need a new layout and
    // not just a repaint.
    connect(m_state->model(), &HierarchyRowModel::heightsChanged, m_view, [this] { m_view->doItemsLayout(); });
    m_state->start();
    refreshShown();
}

HierarchyBrowser::~HierarchyBrowser() = default;

void HierarchyBrowser::refreshShown()
{
    m_emptyText->setVisible(m_state->showsEmptyTreeText());
    m_view->viewport()->update();
    scheduleTickFrame();
}

// Runs itself again from its own timer while loading lasts. An invalid m_busySince means no
// loading is being animated, so the start time is taken once and the turn goes on smoothly across
// repeated calls.
void HierarchyBrowser::scheduleTickFrame()
{
    // The narrow row's tick turns while the tree loads.
    if (!m_narrow)
        return;
    if (!m_state->isLoading()) {
        m_busySince = {};
        m_narrow->setTickRotation(0);
        return;
    }
    if (!m_busySince.isValid())
        m_busySince = meta::clock().now();
    // Each state change calls in here, so a frame already pending must not be joined by a second
    // one.
    if (m_tickFrame && m_tickFrame->isActive())
        return;
    m_tickFrame = meta::runAfter(tickFrameInterval, this, [this] {
        if (!m_busySince.isValid())
            return;
        // The angle comes from the elapsed time, not from a count of frames, so a late timer does
        // not slow the turn.
        m_narrow->setTickRotation(widgets::tickRotation(meta::Duration(m_busySince.msecsTo(meta::clock().now()))));
        m_view->viewport()->update();
        scheduleTickFrame();
    });
}

void HierarchyBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget may have been given another parent since construction, so the dialog check is
    // repeated on each show.
    m_state->setInDialog(insideDialog(this));
}

void HierarchyBrowser::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        shell::runDetached(m_state->refresh());
        return;
    }
    QWidget::keyPressEvent(event);
}

QRect HierarchyBrowser::rowRect(int row) const
{
    return m_view->visualRect(m_state->model()->index(row));
}

QRect HierarchyBrowser::expanderRect(int row) const
{
    // Only the wide delegate has an arrow. The empty rectangle returned otherwise contains no
    // point, so callers can test it without a check of their own.
    if (!m_wide || row < 0 || row >= m_state->model()->rowCount())
        return {};
    return m_wide->geometry(rowRect(row), m_state->model()->row(row)).expander;
}

QRect HierarchyBrowser::checkRect(int row) const
{
    if (!m_wide || row < 0 || row >= m_state->model()->rowCount())
        return {};
    return m_wide->geometry(rowRect(row), m_state->model()->row(row)).check;
}

int HierarchyBrowser::rowAt(const QPoint &position) const
{
    const QModelIndex index = m_view->indexAt(position);
    return index.isValid() ? index.row() : -1;
}

// Returning true keeps an event from the list view, as for left presses and releases; false lets
// the view handle it as well. A double click counts as a second press, so two quick clicks give
// two taps.
bool HierarchyBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerMoved(static_cast<QMouseEvent *>(event)->position().toPoint());
        return false;
    case QEvent::Leave:
        m_state->setHoveredItemKey(std::nullopt);
        m_state->setHoveredArrow(std::nullopt);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The press is consumed here, so the view cannot take focus for it and it is set by hand.
        setFocus(Qt::MouseFocusReason);
        pressed(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        released(mouse->position().toPoint());
        return true;
    }
    case QEvent::ToolTip:
        return showTooltip(static_cast<QHelpEvent *>(event)->pos());
    default:
        return false;
    }
}

void HierarchyBrowser::pointerMoved(const QPoint &position)
{
    const int row = rowAt(position);
    const bool node = row >= 0 && m_state->model()->row(row).kind == Kind::Node;
    // Narrow rows have no hover.
    if (!m_wide)
        return;
    if (!node) {
        m_state->setHoveredItemKey(std::nullopt);
        m_state->setHoveredArrow(std::nullopt);
        return;
    }
    const HierarchyListItemData &item = m_state->model()->row(row).item;
    m_state->setHoveredItemKey(item.key());
    // Leaving the arrow but staying on the row clears the arrow's mark and keeps the row's.
    m_state->setHoveredArrow(expanderRect(row).contains(position) ? std::optional(item.key()) : std::nullopt);
}

// Remembers the row and starts the long-press timer; released() later decides whether the gesture
// was a tap. A timer left from an earlier press is cancelled first, so it cannot fire during this
// one.
void HierarchyBrowser::pressed(const QPoint &position)
{
    m_pressedRow = rowAt(position);
    m_longPressed = false;
    if (m_longPress)
        m_longPress->cancel();
    if (m_pressedRow < 0)
        return;
    const HierarchyBrowserRow &row = m_state->model()->row(m_pressedRow);
    if (row.kind != Kind::Node && row.kind != Kind::GoBack)
        return;
    const bool onArrow = m_wide && expanderRect(m_pressedRow).contains(position);
    // No timer for the arrow, so holding it down and letting go still counts as a tap on the
    // arrow.
    if (onArrow)
        return;
    // The item is captured by copy because the model may change its rows before the timer fires,
    // which would leave the row reference dangling.
    m_longPress = meta::runAfter(HierarchyBrowserState::longPressDelay, this, [this, item = row.item] {
        // Makes the coming release do nothing, so one gesture does not act twice. On narrow rows a
        // hold does the same as a tap.
        m_longPressed = true;
        if (m_wide)
            m_state->longPress(item);
        else
            m_state->narrowTap(item);
    });
}

void HierarchyBrowser::released(const QPoint &position)
{
    if (m_longPress)
        m_longPress->cancel();
    const int row = rowAt(position);
    // Reads and resets the pressed row in one step. Pressing row 3 and releasing on row 4 does
    // nothing, and neither does a release without a press.
    const int pressedRow = std::exchange(m_pressedRow, -1);
    if (m_longPressed || row < 0 || row != pressedRow)
        return;
    const HierarchyBrowserRow &shown = m_state->model()->row(row);
    if (shown.kind != Kind::Node && shown.kind != Kind::GoBack)
        return;
    // A copy, so the item stays valid if a handler below changes the rows.
    const HierarchyListItemData item = shown.item;
    if (!m_wide)
        m_state->narrowTap(item);
    else if (const QRect check = checkRect(row);
             !check.isEmpty() && check.adjusted(-4, -4, 4, 4).contains(position) && m_state->options().onTickChanged) {
        // The check box is tested before the arrow, in an area 4 pixels larger on each side: a 16
        // by 16 box reacts within 24 by 24. Without an onTickChanged handler the press falls
        // through to the arrow or the row.
        m_state->options().onTickChanged(item, !m_state->options().isTicked(item.key()));
        m_view->viewport()->update();
    } else if (expanderRect(row).contains(position) && m_state->expanderKindOf(shown) != ExpanderLook::Kind::Blank)
        m_state->tapExpander(item);
    else
        m_state->tap(item);
}

// Answers true even without a text, so the list view does not go on to show a tip of its own.
bool HierarchyBrowser::showTooltip(const QPoint &position)
{
    const int row = rowAt(position);
    const QString text = row >= 0 ? m_state->tooltip(m_state->model()->row(row)) : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Above the row: its middle, 20 pixels up, then the tip's own height.
    const QRect box = rowRect(row);
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    // With a font height of 16 and two lines this is 16 * 2 + 8 = 40. A row centred at y 100 then
    // gets its anchor at 100 - 20 - 40 = 40.
    const int tipHeight = fontMetrics().height() * lines + 8;
    const QPoint anchor(position.x(), box.center().y() - 20 - tipHeight);
    // Passing the row's rectangle makes Qt hide the tip once the pointer leaves that row.
    QToolTip::showText(m_view->viewport()->mapToGlobal(anchor), text, m_view->viewport(), box);
    return true;
}

} // namespace explorers

#include "moc_hierarchy_browser.cpp"
