/*
 * Holds the state behind two dialogs and a list of postings. The dialogs collect input, store an
 * answer and then emit closeRequested; a missing answer means cancelled. The list runs its loader
 * once, moves to a loaded, empty or failed phase, and tracks at most one selected posting, telling
 * the view which rows changed and the callback what is selected.
 */
#include "commands/valuation_transaction_dialogs.h"

#include "meta/results/err.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace commands {

const std::vector<std::string> &RollbackTransactionsDialogState::optionNames()
{
    // The server's rollback options, in the order of their enumeration (Expiry 0, Function 1).
    static const std::vector<std::string> names{"Expiry", "Function"};
    return names;
}

// An option that was never set has no entry and reads as unticked.
bool RollbackTransactionsDialogState::ticked(const std::string &name) const
{
    const auto found = std::find_if(m_flags.begin(), m_flags.end(), [&](const auto &flag) { return flag.first == name; });
    return found != m_flags.end() && found->second;
}

// An absent value counts as unticked. Entries stay in the list when unticked, so an option keeps
// the place of its first setting.
void RollbackTransactionsDialogState::setTicked(const std::string &name, std::optional<bool> ticked)
{
    const bool flag = ticked.value_or(false);
    const auto found = std::find_if(m_flags.begin(), m_flags.end(), [&](const auto &entry) { return entry.first == name; });
    if (found == m_flags.end())
        m_flags.emplace_back(name, flag);
    else
        found->second = flag;
    Q_EMIT changed();
}

// The order is that of first setting, not of optionNames(): ticking "Function" and then "Expiry"
// gives "Function", "Expiry".
std::vector<std::string> RollbackTransactionsDialogState::chosen() const
{
    std::vector<std::string> names;
    for (const auto &[name, flag] : m_flags)
        if (flag)
            names.push_back(name);
    return names;
}

void RollbackTransactionsDialogState::rollback()
{
    // With nothing ticked the answer is an empty list, which differs from the reset answer of
    // cancel(). It is stored before the signal, since a directly connected slot runs during the
    // emit.
    m_answer = chosen();
    Q_EMIT closeRequested();
}

void RollbackTransactionsDialogState::cancel()
{
    m_answer.reset();
    Q_EMIT closeRequested();
}

TransactionCommentDialogState::TransactionCommentDialogState(std::string comment, QObject *parent)
    : QObject(parent), m_text(std::move(comment))
{
}

void TransactionCommentDialogState::setText(std::string text)
{
    m_text = std::move(text);
}

void TransactionCommentDialogState::ok()
{
    // Trimmed only on OK, so m_text stays as typed: "  late fee " is answered as "late fee". A
    // blank text still gives an answer, an empty one, unlike cancel().
    m_answer = QString::fromStdString(m_text).trimmed().toStdString();
    Q_EMIT closeRequested();
}

void TransactionCommentDialogState::cancel()
{
    m_answer.reset();
    Q_EMIT closeRequested();
}

PostingsListState::PostingsListState(PostingsLoader loader, PostingSelection onSelected, QObject *parent)
    : QObject(parent), m_loader(std::move(loader)), m_onSelected(std::move(onSelected))
{
}

void PostingsListState::start()
{
    if (m_started)
        return;
    m_started = true;
    // The returned task is dropped; load reports through phaseChanged instead.
    static_cast<void>(load(QPointer<PostingsListState>(this)));
}

// Works through `self` alone, because the list may be destroyed while the loader is awaited.
QCoro::Task<void> PostingsListState::load(QPointer<PostingsListState> self)
{
    if (!self->m_loader) {
        self->m_phase = Phase::empty;
        Q_EMIT self->phaseChanged();
        co_return;
    }
    meta::Result<std::vector<PostingItem>> loaded = meta::Result<std::vector<PostingItem>>::empty();
    // The loader is kept here: the list may go while the load runs.
    const PostingsLoader loader = self->m_loader;
    // A std::exception from the loader becomes a failed result, so it reaches the failed phase
    // below instead of being lost with the dropped task.
    try {
        QCoro::Task<meta::Result<std::vector<PostingItem>>> loading = loader();
        loaded = co_await std::move(loading);
    } catch (const std::exception &error) {
        loaded = meta::Result<std::vector<PostingItem>>(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, error.what()));
    }
    // The pointer is null if the list was destroyed during the wait, so no member may be touched
    // before this test.
    if (!self)
        co_return;
    if (loaded.isFailure()) {
        const meta::FailurePtr &failure = loaded.error();
        // The failure's message is preferred, then its toString(), and the text is empty when
        // there is no failure object.
        self->m_error = QString::fromStdString(failure && failure->message() ? *failure->message()
                                                                             : failure ? failure->toString() : std::string());
        self->m_phase = Phase::failed;
    } else {
        // A success without a value counts as an empty list.
        self->m_postings = loaded.value() ? *loaded.value() : std::vector<PostingItem>();
        self->m_phase = self->m_postings.empty() ? Phase::empty : Phase::loaded;
    }
    Q_EMIT self->phaseChanged();
}

// The id counts only together with the type, so equal ids under different types are two postings.
bool PostingsListState::sameKey(const PostingItem &a, const PostingItem &b) const
{
    return a.objectType == b.objectType && a.postId == b.postId;
}

bool PostingsListState::isSelected(std::size_t row) const
{
    return m_selected && row < m_postings.size() && sameKey(m_postings[row], *m_selected);
}

// Tapping the selected row clears the selection; tapping another moves it. Comparing the rows
// before and after reports just those that changed: with row 0 selected, a tap on row 2 gives {0,
// 2}, and a second tap there gives {2} and passes an empty selection to the callback.
void PostingsListState::tap(std::size_t row)
{
    if (row >= m_postings.size())
        return;
    std::vector<bool> before(m_postings.size());
    for (std::size_t at = 0; at < m_postings.size(); ++at)
        before[at] = isSelected(at);
    if (isSelected(row))
        m_selected.reset();
    else
        m_selected = m_postings[row];
    std::vector<std::size_t> changedRows;
    for (std::size_t at = 0; at < m_postings.size(); ++at)
        if (before[at] != isSelected(at))
            changedRows.push_back(at);
    Q_EMIT rowsChanged(changedRows);
    if (m_onSelected)
        m_onSelected(m_selected);
}

QString PostingsListState::dateText(const QDateTime &date)
{
    // The day is taken in local time; 5 March 2024 reads "5/3/2024".
    return QLocale::c().toString(date.toLocalTime().date(), QStringLiteral("d/M/yyyy"));
}

} // namespace commands

#include "moc_valuation_transaction_dialogs.cpp"
