/*
 * Shows the recent list as rows in a QListView and keeps them in step with the pinned-items
 * service. Change signals from that service and from the future value store lead to
 * showCurrentList, which filters the list into m_shown and writes one model row for each entry, so
 * row n stands for m_shown[n]. The delegate paints the rows from the model's roles. A tap goes
 * through activate, which ticks, reports or opens the item. Stash markers come later, one
 * coroutine per item, and find their row again by item instance.
 */
#include "pages/recent_items.h"

#include "pages/pinned_items_service.h"
#include "pages/title_rules.h"

#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/runtime/async.h"
#include "record/offline_data.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "store/record_store.h"
#include "widgets/icons/icon_glyphs.h"
#include "wire/forms/text_form.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringList>
#include <QVBoxLayout>

namespace pages {

namespace {

// Roles through which the rows reach the delegate: showCurrentList writes the link title,
// setStashed the marker flag. A row whose flag was never set reads as not stashed, because an
// invalid QVariant converts to false.
constexpr int subtitleRole = Qt::UserRole + 1;
constexpr int stashedRole = Qt::UserRole + 2;

// A dense tile: the title on one line cut with an ellipsis, the object link title below it in
// the body colour, an arrow on the right; ticked tiles keep their check box at the left.
class RecentItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the tile without its text, so background and check box keep the platform
        // look while both text lines are painted by hand below. Clearing the text on the copy is
        // what prevents the title from being drawn twice.
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        QStyle *style = base.widget ? base.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
        // Asking the style for the text rectangle keeps the text clear of the check box in ticked
        // mode. The 24 taken off at the right leave room for the arrow, whose 18 wide column
        // starts 22 before the tile's right edge.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &base, base.widget).adjusted(4, 2, -24, -2);
        // The view hands the same painter to tile after tile, so font and pen changes have to be
        // undone by the restore at the end.
        painter->save();
        QFont titleFont = option.font;
        titleFont.setWeight(QFont::Medium);
        painter->setFont(titleFont);
        const QFontMetrics titleMetrics(titleFont);
        const QRect titleRect(text.left(), text.top(), text.width(), titleMetrics.height());
        painter->setPen(Qt::black);
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(option.font);
        painter->setPen(QColor(0, 0, 0, 138));
        // QRect::bottom() is the last row inside the rectangle, so adding 1 puts the link title
        // directly below the title line.
        QRect subtitleRect(text.left(), titleRect.bottom() + 1, text.width(), QFontMetrics(option.font).height());
        if (index.data(stashedRole).toBool()) {
            // The stash marker stands before the link title, 10 to its left.
            QFont marker(widgets::iconFontFamily(widgets::IconFont::Material));
            marker.setPixelSize(QFontMetrics(option.font).height());
            painter->setFont(marker);
            const widgets::Glyph glyph = widgets::materialIcon(QStringLiteral("archive"));
            const QString mark = QString::fromUcs4(&glyph.codePoint, 1);
            painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter, mark);
            // The link title moves right by the marker's own width plus the gap, so the two never
            // overlap; a tile without a marker keeps the full width.
            subtitleRect.setLeft(subtitleRect.left() + QFontMetrics(marker).horizontalAdvance(mark) + 10);
            painter->setFont(option.font);
        }
        painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(subtitleRole).toString());
        painter->setPen(Qt::black);
        painter->drawText(QRect(option.rect.right() - 22, option.rect.top(), 18, option.rect.height()), Qt::AlignCenter,
                          QString(QChar(0x203A)));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Two text lines plus 10 for margins: a font 16 high gives a tile of 42. The index is
        // ignored, which fits the uniform item sizes set on the view.
        return {option.rect.width(), 2 * QFontMetrics(option.font).height() + 10};
    }
};

// Both parameters are taken by value so that they live in the coroutine's frame across the wait.
// The view can be destroyed before the store answers, hence the QPointer and the test after
// co_await.
QCoro::Task<void> askStashStatus(QPointer<RecentItems> view, meta::PinnedItemPtr item)
{
    const meta::RecordKey key(meta::RecordType::Object, item->objectKey);
    const std::optional<meta::StashItemStatus> status = co_await store::recordStore().getStatus(key);
    if (view)
        view->setStashed(item, showsStashedMarker(status));
}

} // namespace

bool showsStashedMarker(const std::optional<meta::StashItemStatus> &status)
{
    // An empty status, meaning the store gave none for the key, leaves the tile unmarked.
    return status && *status != meta::StashItemStatus::CacheUnmodifiedForLater;
}

