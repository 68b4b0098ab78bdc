/*
 * Shows rows as a pixel-scrolled, frameless list of cards with a spinner below, and turns
 * scrolling near the bottom into a call of the near-end callback. Scroll moves reach checkEnd()
 * only while m_settling is clear; row and range changes set that flag until the event loop runs
 * again. The selection controller's changed signal switches the spinner and repaints the cards.
 */
#include "lists/object_list_narrow_layout.h"

#include "lists/multiple_selection_controller.h"
#include "lists/object_list_row_model.h"

#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lists {

// m_list is declared before m_cards, so the view already exists when the card delegate receives
// it.
ObjectListNarrowLayout::ObjectListNarrowLayout(QAbstractItemModel *rows, ObjectListRowModel *source,
                                               MultipleSelectionController *selection,
                                               ExpandableObjectListItemOptions cards, std::function<void()> nearEnd,
                                               QWidget *parent)
    : QWidget(parent), m_list(new QListView(this)), m_cards(new ExpandableObjectListItem(m_list, source, cards)),
      m_selection(selection), m_nearEnd(std::move(nearEnd))
{
    setObjectName(QStringLiteral("ObjectListNarrowLayout"));
    m_list->setObjectName(QStringLiteral("narrowList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(false);
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: white; width: 12px; }"
        "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 6px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    // The rows come last: each change of the view's settings above lays out every row again.
    m_list->setItemDelegate(m_cards);
    m_list->setModel(rows);

    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("pagingIndicator"));
    // An equal minimum and maximum make Qt draw a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(30, 40);
    m_spinner = spinner;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_spinner->setVisible(selection && selection->isPaginating());

    // Only scrolling asks for a page: the moves of the scroll position while new rows are
    // laid out do not.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_settling)
            checkEnd();
    });
    // Raises the flag at once and lowers it from a zero timer, so scroll bar moves made in the
    // same event-loop turn as the change are ignored.
    auto settle = [this] {
        m_settling = true;
        QTimer::singleShot(0, this, [this] { m_settling = false; });
    };
    connect(rows, &QAbstractItemModel::rowsInserted, this, settle);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, settle);
    connect(rows, &QAbstractItemModel::layoutChanged, this, settle);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, settle);
    if (selection) {
        connect(selection, &MultipleSelectionController::changed, this, [this] {
            m_spinner->setVisible(m_selection && m_selection->isPaginating());
            m_list->viewport()->update();
        });
    }
}

void ObjectListNarrowLayout::checkEnd()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // A maximum of 0 means the rows fit without scrolling, so nothing is asked for. With a maximum
    // of 1000 the callback runs from position 900 on, again at each further move, so it must
    // tolerate repeated calls.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - endDistance && m_nearEnd)
        m_nearEnd();
}

} // namespace lists

#include "moc_object_list_narrow_layout.cpp"
