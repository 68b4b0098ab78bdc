/*
 * Shows the user's favourites as a list with icons and opens the one that is clicked. The
 * favourites model supplies the items; its changed signal sends the current list to
 * FavoriteSectionRows::sync, which turns the difference into row inserts, moves, removals and
 * updates, so the view need not be reset. The rows then serve text, icon and key to the view,
 * while the delegate limits their height. A click maps the row back to its item and hands it to
 * the router.
 */
#include "admin/favorite_section.h"

#include "admin/favourites_model.h"
#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"
#include "pages/pinned_item_forms.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"
#include "wire/forms/message_equality.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace admin {

namespace {

constexpr int favoriteSectionIconSize = 20;
constexpr int favoriteSectionTextPixels = 15;
constexpr int favoriteSectionMaxLines = 3;

// Identity of a row in sync(): two items with this key in common count as the same favourite even
// if their descriptions differ.
std::string favoriteSectionKeyOf(const miravolt_api::UserHistoryItem &item)
{
    return meta::objectKeyString(item.link().objectkey());
}

QPixmap favoriteSectionIcon(miravolt_api::ObjectType type)
{
    const widgets::IconSpec spec = widgets::objectTypeIconSpec(type, favoriteSectionIconSize, false, false);
    if (spec.kind == widgets::IconSpec::Kind::Default || spec.kind == widgets::IconSpec::Kind::None) {
        // Material "star" in amber for types without an icon of their own.
        const widgets::Glyph star{widgets::IconFont::Material, 0xe838};
        return widgets::glyphPixmap(star, favoriteSectionIconSize, QColor(0xFF, 0xC1, 0x07));
    }
    widgets::ObjectTypeIcon icon(type, {.size = favoriteSectionIconSize, .dark = false});
    icon.resize(favoriteSectionIconSize, favoriteSectionIconSize);
    QPixmap drawn(favoriteSectionIconSize, favoriteSectionIconSize);
    drawn.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the transparent fill behind the icon.
    icon.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    return drawn;
}

// Rows of up to three lines of text beside the icon.
class FavoriteSectionDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics metrics(option.font);
        // The 12 matches the 6 px padding above and below an item in the list's style sheet. With
        // a line spacing of 18 the cap is 18 * 3 + 12 = 66 px; shorter rows keep their own height.
        size.setHeight(std::min(size.height(), metrics.lineSpacing() * favoriteSectionMaxLines + 12));
        return size;
    }
};

} // namespace

int FavoriteSectionRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FavoriteSectionRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const miravolt_api::UserHistoryItem &shown = m_items[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(shown.link().linkdescription());
    case Qt::DecorationRole:
        return favoriteSectionIcon(favoriteSectionIconType(shown));
    case Qt::UserRole:
        return QString::fromStdString(favoriteSectionKeyOf(shown));
    default:
        return {};
    }
}

// Works on the rows in place, each change between its begin and end call. Held A B C against new C
// A D: B is removed, C moves from 1 to 0, A already stands at 1, and D is inserted at 2.
// Afterwards the rows equal the new list in order and content.
void FavoriteSectionRows::sync(const std::vector<miravolt_api::UserHistoryItem> &items)
{
    // Rows whose key is gone leave first, from the bottom up.
    for (int row = rowCount() - 1; row >= 0; --row) {
        const std::string key = favoriteSectionKeyOf(m_items[std::size_t(row)]);
        const bool kept = std::ranges::any_of(items, [&key](const auto &item) { return favoriteSectionKeyOf(item) == key; });
        // Going downwards, an erase does not shift the rows still to be tested.
        if (!kept) {
            beginRemoveRows({}, row, row);
            m_items.erase(m_items.begin() + row);
            endRemoveRows();
        }
    }
    for (std::size_t at = 0; at < items.size(); ++at) {
        const std::string key = favoriteSectionKeyOf(items[at]);
        // Rows before this index are already placed, so the search skips them; a key that comes
        // twice in the new list therefore gets a second row.
        const auto found = std::find_if(m_items.begin() + std::ptrdiff_t(std::min(at, m_items.size())), m_items.end(),
                                        [&key](const auto &held) { return favoriteSectionKeyOf(held) == key; });
        const int row = int(at);
        if (found == m_items.end()) {
            beginInsertRows({}, row, row);
            m_items.insert(m_items.begin() + row, items[at]);
            endInsertRows();
            continue;
        }
        const int from = int(found - m_items.begin());
        if (from != row) {
            // The row found lies further down, so this is always a move up and the destination is
            // simply the target row. Qt refuses to move a row onto itself, hence the test above.
            beginMoveRows({}, from, from, {}, row);
            miravolt_api::UserHistoryItem moved = std::move(*found);
            m_items.erase(found);
            m_items.insert(m_items.begin() + row, std::move(moved));
            endMoveRows();
        }
        if (!wire::messagesEqual(m_items[at], items[at])) {
            m_items[at] = items[at];
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    // Later duplicates of a key already placed.
    if (m_items.size() > items.size()) {
        // Held A A against a new single A: both pass the first loop, the first is placed at 0 and
        // the second is cut here.
        beginRemoveRows({}, int(items.size()), rowCount() - 1);
        m_items.resize(items.size());
        endRemoveRows();
    }
}

miravolt_api::ObjectType favoriteSectionIconType(const miravolt_api::UserHistoryItem &item)
{
    const miravolt_api::ObjectType type = item.link().objectkey().objecttype();
    if (type == miravolt_api::ObjectType_Filter && !item.link().parameters().empty())
        return meta::objectTypeFromName(item.link().parameters());
    return type;
}

meta::PinnedItem favoriteSectionPinnedItem(const miravolt_api::UserHistoryItem &item)
{
    return pages::pinnedItemFromHistory(item);
}

FavoriteSection::FavoriteSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FavoriteSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QLabel(QStringLiteral("Favourites"), this);
    m_header->setObjectName(QStringLiteral("favouritesHeader"));
    QFont bold = m_header->font();
    bold.setPixelSize(favoriteSectionTextPixels);
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setContentsMargins(12, 10, 12, 10);
    column->addWidget(m_header);

    m_rows = new FavoriteSectionRows(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("favouritesList"));
    m_list->setModel(m_rows);
    // setItemDelegate() takes no ownership, so the list is made the delegate's parent.
    m_list->setItemDelegate(new FavoriteSectionDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setIconSize(QSize(favoriteSectionIconSize, favoriteSectionIconSize));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setMouseTracking(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListView::item { padding: 6px 8px; }"
                                         "QListView::item:hover { background: #E3F2FD; }"));
    QFont text = m_list->font();
    text.setPixelSize(favoriteSectionTextPixels);
    m_list->setFont(text);
    column->addWidget(m_list, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        shell::runDetached(shell::Routes::openPinned(this, favoriteSectionPinnedItem(m_rows->item(index.row()))));
    });
    pages::FavouritesModel &model = pages::favouritesModel();
    // Connected before the load starts so that its changed signal is not missed; the direct sync
    // shows what the model already holds in the meantime.
    connect(&model, &pages::FavouritesModel::changed, this, [this] { m_rows->sync(pages::favouritesModel().favourites()); });
    m_rows->sync(model.favourites());
    // Only admin's own model is asked to load here; with another one the section just follows its
    // changes.
    if (auto *served = qobject_cast<FavouritesModel *>(&model))
        shell::runDetached(served->load());
}

} // namespace admin

#include "moc_favorite_section.cpp"
