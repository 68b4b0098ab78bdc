/*
 * Brings news about local data to the user. File notices go into a queue that is emptied into
 * dialogs as soon as the host is visible, either when a notice arrives or when the host's show
 * event comes. Separately, a sign-out first counts the stash's entries and asks for consent unless
 * the count is known to be zero.
 */
#include "shell/views/local_data_notices.h"

#include "shell/views/common_dialog.h"

#include "api/signin/session_actions.h"
#include "store/file_notices.h"
#include "store/record_store.h"
#include "widgets/dialogs/message_dialog.h"

#include <QEvent>
#include <QWidget>

namespace shell {

LocalDataNotices::LocalDataNotices(QWidget *host) : QObject(host), m_host(host)
{
    // The host is shown with its window, wherever it stands by then.
    if (host)
        host->installEventFilter(this);
    store::setFileNoticePresenter([this](const store::FileNotice &notice) { present(notice); });
}

LocalDataNotices::~LocalDataNotices()
{
    // The presenter holds a bare pointer to this object, so it must be removed before the object
    // goes.
    store::setFileNoticePresenter({});
}

void LocalDataNotices::present(const store::FileNotice &notice)
{
    m_waiting.emplace_back(QString::fromStdString(notice.title), QString::fromStdString(notice.message));
    showWaiting();
}

void LocalDataNotices::showWaiting()
{
    if (!m_host || !m_host->isVisible())
        return;
    // The queue is emptied before the first dialog opens, so a notice or show event arriving
    // meanwhile neither repeats a dialog nor changes the list being walked.
    std::vector<std::pair<QString, QString>> shown;
    shown.swap(m_waiting);
    for (const auto &[title, message] : shown)
        showCommonDialog(m_host, DialogType::warning, title, message, {DialogAction{QStringLiteral("Ok")}}, true);
}

bool LocalDataNotices::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_host)
        showWaiting();
    return QObject::eventFilter(watched, event);
}

std::optional<QString> signOutQuestion(std::optional<std::size_t> unsentEdits)
{
    // Only a known zero skips the question: 0 gives none, 1 the singular text, 3 "3 edits", and an
    // unknown count its own warning.
    if (unsentEdits && *unsentEdits == 0)
        return std::nullopt;
    const QString tail = QStringLiteral(" Signing out deletes them from this computer, with the offline copy. Sign out anyway?");
    if (!unsentEdits)
        return QStringLiteral("The stash could not be read: it may hold edits that were never sent.") + tail;
    if (*unsentEdits == 1)
        return QStringLiteral("The stash holds 1 edit that was never sent.") + tail;
    return QStringLiteral("The stash holds %1 edits that were never sent.").arg(*unsentEdits) + tail;
}

QCoro::Task<void> signOutAsking(QWidget *context)
{
    QPointer<QWidget> guard(context);
    std::optional<std::size_t> unsent;
    // A failed read leaves the count empty, which leads to the question and not to a silent
    // sign-out.
    try {
        unsent = (co_await store::recordStore().index()).size();
    } catch (const std::exception &) {
    }
    if (const std::optional<QString> question = signOutQuestion(unsent)) {
        // Without a widget to ask in, a needed question counts as refused.
        if (!guard)
            co_return;
        const bool yes = co_await widgets::confirmationDialog(guard, *question);
        if (!yes)
            co_return;
    }
    api::signOut.dispatch();
}

} // namespace shell

#include "moc_local_data_notices.cpp"
