#pragma once

// What both record grids of the wide list share: the rows of a `RecordGridModel` drawn by the
// hoverable cell, the hovered row following the pointer, and the taps: a check box ticks its
// row, the valuation cell offers its tasks, and any other cell opens its `CellValue`.

#include "lists/record_grid_model.h"

#include <QTableView>

namespace lists {

class RecordGridView : public QTableView {
    Q_OBJECT

public:
    explicit RecordGridView(QWidget *parent = nullptr);

    RecordGridModel *gridModel() const { return m_model; }
    // The widget commands refresh after a selection change (the wide layout); this view by default.
    void setListContext(QWidget *context) { m_listContext = context; }
    QWidget *listContext() const { return m_listContext ? m_listContext : const_cast<RecordGridView *>(this); }

    // A tap on the cell (what a click does).
    virtual void tapCell(const QModelIndex &index);
    // Another page, filter or merge of the same data source.
    virtual void setRows(std::vector<GridRow> rows, RecordGridModel::RowChange change = RecordGridModel::RowChange::Replaced);

Q_SIGNALS:
    // A valuation task menu was shown (and closed again once a task ran).
    void taskMenuShown(QMenu *menu);

protected:
    void setGridModel(RecordGridModel *model);
    bool viewportEvent(QEvent *event) override;
    // A check box tap; the resizable grid keeps its row selection in step.
    virtual void toggleRow(int row);

private:
    void showValuationTasks(const QModelIndex &index);

    RecordGridModel *m_model = nullptr;
    QPointer<QWidget> m_listContext;
};

// The valuation transaction tasks: the registered "rollback_transactions" ("Rollback
// Transactions") and "add_transactions_comment" ("Add comment") commands, run for the
// transaction `key` under its parent `key2` with an empty caller record.
void rollbackTransaction(QWidget *context, const miravolt_api::ObjectKey &key,
                         const std::optional<miravolt_api::ObjectKey> &key2);
void addTransactionComments(QWidget *context, const miravolt_api::ObjectKey &key,
                            const std::optional<miravolt_api::ObjectKey> &key2);

} // namespace lists
