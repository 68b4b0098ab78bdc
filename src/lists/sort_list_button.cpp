/*
 * Draws the sort control of a list and carries a tap or long press through to the data source. A
 * tap opens a freshly made menu whose choice re-sorts, then resets the page number and refreshes
 * the surrounding list; a long press only reverses the direction and re-sorts. Both go through one
 * coroutine that waits for the data source, repaints the button and then runs the owner's
 * callback. As the button may be destroyed during a wait, it is reached through guarded pointers
 * afterwards.
 */
#include "lists/sort_list_button.h"

#include "api/session/version_gates.h"
#include "lists/multiple_selection_controller.h"
#include "lists/refreshable_object_list.h"
#include "meta/runtime/provider.h"
#include "widgets/display/press_gesture.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"

#include <QPainter>
#include <QPointer>

namespace lists {

namespace {

constexpr char32_t sortAscendingGlyph = 0xF161;
constexpr char32_t sortDescendingGlyph = 0xF160;

QIcon sortMark(bool flipped)
{
    QPixmap mark = widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("sort")), 24, QColor(0xDE000000));
    // Scaling the height by -1 mirrors the glyph top to bottom, so one glyph serves both
    // directions.
    if (flipped)
        mark = mark.transformed(QTransform::fromScale(1, -1));
    return QIcon(mark);
}

// A transparent icon of the mark's size, so that captions without the mark keep the same indent as
// the marked one.
QIcon emptyMark()
{
    QPixmap empty(24, 24);
    empty.fill(Qt::transparent);
    return QIcon(empty);
}

} // namespace

ContextQuerySortOrderSelectorMenuItems::ContextQuerySortOrderSelectorMenuItems(
    const std::vector<std::string> &columnNames, std::function<void(std::string alias)> onSelected,
    const SortParameters &current, bool compact, QWidget *parent)
    : QMenu(parent), m_entries(sortMenuEntries(columnNames, compact)), m_current(current)
{
    setObjectName(QStringLiteral("sortOrderMenu"));
    setToolTip(QStringLiteral("Sort"));
    setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 8px; }"));
    for (const SortMenuEntry &entry : m_entries) {
        QAction *action = addAction(showsMark(entry.value) ? sortMark(markFlipped()) : emptyMark(),
                                    QString::fromStdString(entry.caption));
        // The value travels with the action because the caption is display text; actionFor()
        // searches by this data.
        action->setData(QString::fromStdString(entry.value));
        connect(action, &QAction::triggered, this, [onSelected, value = entry.value] { onSelected(value); });
    }
}

QAction *ContextQuerySortOrderSelectorMenuItems::actionFor(const std::string &value) const
{
    for (QAction *action : actions())
        if (action->data().toString().toStdString() == value)
            return action;
    return nullptr;
}

// While no column is chosen the current column is empty, so no entry with a non-empty value is
// marked.
bool ContextQuerySortOrderSelectorMenuItems::showsMark(const std::string &value) const
{
    return value == m_current.column;
}

