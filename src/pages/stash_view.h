#pragma once

// The stash list: one row per stash entry with its state and server job; a row opens its
// record, its leading button shows and clears its error, its delete button (shown while the
// pointer is over the row) asks before removing it. StashPage frames it as the page "Stash".

#include "pages/stash_rules.h"

#include <QAbstractListModel>
#include <QWidget>

#include <map>

class QListView;
class QStackedLayout;
class QToolButton;

namespace pages {

struct StashRow {
    store::StashEntryInfo entry;
    std::optional<miravolt_api::JobState> job;
};

class StashEntryModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const std::vector<StashRow> &rows() const { return m_rows; }
    // The whole list read again.
    void setEntries(std::vector<store::StashEntryInfo> entries, const std::map<std::string, miravolt_api::JobState> &jobs);
    // The jobs changed: rows whose job differs are updated in place.
    void setJobs(const std::map<std::string, miravolt_api::JobState> &jobs);

private:
    std::vector<StashRow> m_rows;
};

class StashView final : public QWidget {
    Q_OBJECT

public:
    explicit StashView(QWidget *parent = nullptr);

    // Reads the entries again (the pull-to-refresh's action).
    void refresh();
    StashEntryModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    bool showsEmptyText() const;
    // The row's widget (leading button "stashLeading", delete button "stashDelete").
    QWidget *rowWidget(int row) const;

    // What the row's parts do.
    void openEntry(int row);
    QCoro::Task<void> showError(int row);
    QCoro::Task<void> askToDelete(int row);
    // Without a question; only a completed job's entry ("Remove" in its context menu).
    void removeCompleted(int row);

Q_SIGNALS:
    void entriesShown();

protected:
    // Pulling the list (or the empty text) down by the mouse or a finger reads the entries again.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> updateEntries();
    void updateJobs();
    void rebuildRows();
    std::map<std::string, miravolt_api::JobState> jobsOf(const std::vector<store::StashEntryInfo> &entries) const;

    StashEntryModel *m_model;
    QListView *m_list;
    QWidget *m_empty;
    QStackedLayout *m_stack;
    int m_generation = 0;
    std::optional<int> m_pullStart;
};

class StashPage final : public QWidget {
    Q_OBJECT

public:
    explicit StashPage(QWidget *parent = nullptr);

    StashView *view() const { return m_view; }
    // Null when the server has no offline functionality.
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *helpButton() const { return m_help; }
    void showExplanation();

private:
    StashView *m_view;
    QToolButton *m_download = nullptr;
    QToolButton *m_help;
};

} // namespace pages
