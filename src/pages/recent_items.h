#pragma once

// The user's recently viewed items as a list: the rules that choose and combine what it
// shows, and the view over the recent list of the pinned-items service.

#include "lists/selection_controller.h"
#include "meta/keys/pinned_item.h"
#include "meta/records/stash_status.h"
#include "pages/pinned_item_forms.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QModelIndex;

namespace pages {

inline const QString recentItemsLoadingText = QStringLiteral("loading ...");
inline const QString noRecentItemsText = QStringLiteral("No recent items.\n\nOpen a view to get started.");
inline const QString recentItemsTitle = QStringLiteral("Recent Items");

// The items the list shows: with an object type exactly the items of that type; without one the
// available items whose key names an existing item, in the list's order.
std::vector<meta::PinnedItemPtr> recentItemsToShow(const std::vector<meta::PinnedItemPtr> &items,
                                                   std::optional<miravolt_api::ObjectType> objectType,
                                                   const ItemAvailability &availability);

// Whether a key can be ticked: the combined key carries integer ids only, so a key without one
// (a saved filter's text id) stays out of a multiple pick.
bool canTickInRecentItems(const miravolt_api::ObjectKey &key);

// One key for the ticked keys: the first one's type and the integer ids in the order they were
// ticked, "[15, 12]", as its string value. None when nothing is ticked.
std::optional<miravolt_api::ObjectKey> combinedSelectionKey(const std::vector<miravolt_api::ObjectKey> &ticked);

// Whether a tile marks its item as stashed: any stash status but an unchanged cached copy.
bool showsStashedMarker(const std::optional<meta::StashItemStatus> &status);

struct RecentItemsOptions {
    std::optional<miravolt_api::ObjectType> objectType;
    // Receives a tapped item's key and title, or the combined key of "Select" and its string
    // form; without it a tapped item is opened.
    std::function<void(const miravolt_api::ObjectKey &, const QString &)> onSelected;
    bool multiSelect = false;
    bool showTitle = false;
};

class RecentItems final : public QWidget {
    Q_OBJECT
public:
    explicit RecentItems(RecentItemsOptions options = {}, QWidget *parent = nullptr);
    ~RecentItems() override;

    // Loads the recent list again (the list's pull to refresh).
    void refresh();
    // The status text shown in place of the list; empty while the list shows.
    QString statusText() const;
    QListView *listView() const { return m_list; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *selectButton() const { return m_select; }
    lists::SelectionController<miravolt_api::ObjectKey> &selection() { return m_selection; }
    const std::vector<meta::PinnedItemPtr> &shownItems() const { return m_shown; }
    // A tap on the row of that index.
    void activate(int row);
    // Shows the recent list value as it stands.
    void showCurrentList();
    // Marks or unmarks the tile of that item (the same instance) as stashed.
    void setStashed(const meta::PinnedItemPtr &item, bool stashed);
    bool isMarkedStashed(int row) const;

private:
    void showTicks();
    // With features in development on, asks the record store for every tile's stash status.
    void askStashStatuses();

    RecentItemsOptions m_options;
    lists::SelectionController<miravolt_api::ObjectKey> m_selection;
    int m_selectionSubscription = 0;
    std::vector<meta::PinnedItemPtr> m_shown;
    QLabel *m_status = nullptr;
    QLabel *m_title = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QWidget *m_buttons = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_select = nullptr;
};

} // namespace pages
