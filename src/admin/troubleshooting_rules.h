#pragma once

// What the troubleshooting page shows and does, without a display: the table of folders,
// program arguments and hosts, whether the development buttons show, and the two repairs.

#include "meta/results/failure.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace api {
class SessionModel;
}

namespace admin {

// The local folders; absent where the platform has none (there is no library folder on
// Linux).
struct TroubleShootingFolders {
    std::optional<QString> data;
    std::optional<QString> documents;
    std::optional<QString> application;
    std::optional<QString> temporary;
    std::optional<QString> downloads;
};

// The folders as the platform names them.
TroubleShootingFolders platformTroubleShootingFolders();

// The table's rows, label then value, in the page's order.
std::vector<std::pair<QString, QString>> troubleShootingRows(const TroubleShootingFolders &folders,
                                                             const QStringList &programArguments,
                                                             const api::SessionModel &session);

// "Backup" and "Restore" show for the maker's staff with features in development on.
bool showTroubleShootingDevelopmentButtons(const api::SessionModel &session);

// "Restore Device Defaults": every device setting reads its default from now on.
void restoreDeviceDefaults();

// "Clear Data": drops the session's caches, starts clearing the local document files, and
// replaces the local database (stash and offline data) by an empty one. The failure of the
// document files, else of the database, is answered; none on success.
QCoro::Task<meta::FailurePtr> clearUnsavedWorkAndDownloadedFiles();

} // namespace admin
