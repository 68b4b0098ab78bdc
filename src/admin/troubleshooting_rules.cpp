/*
 * Supplies the texts and the two repairs behind the troubleshooting page. Folders come from the
 * platform and hosts from the session, and troubleShootingRows joins them with the program
 * arguments into a fixed list in which an unknown value is an empty text. The clearing runs in a
 * set order, session cache, document files, then the local database, and gives back one failure,
 * or null when both awaited steps succeed.
 */
#include "admin/troubleshooting_rules.h"

#include "api/session/session_model.h"
#include "documents/files/local_document_files.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/settings/settings_store.h"
#include "store/record_store.h"

#include <QStandardPaths>

#include <memory>

namespace admin {
namespace {

// Qt returns an empty path when it cannot determine the location; that becomes no value here.
std::optional<QString> troubleShootingFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// The services session wins when both exist. The pointer is borrowed from the session, so use it
// at once and do not keep it across a change of session.
const api::SessionInfo *troubleShootingSessionInfo(const api::SessionModel &session)
{
    if (session.servicesSession())
        return &session.servicesSession()->sessionInfo();
    if (session.apiSession())
        return &session.apiSession()->sessionInfo();
    return nullptr;
}

// The failure goes into a shared slot, not a return value, and the first one stored is kept.
// Holding the shared_ptr by value keeps the slot alive as long as this coroutine.
QCoro::Task<void> clearDocumentFilesReporting(std::shared_ptr<meta::FailurePtr> failure)
{
    const meta::Result<> cleared = co_await documents::clearDocumentCache();
    if (cleared.error()) {
        meta::consolePrint("Troubleshooting: the document files were not cleared: " + cleared.error()->toString());
        if (!*failure)
            *failure = cleared.error();
    }
}

} // namespace

TroubleShootingFolders platformTroubleShootingFolders()
{
    return {
        .data = troubleShootingFolder(QStandardPaths::AppDataLocation),
        .documents = troubleShootingFolder(QStandardPaths::DocumentsLocation),
        .application = std::nullopt,
        .temporary = troubleShootingFolder(QStandardPaths::TempLocation),
        .downloads = troubleShootingFolder(QStandardPaths::DownloadLocation),
    };
}

// All eight rows are present even when signed out; without a session info both hosts are empty.
// Arguments "-a" and "-b" show as "-a;-b".
std::vector<std::pair<QString, QString>> troubleShootingRows(const TroubleShootingFolders &folders,
                                                             const QStringList &programArguments,
                                                             const api::SessionModel &session)
{
    const api::SessionInfo *info = troubleShootingSessionInfo(session);
    return {
        {QStringLiteral("Data"), folders.data.value_or(QString())},
        {QStringLiteral("Documents"), folders.documents.value_or(QString())},
        {QStringLiteral("Application"), folders.application.value_or(QString())},
        {QStringLiteral("Temporary"), folders.temporary.value_or(QString())},
        {QStringLiteral("Downloads"), folders.downloads.value_or(QString())},
        {QStringLiteral("Program Arguments"), programArguments.join(QLatin1Char(';'))},
        {QStringLiteral("Auth Host"), info ? info->signInAddress().toString() : QString()},
        {QStringLiteral("Services Host"), info ? info->servicesAddress().toString() : QString()},
    };
}

bool showTroubleShootingDevelopmentButtons(const api::SessionModel &session)
{
    return session.showFeaturesInDevelopment();
}

void restoreDeviceDefaults()
{
    meta::clearSettings.dispatch();
}

// A failure to clear the document files does not stop the database from being cleared, so one call
// does as much as it can.
QCoro::Task<meta::FailurePtr> clearUnsavedWorkAndDownloadedFiles()
{
    auto failure = std::make_shared<meta::FailurePtr>();
    meta::clearSessionCache.dispatch();
    // The document clearing reads the stash for the copies still to be sent: that read ends
    // before the database is replaced (a read of the closed file would crash).
    co_await clearDocumentFilesReporting(failure);
    try {
        co_await store::recordStore().clearTableFromLocalDB();
    } catch (...) {
        // The exception is converted inside the handler, as current_exception is null outside it.
        // This failure is returned ahead of one from the document files, which then appears in the
        // console alone.
        co_return std::make_shared<meta::Err>(meta::Err::coerce(std::current_exception()));
    }
    // Null unless the document files failed, since a database failure has already returned above.
    co_return *failure;
}

} // namespace admin
