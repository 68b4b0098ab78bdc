#pragma once

// The screens of an asset's valuation transactions: the rollback dialog, the transaction
// comment dialog and the postings list of the financial tools. Their rules live in
// commands (valuation_transaction_dialogs.h); these only show them.

#include "commands/valuation_transaction_dialogs.h"

#include <QAbstractListModel>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QListView;
class QPlainTextEdit;

namespace actions {

// "Rollback": the question, one tick per rollback option and "Cancel" / "Rollback"; 30 % of
// the window wide.
class RollbackValuationTransactionsView final : public QWidget {
    Q_OBJECT
public:
    explicit RollbackValuationTransactionsView(std::shared_ptr<commands::RollbackTransactionsDialogState> state,
                                               QWidget *parent = nullptr);

    commands::RollbackTransactionsDialogState &state() const { return *m_state; }
    QLabel *title() const { return m_title; }
    QLabel *text() const { return m_text; }
    // The tick of the option `name`; null for an unknown one.
    QCheckBox *option(const QString &name) const;
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *rollbackButton() const { return m_rollback; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<commands::RollbackTransactionsDialogState> m_state;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    std::vector<QCheckBox *> m_options;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_rollback = nullptr;
};

// "Transaction Comment": the field "Comment" and "Cancel" / "Ok"; 30 % of the window wide.
class AssetTransactionCommentView final : public QWidget {
    Q_OBJECT
public:
    explicit AssetTransactionCommentView(std::shared_ptr<commands::TransactionCommentDialogState> state,
                                         QWidget *parent = nullptr);

    commands::TransactionCommentDialogState &state() const { return *m_state; }
    QLabel *title() const { return m_title; }
    QLabel *label() const { return m_label; }
    QPlainTextEdit *comment() const { return m_comment; }
    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<commands::TransactionCommentDialogState> m_state;
    QLabel *m_title = nullptr;
    QLabel *m_label = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_ok = nullptr;
};

// The rows of a postings list: one per posting, its description (DisplayRole), its date text
// and whether it is selected. Rows come once the load has finished; a selection change
// updates the rows whose highlight changed.
class PostingsListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DateTextRole = Qt::UserRole + 1, SelectedRole };

    explicit PostingsListModel(commands::PostingsListState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    commands::PostingsListState *m_state;
    int m_rows = 0;
};

// The postings list: a progress indicator while loading, the failure in red, "No postings
// found" in grey, else the postings (a tap selects or deselects one). 80 % of the window high.
class PostingsList final : public QWidget {
    Q_OBJECT
public:
    PostingsList(commands::PostingsLoader loader, commands::PostingSelection onSelected, QWidget *parent = nullptr);

    commands::PostingsListState &state() const { return *m_state; }
    PostingsListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    QWidget *progress() const { return m_progress; }
    QLabel *message() const { return m_message; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPhase();

    commands::PostingsListState *m_state;
    PostingsListModel *m_model;
    QListView *m_view;
    QWidget *m_progress;
    QLabel *m_message;
};

// Installs the three behind their hooks: the rollback dialog behind
// commands::CommandDependencies::rollbackTransactionsDialog, the comment dialog and the
// postings list (over the server's postings) behind commands::FinancialToolsViews. After
// commands::installCommandViews.
void installValuationTransactionViews();

} // namespace actions