std::vector<meta::PinnedItemPtr> recentItemsToShow(const std::vector<meta::PinnedItemPtr> &items,
                                                   std::optional<miravolt_api::ObjectType> objectType,
                                                   const ItemAvailability &availability)
{
    std::vector<meta::PinnedItemPtr> shown;
    for (const meta::PinnedItemPtr &item : items) {
        // Null entries are dropped here, which lets the rest of the view dereference what is in
        // m_shown without a test.
        if (!item)
            continue;
        // With an object type given, availability and existence are not consulted at all: asking
        // for assets keeps each asset in the list, even one the general list would leave out.
        const bool keep = objectType ? item->objectKey.objecttype() == *objectType
                                     : isItemAvailable(*item, availability) && meta::isExistingItem(item->objectKey);
        if (keep)
            shown.push_back(item);
    }
    return shown;
}

bool canTickInRecentItems(const miravolt_api::ObjectKey &key)
{
    // A protobuf integer field that is not set reads as 0, so a key holding only text and a key
    // with the id 0 are both refused.
    return key.int32value() != 0;
}

std::optional<miravolt_api::ObjectKey> combinedSelectionKey(const std::vector<miravolt_api::ObjectKey> &ticked)
{
    if (ticked.empty())
        return std::nullopt;
    // Even a single tick goes out in list form: one key with the id 7 becomes the string value
    // "[7]", not an integer key. The type is that of the first tick, so the types of later keys
    // are not carried over.
    QStringList ids;
    for (const miravolt_api::ObjectKey &key : ticked)
        ids << QString::number(key.int32value());
    const std::string text = ("[" + ids.join(QStringLiteral(", ")) + "]").toStdString();
    return meta::objectKeyFor(ticked.front().objecttype(), {.stringValue = text});
}

// m_selection reads multiSelect from m_options after the move, so m_options has to stay declared
// before it in the class.
RecentItems::RecentItems(RecentItemsOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_selection(m_options.multiSelect)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_options.showTitle) {
        m_title = new QLabel(recentItemsTitle, this);
        QFont font = m_title->font();
        font.setPixelSize(15);
        font.setBold(true);
        m_title->setFont(font);
        m_title->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(m_title);
    }
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the Window colour that showCurrentList puts in its
    // palette.
    m_status->setAutoFillBackground(true);
    layout->addWidget(m_status, 1);
    m_list = new QListView(this);
    m_model = new QStandardItemModel(m_list);
    m_list->setModel(m_model);
    // Standard items are editable by default, so a double click would open an editor on the title.
    // Qt's own selection is off as well, because ticks are held in m_selection.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new RecentItemDelegate(m_list));
    layout->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { activate(index.row()); });
    // Outside multiple pick m_buttons, m_clear and m_select stay null, which is why later uses
    // test them first.
    if (m_options.multiSelect) {
        m_buttons = new QWidget(this);
        auto *row = new QHBoxLayout(m_buttons);
        row->addStretch();
        m_clear = new QPushButton(QStringLiteral("Clear"), m_buttons);
        m_select = new QPushButton(QStringLiteral("Select"), m_buttons);
        for (QPushButton *button : {m_clear, m_select}) {
            button->setProperty("buttonType", QStringLiteral("primary"));
            button->setEnabled(false);
            row->addWidget(button);
        }
        layout->addWidget(m_buttons);
        connect(m_clear, &QPushButton::clicked, this, [this] { m_selection.clear(); });
        connect(m_select, &QPushButton::clicked, this, [this] {
            const std::optional<miravolt_api::ObjectKey> key = combinedSelectionKey(m_selection.selection());
            if (key && m_options.onSelected)
                m_options.onSelected(*key, QString::fromStdString(wire::textForm(*key)));
        });
    }
    // The callback captures this, so the destructor gives the subscription back. It covers changes
    // made from outside through selection() as well as taps.
    m_selectionSubscription = m_selection.subscribe([this](const auto &) { showTicks(); });
    connect(&pinnedItemStore(), &meta::StoreBase::changed, this, &RecentItems::showCurrentList);
    connect(&meta::FutureValueStore::instance(), &meta::StoreBase::changed, this, &RecentItems::showCurrentList);
    connect(&store::recordStore(), &meta::StoreBase::changed, this, &RecentItems::askStashStatuses);
    // Loading starts after the signals are connected, so that a change it causes reaches the view.
    // The direct call that follows shows whatever value is already at hand, or the loading text.
    PinnedItemsService::recentItems().load();
    showCurrentList();
}

RecentItems::~RecentItems()
{
    m_selection.unsubscribe(m_selectionSubscription);
}

void RecentItems::refresh()
{
    PinnedItemsService::recentItems().withMaxAge().load();
}

QString RecentItems::statusText() const
{
    // The list counts as hidden also when a parent is hidden or the view was not shown yet; the
    // label's text is then returned, which is empty whenever there are items.
    return m_status->isVisible() || !m_list->isVisible() ? m_status->text() : QString();
}