SortListButton::SortListButton(std::shared_ptr<RecordDataSource> source, OnSort onSort, bool compact, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_onSort(std::move(onSort)), m_compact(compact)
{
    setObjectName(QStringLiteral("SortListButton"));
    setCursor(Qt::PointingHandCursor);
    // Decided once, at construction, whereas sizeHint() and paintEvent() ask hasParameters() anew
    // on each call.
    setVisible(hasParameters());
    auto *gesture = new widgets::PressGesture(this);
    connect(gesture, &widgets::PressGesture::tapped, this, [this] { openMenu(); });
    connect(gesture, &widgets::PressGesture::longPressed, this, [this] { toggleSortOrder(); });
}

QColor SortListButton::background() const
{
    if (m_compact)
        return Qt::transparent;
    return QColor::fromRgba(widgets::newBrandThemeActive().value() ? 0xFF3366FF : 0xFF215389);
}

QSize SortListButton::sizeHint() const
{
    if (!hasParameters())
        return {0, 0};
    const int icon = m_compact ? 24 : 14;
    const int text = m_compact ? 0 : fontMetrics().horizontalAdvance(QStringLiteral("Sort items")) + 4;
    // Margins of 10 at the sides and 5 above and below: compact, with a font 16 high, gives 10 +
    // 24 + 0 + 10 = 44 by 5 + 24 + 5 = 34.
    return {10 + icon + text + 10, 5 + std::max(icon, fontMetrics().height()) + 5};
}

void SortListButton::paintEvent(QPaintEvent *)
{
    if (!hasParameters())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(rect(), 10, 10);
    const bool ascending = m_source->sortParameters()->ascending;
    const int iconSize = m_compact ? 24 : 14;
    const QColor colour = m_compact ? QColor(Qt::black) : QColor(Qt::white);
    const QPixmap icon = widgets::glyphPixmap(
        widgets::fontAwesomeGlyph(ascending ? sortAscendingGlyph : sortDescendingGlyph), iconSize, colour);
    painter.drawPixmap(10, (height() - iconSize) / 2, icon);
    if (!m_compact) {
        painter.setPen(Qt::white);
        // The text starts at 10 + 14 + 4 = 28, using the gap of 4 that sizeHint() adds to the text
        // width.
        painter.drawText(rect().adjusted(10 + iconSize + 4, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Sort items"));
    }
}

ContextQuerySortOrderSelectorMenuItems *SortListButton::makeMenu()
{
    if (!hasParameters())
        return nullptr;
    QPointer<SortListButton> self(this);
    auto *menu = new ContextQuerySortOrderSelectorMenuItems(
        m_source->columnNames(),
        [self](std::string alias) {
            if (self)
                self->changeSortOrder(std::move(alias));
        },
        *m_source->sortParameters(), m_compact, this);
    // Each opening makes a new menu, so a closed one must go, or they would pile up as children of
    // the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void SortListButton::openMenu()
{
    if (ContextQuerySortOrderSelectorMenuItems *menu = makeMenu())
        menu->popup(mapToGlobal(QPoint(0, height())));
}

void SortListButton::resetPaginationAndRefresh()
{
    // When this check holds, neither page number nor list is touched and the rows stay as
    // resortList() left them.
    if (api::olderThanApiVersion("4.3.4"))
        return;
    if (auto *selection = meta::find<MultipleSelectionController>(this))
        selection->updatePageNumber(true);
    // Climbs from the parent and refreshes the nearest refreshable list only; without one, nothing
    // is reloaded.
    for (QWidget *at = parentWidget(); at; at = at->parentWidget())
        if (auto *refreshable = qobject_cast<RefreshableObjectList *>(at)) {
            refreshable->refresh();
            return;
        }
}

QCoro::Task<void> SortListButton::changeSortOrder(std::string alias)
{
    if (!hasParameters())
        co_return;
    // The preference is written before the reload starts, so the reloaded rows come back in
    // the new order.
    QPointer<SortListButton> self(this);
    const SortParameters next = sortParametersAfterChoosing(*m_source->sortParameters(), alias);
    co_await resortList(next);
    if (self)
        self->resetPaginationAndRefresh();
}

// Unlike a menu choice, this does not itself reset the page number or refresh the list.
QCoro::Task<void> SortListButton::toggleSortOrder()
{
    if (!hasParameters())
        co_return;
    const SortParameters next = m_source->sortParameters()->toggleSortOrder();
    co_await resortList(next);
}

QCoro::Task<void> SortListButton::resortList(SortParameters parameters)
{
    QPointer<SortListButton> self(this);
    // The copy keeps the data source alive through the wait even if the button is destroyed
    // meanwhile.
    std::shared_ptr<RecordDataSource> source = m_source;
    co_await source->resortList(parameters);
    if (!self)
        co_return;
    // The arrow is drawn from the source's parameters, so it shows the new direction only after a
    // repaint.
    update();
    if (m_onSort) {
        // Copied because a coroutine lambda reads its captures from the function object, which
        // must outlast the wait although the button may not.
        OnSort onSort = m_onSort;
        co_await onSort(parameters);
    }
}

} // namespace lists

#include "moc_sort_list_button.cpp"
