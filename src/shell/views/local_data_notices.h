#pragma once

// What the root tells the user about the local data: the notices of the local files
// (store::tellFileNotice: a damaged file set aside, a connection's data that could not be
// deleted), each in a common dialog over the root once its window shows, and the question
// asked before a sign-out deletes edits that were never sent.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QWidget;

namespace store {
struct FileNotice;
}

namespace shell {

// While it lives it is the presenter of the file notices (notices that waited are shown when
// it is made); `host` is the root the dialogs stand over.
class LocalDataNotices final : public QObject {
    Q_OBJECT
public:
    explicit LocalDataNotices(QWidget *host);
    ~LocalDataNotices() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present(const store::FileNotice &notice);
    void showWaiting();

    QPointer<QWidget> m_host;
    // Notices that came while the host's window was hidden.
    std::vector<std::pair<QString, QString>> m_waiting;
};

// The question before a sign-out: none when no unsent edit is in the stash; `unsentEdits`
// none when the stash could not be read.
std::optional<QString> signOutQuestion(std::optional<std::size_t> unsentEdits);

// Signs out, first asking in `context` (confirmationDialog) when the stash holds edits that
// were never sent, which the sign-out deletes from this computer; "No" keeps everything.
QCoro::Task<void> signOutAsking(QWidget *context);

} // namespace shell
