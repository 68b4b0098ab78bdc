#include "lists/object_list_narrow_layout.h"

#include "lists/multiple_selection_controller.h"
#include "lists/object_list_row_model.h"
#include "meta/runtime/async.h"

#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace lists {

namespace {

// The summary of a row: its title in bold over its subtitles, dimmed.
class SummaryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect box = option.rect.adjusted(12, 6, -12, -6);
        painter->setPen(QColor(0xFFE0E0E0));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(Qt::black);
        const QFontMetrics titleMetrics(bold);
        painter->drawText(QRect(box.left(), box.top(), box.width(), titleMetrics.height()), Qt::AlignLeft,
                          titleMetrics.elidedText(index.data(ObjectListRowModel::TitleRole).toString(), Qt::ElideRight,
                                                  box.width()));
        painter->setFont(option.font);
        painter->setPen(QColor(0, 0, 0, 115));
        int y = box.top() + titleMetrics.height() + 2;
        const QFontMetrics metrics(option.font);
        for (const QString &subtitle : index.data(ObjectListRowModel::SubtitlesRole).toStringList()) {
            painter->drawText(QRect(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft,
                              metrics.elidedText(subtitle, Qt::ElideRight, box.width()));
            y += metrics.height();
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(option.font);
        const int lines = 1 + int(index.data(ObjectListRowModel::SubtitlesRole).toStringList().size());
        return QSize(option.rect.width(), 14 + lines * metrics.height() + 2);
    }
};

} // namespace

ObjectListNarrowLayout::ObjectListNarrowLayout(QAbstractItemModel *rows, MultipleSelectionController *selection,
                                               std::function<void()> nearEnd, QWidget *parent)
    : QWidget(parent), m_list(new QListView(this)), m_selection(selection), m_nearEnd(std::move(nearEnd))
{
    setObjectName(QStringLiteral("ObjectListNarrowLayout"));
    m_list->setObjectName(QStringLiteral("narrowList"));
    m_list->setModel(rows);
    m_list->setItemDelegate(new SummaryDelegate(m_list));
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: white; width: 12px; }"
        "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 6px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));

    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("pagingIndicator"));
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
    auto settle = [this] {
        m_settling = true;
        QTimer::singleShot(0, this, [this] { m_settling = false; });
    };
    connect(rows, &QAbstractItemModel::rowsInserted, this, settle);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, settle);
    connect(rows, &QAbstractItemModel::layoutChanged, this, settle);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, settle);
    if (selection) {
        connect(selection, &MultipleSelectionController::changed, this,
                [this] { m_spinner->setVisible(m_selection && m_selection->isPaginating()); });
        meta::afterFrame(this, [this] {
            if (m_selection)
                m_selection->setListContext(this);
        });
    }
}

void ObjectListNarrowLayout::checkEnd()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - endDistance && m_nearEnd)
        m_nearEnd();
}

} // namespace lists