void RecentItems::showCurrentList()
{
    const bool offline = record::offlineModeActive();
    // Offline the whole widget disappears, but the rest still runs, so the rows match the list
    // when it is shown again.
    setVisible(!offline);
    const std::optional<RecentItemList> &list = PinnedItemsService::recentItems().currentState()->value();
    QString status;
    QPalette palette = m_status->palette();
    if (!list) {
        status = recentItemsLoadingText;
        palette.setColor(QPalette::Window, QColor::fromRgba(0xFFCFD8DC));
        palette.setColor(QPalette::WindowText, Qt::black);
        m_shown.clear();
    } else {
        // An empty result after filtering counts as no recent items: three defects in a view
        // limited to assets give the same text as an empty history.
        m_shown = recentItemsToShow(list->items, m_options.objectType, currentItemAvailability());
        if (m_shown.empty()) {
            status = noRecentItemsText;
            palette.setColor(QPalette::Window, Qt::transparent);
            palette.setColor(QPalette::WindowText, Qt::gray);
        }
    }
    m_status->setPalette(palette);
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_list->setVisible(status.isEmpty());
    if (m_buttons)
        m_buttons->setVisible(status.isEmpty());

    // Rows follow the shown items in place.
    const int count = static_cast<int>(m_shown.size());
    // Surplus rows are cut from the end: going from 5 items to 3 removes 2 rows starting at row 3.
    // Missing rows are appended, and the loop below fills old and new alike.
    if (m_model->rowCount() > count)
        m_model->removeRows(count, m_model->rowCount() - count);
    while (m_model->rowCount() < count)
        m_model->appendRow(new QStandardItem);
    for (int row = 0; row < count; ++row) {
        const meta::PinnedItem &item = *m_shown[row];
        QStandardItem *entry = m_model->item(row);
        if (entry->text() != item.title)
            entry->setText(item.title);
        const QString subtitle = QString::fromStdString(objectLinkLabel(item.objectKey));
        if (entry->data(subtitleRole).toString() != subtitle)
            entry->setData(subtitle, subtitleRole);
        entry->setToolTip(item.title);
    }
    // Rows are reused for other items, so ticks must be applied again after the rows and m_shown
    // agree.
    showTicks();
    askStashStatuses();
}

void RecentItems::askStashStatuses()
{
    // A setting that has no value counts as off, and then no status is requested.
    if (!meta::getSetting(meta::enableFeaturesInDevelopment).value_or(false))
        return;
    for (const meta::PinnedItemPtr &item : m_shown)
        shell::runDetached(askStashStatus(QPointer<RecentItems>(this), item));
}

void RecentItems::setStashed(const meta::PinnedItemPtr &item, bool stashed)
{
    // Items are compared by instance, so an answer for an item that has since been replaced in
    // m_shown matches no row and changes nothing.
    for (int row = 0; row < m_model->rowCount() && row < static_cast<int>(m_shown.size()); ++row)
        if (m_shown[row] == item && m_model->item(row)->data(stashedRole).toBool() != stashed)
            m_model->item(row)->setData(stashed, stashedRole);
}

bool RecentItems::isMarkedStashed(int row) const
{
    return row >= 0 && row < m_model->rowCount() && m_model->item(row)->data(stashedRole).toBool();
}

void RecentItems::showTicks()
{
    // Both bounds are tested because m_shown is replaced before the model's rows are adjusted to
    // it.
    for (int row = 0; row < m_model->rowCount() && row < static_cast<int>(m_shown.size()); ++row) {
        QStandardItem *entry = m_model->item(row);
        const bool ticked = m_selection.isSelected(m_shown[row]->objectKey);
        // The check state is set in multiple pick only, since a row without that role is drawn
        // without a box. The rows are not user checkable, so Qt does not flip the box itself; a
        // click reaches activate and comes back here through m_selection.
        if (m_options.multiSelect) {
            const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
            if (entry->data(Qt::CheckStateRole) != state)
                entry->setData(state, Qt::CheckStateRole);
        }
        entry->setBackground(ticked ? QBrush(QColor::fromRgba(0xFFCDE8FF)) : QBrush());
    }
    const bool any = !m_selection.selection().empty();
    if (m_clear)
        m_clear->setEnabled(any);
    if (m_select)
        m_select->setEnabled(any);
}

void RecentItems::activate(int row)
{
    if (row < 0 || row >= static_cast<int>(m_shown.size()))
        return;
    // The pointer is copied because a callback below may lead to showCurrentList, which replaces
    // m_shown.
    const meta::PinnedItemPtr item = m_shown[row];
    // Multiple pick comes first: there a tap only toggles the tick, and onSelected waits for the
    // "Select" button. Otherwise onSelected takes the tap, and only without it is the item opened.
    if (m_options.multiSelect) {
        if (!canTickInRecentItems(item->objectKey))
            return;
        if (m_selection.isSelected(item->objectKey))
            m_selection.deselect(item->objectKey);
        else
            m_selection.select(item->objectKey);
        return;
    }
    if (m_options.onSelected) {
        m_options.onSelected(item->objectKey, item->title);
        return;
    }
    shell::runDetached(shell::Routes::openPinned(this, *item));
}

} // namespace pages

#include "moc_recent_items.cpp"
