#pragma once

// The job cards: BuildList, the Import page's scrolling list of import jobs, a QListView over
// JobCardListModel whose rows are updated in place at each refresh (selection and scroll stay),
// drawn by one tile per card kind (the ImportTile family). The card's parts, which the
// Downloads page shares for its offline downloads, are TitleHeaderBar (icon, title, the
// DeleteImport "Remove" button and the OpenErrorOutputButton "Open error summary" button) and
// ProgressBar. What a card shows and does is jobs/job_card_rules.h.

#include "jobs/job_card_rules.h"
#include "jobs/import_job_state.h"
#include "jobs/pages/keyed_rows.h"
#include "lists/selection_controller.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <string>
#include <vector>

namespace jobs_pages {

// The cards of a list, one row per job, in the tracker's order.
class JobCardListModel final : public KeyedListModel {
    Q_OBJECT

public:
    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Takes the new cards: a row whose job is still listed is updated in place, a job gone
    // leaves, a new one is inserted where it belongs.
    void setCards(std::vector<jobs::JobCard> cards);
    const jobs::JobCard &card(int row) const { return m_cards.at(std::size_t(row)); }
    int rowOf(const std::string &jobId) const;

private:
    std::vector<jobs::JobCard> m_cards;
};

// Where a card's parts lie inside its row's rectangle.
struct JobCardGeometry {
    QRect icon, title, remove, errorSummary, status, description, error, progress;
};

// The card of one kind of job: the parts every card has, and its own bottom part.
class ImportTile {
public:
    virtual ~ImportTile() = default;
    // The bar, or what the kind shows in its place.
    virtual void buildProgress(QPainter &painter, const QRect &area, const jobs::JobCard &card) const;
    static const ImportTile &forKind(jobs::JobCardKind kind);
};
class CSVImportTile final : public ImportTile {};
class ImportDocumentTile final : public ImportTile {};
class RetireAssetsTile final : public ImportTile {};
class GeoUpdateTile final : public ImportTile {};
// A paused GeoPackage import shows "Prepare import" in place of its bar.
class GeoPackageImportTile final : public ImportTile {
public:
    void buildProgress(QPainter &painter, const QRect &area, const jobs::JobCard &card) const override;
    // Where the outlined "Prepare import" button lies in the bottom part's strip.
    static QRect prepareImportButton(const QRect &area, const QFont &font);
};

// The parts the Downloads page shares.
struct TitleHeaderBar {
    static void paint(QPainter &painter, const JobCardGeometry &geometry, const jobs::JobCard &card, const QFont &font);
};
struct DeleteImport {
    static constexpr const char *tooltip = "Remove";
    static void paint(QPainter &painter, const QRect &area);
    static QCoro::Task<void> press(jobs::JobCard card) { return jobs::removeJob(card); }
};
struct OpenErrorOutputButton {
    static constexpr const char *tooltip = "Open error summary";
    static void paint(QPainter &painter, const QRect &area, const jobs::JobCard &card);
    static QCoro::Task<jobs::ErrorFileOutcome> press(jobs::JobCard card) { return jobs::viewErrorFile(std::move(card)); }
};
struct ProgressBar {
    static void paint(QPainter &painter, const QRect &area, const jobs::JobCard &card);
};

QColor cardColour(jobs::CardColour colour);

// Draws the cards and turns a click into the part's action.
class ImportTileDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    ImportTileDelegate(lists::SelectionController<std::string> &selection, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static JobCardGeometry geometry(const QRect &row, const jobs::JobCard &card, const QFont &font);

private:
    lists::SelectionController<std::string> &m_selection;
};

// The scrolling list of import cards over the page's selection of job ids.
class BuildList final : public QListView {
    Q_OBJECT

public:
    BuildList(lists::SelectionController<std::string> &selection, QWidget *parent = nullptr);
    ~BuildList() override;

    void setStates(const std::vector<jobs::ImportJobStatePtr> &states);
    // Shows the import tracker's list now and after each of its changes.
    void followImportTracker();
    JobCardListModel &cards() { return *m_model; }
    // The rectangle of a card's part, in the viewport (tests click there).
    JobCardGeometry geometryOf(int row) const;

private:
    JobCardListModel *m_model;
    ImportTileDelegate *m_delegate;
    lists::SelectionController<std::string> &m_selection;
    int m_subscription = -1;
};

} // namespace jobs_pages
