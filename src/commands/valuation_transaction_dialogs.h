#pragma once

// The states of the valuation transaction screens: the rollback options of a transaction, the
// transaction comment and the postings list of the financial tools. The screens (src/actions)
// show them and hand them the user's taps; every rule lives here.

#include "commands/financial_tools_views.h"

#include "meta/results/result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDateTime;

namespace commands {

// The rollback dialog: one flag per option, none at first. "Rollback" answers the options
// ticked, in the order they were first ticked; "Cancel" answers none; closing the dialog
// otherwise (its close button, a tap outside) leaves the answer none.
class RollbackTransactionsDialogState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The names of the rollback options (TransactionRollbackOptions), in enumeration order.
    static const std::vector<std::string> &optionNames();

    // The option's flag; false when it was never ticked.
    bool ticked(const std::string &name) const;
    // Stores the new flag of the option; none counts as false.
    void setTicked(const std::string &name, std::optional<bool> ticked);
    // The options whose flag is true, in the order they were first ticked.
    std::vector<std::string> chosen() const;

    // "Rollback": answers the chosen options and asks the view to close.
    void rollback();
    // "Cancel": answers none and asks the view to close.
    void cancel();
    const std::optional<std::vector<std::string>> &answer() const { return m_answer; }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    // In the order of first tick.
    std::vector<std::pair<std::string, bool>> m_flags;
    std::optional<std::vector<std::string>> m_answer;
};

// The transaction comment dialog: the text, starting with the given comment. "Ok" answers the
// text trimmed of surrounding white space; "Cancel" and the back button answer none.
class TransactionCommentDialogState final : public QObject {
    Q_OBJECT
public:
    explicit TransactionCommentDialogState(std::string comment, QObject *parent = nullptr);

    const std::string &text() const { return m_text; }
    void setText(std::string text);

    void ok();
    void cancel();
    const std::optional<std::string> &answer() const { return m_answer; }

Q_SIGNALS:
    void closeRequested();

private:
    std::string m_text;
    std::optional<std::string> m_answer;
};

// What the postings list loads its postings with.
using PostingsLoader = std::function<QCoro::Task<meta::Result<std::vector<PostingItem>>>()>;
// What receives the selection after every tap: the selected posting, none when deselected.
using PostingSelection = std::function<void(std::optional<PostingItem>)>;

// The postings list: the postings loaded once, and the selected posting (none at first). An
// entry is selected when its key (type and id) equals the selected posting's, so postings
// sharing a key highlight together. Tapping the selected entry clears the selection, another
// entry selects it; the callback receives the new selection.
class PostingsListState final : public QObject {
    Q_OBJECT
public:
    enum class Phase { pending, failed, empty, loaded };

    PostingsListState(PostingsLoader loader, PostingSelection onSelected, QObject *parent = nullptr);

    // Starts the load; later calls do nothing.
    void start();

    Phase phase() const { return m_phase; }
    // The failed load's text.
    const QString &errorText() const { return m_error; }
    const std::vector<PostingItem> &postings() const { return m_postings; }
    const std::optional<PostingItem> &selected() const { return m_selected; }
    bool isSelected(std::size_t row) const;
    // Out of range: nothing happens.
    void tap(std::size_t row);

    // The local date of a posting as day/month/year without leading zeros ("5/3/2024").
    static QString dateText(const QDateTime &date);

Q_SIGNALS:
    // The phase changed (the load finished).
    void phaseChanged();
    // The rows whose highlight changed with a tap.
    void rowsChanged(std::vector<std::size_t> rows);

private:
    static QCoro::Task<void> load(QPointer<PostingsListState> self);
    bool sameKey(const PostingItem &a, const PostingItem &b) const;

    PostingsLoader m_loader;
    PostingSelection m_onSelected;
    bool m_started = false;
    Phase m_phase = Phase::pending;
    QString m_error;
    std::vector<PostingItem> m_postings;
    std::optional<PostingItem> m_selected;
};

} // namespace commands
