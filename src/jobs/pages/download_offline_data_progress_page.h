#pragma once

// The Downloads page (route "/downloads"): the map tile stores kept on the device, each with its
// tile count and the bar of a running map tile download into it, followed by the server's
// offline-data download jobs. Jobs are selected by a tap, Control+A (all or none) and removed
// by "Remove" or the Delete key; a store is emptied or deleted from its card. What the page
// shows and does is jobs/downloads_page_rules.h; the list is BuildDownloadingList, a QListView
// over DownloadingListModel whose rows are updated in place (selection and scroll stay).

#include "jobs/job_card_rules.h"
#include "jobs/pages/import_tiles.h"
#include "jobs/downloads_page_rules.h"
#include "lists/selection_controller.h"
#include "store/tile_download_progress.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace meta {
class ProgressTrackerController;
class ProgressTrackerModel;
} // namespace meta

namespace shell {
class DownloadProvider;
}

namespace widgets {
class ProgressCircle;
}

namespace jobs {
class TileStoreListener;
}

namespace jobs_pages {

// One row of the list: a tile store or an offline download job.
struct DownloadRow {
    enum class Kind { Store, Job };
    Kind kind = Kind::Job;
    // The store's name or the job's id.
    std::string id;
    // A store's tile count text (empty while unknown).
    QString countText;
    // A job's card and, for a copy fetched incompletely, what was missed.
    jobs::JobCard card;
    std::optional<std::string> incompleteReason;

    std::string key() const { return (kind == Kind::Store ? "store:" : "job:") + id; }
};

class DownloadingListModel final : public KeyedListModel {
    Q_OBJECT

public:
    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Takes the new rows: a row still listed is updated in place, one gone leaves, a new one is
    // inserted where it belongs.
    void setRows(std::vector<DownloadRow> rows);
    // Sets the count text of a store's row, if listed.
    void setCountText(const std::string &store, const QString &text);
    const DownloadRow &row(int at) const { return m_rows.at(std::size_t(at)); }
    int rowOf(const std::string &key) const;

private:
    std::vector<DownloadRow> m_rows;
};

// The bar of a tile store card, following the provider's running download.
struct BuildStoreProgressBar {
    static void paint(QPainter &painter, const QRect &area, const jobs::StoreProgressLook &look, const QFont &font);
};

// The card of one tile store: icon, name, count over "Total Tiles", the delete button; below,
// its BuildStoreProgressBar.
struct StoreTileView {
    struct Geometry {
        QRect icon, name, count, totalTiles, button, progress;
    };
    static Geometry geometry(const QRect &row, const QFont &font);
    static void paint(QPainter &painter, const QRect &row, const DownloadRow &store, const jobs::StoreProgressLook &look,
                      const QFont &font);
    // The button's action: deletes the store or removes its tiles.
    static void press(const DownloadRow &store);
};

// The card of one offline download: the shared header, the status line, the error lines and
// the shared progress bar.
class DownloadOfflineTile {
public:
    virtual ~DownloadOfflineTile() = default;
    static JobCardGeometry geometry(const QRect &row, const DownloadRow &job, const QFont &font);
    void paint(QPainter &painter, const QRect &row, const DownloadRow &job, bool selected, const QFont &font) const;
};
// The card of a DownloadOfflineDataJobState.
class DownloadDataUpdateTile final : public DownloadOfflineTile {};

class DownloadingListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    DownloadingListDelegate(lists::SelectionController<std::string> &selection, QObject *parent = nullptr);

    // The look of a store's bar (set by the page from the provider).
    std::function<jobs::StoreProgressLook(const std::string &store)> progressLook;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    lists::SelectionController<std::string> &m_selection;
};

// The scrolling list: the tile stores, then the jobs. A downward drag at its top is a pull.
class BuildDownloadingList final : public QListView {
    Q_OBJECT

public:
    BuildDownloadingList(lists::SelectionController<std::string> &selection, QWidget *parent = nullptr);
    ~BuildDownloadingList() override;

    DownloadingListModel &rows() { return *m_model; }
    DownloadingListDelegate &delegate() { return *m_delegate; }
    // The rectangle of a row, and of a store card's button, in the viewport (tests click there).
    QRect rowRect(int row) const;
    QRect storeButtonRect(int row) const;

Q_SIGNALS:
    void pulled();
    // A key press the page handles (Control+A, Delete).
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    DownloadingListModel *m_model;
    DownloadingListDelegate *m_delegate;
    lists::SelectionController<std::string> &m_selection;
    int m_subscription = -1;
    std::optional<int> m_pressY;
};

class DownloadOfflineDataProgressPage final : public QWidget {
    Q_OBJECT

public:
    explicit DownloadOfflineDataProgressPage(QWidget *parent = nullptr);
    ~DownloadOfflineDataProgressPage() override;

    bool loaded() const { return m_loaded; }
    // The list, shown once the first refresh has finished while there is something to list.
    BuildDownloadingList *list() const { return m_list; }
    // What the body shows: "Loading ...", the empty area or the list.
    QWidget *shownBody() const;
    QPushButton *removeButton() const { return m_remove; }
    QWidget *appBar() const { return m_appBar; }
    lists::SelectionController<std::string> &selection() { return *m_selection; }
    const std::vector<std::string> &stores() const { return m_stores; }
    meta::ProgressTrackerController &progressController() { return *m_progressController; }
    bool refreshing() const { return m_refreshing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> loadJobStateData();
    QCoro::Task<void> onRefresh();
    void onUpdated();
    void rebuild();
    void rebuildRows();
    QCoro::Task<void> readCount(std::string store);
    void handleKey(int key, Qt::KeyboardModifiers modifiers);
    void onDelete();
    void followProvider();
    void placeFloating();
    std::vector<std::string> listedJobIds() const;

    std::unique_ptr<meta::ProgressTrackerController> m_progressController;
    std::unique_ptr<meta::ProgressTrackerModel> m_progressModel;
    std::unique_ptr<lists::SelectionController<std::string>> m_selection;
    jobs::TileStoreListener *m_listener;
    QPointer<shell::DownloadProvider> m_provider;
    std::shared_ptr<store::TileDownloadProgressStream> m_stream;
    std::optional<store::TileDownloadProgress> m_progress;
    std::vector<std::string> m_stores;
    std::size_t m_jobCount = 0;
    bool m_loaded = false;
    bool m_refreshing = false;
    int m_selectionSubscription = -1;
    int m_loadingPressY = 0;

    QWidget *m_appBar = nullptr;
    QWidget *m_body = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    BuildDownloadingList *m_list = nullptr;
    QPushButton *m_remove = nullptr;
    widgets::ProgressCircle *m_spinner = nullptr;
};

} // namespace jobs_pages
