#pragma once

// The views and steps the shell takes from libraries above it or from later parts of the
// client: src/app installs them as they land. Each has a neutral default (a stand-in of the
// same size for a view, nothing for a step).

#include "api/session/session_model.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace shell {

struct ShellHooks {
    // The header's find box, given the home view (may be null).
    std::function<QWidget *(QWidget *parent, QWidget *homeContext)> findToolHeaderView;
    // The user's profile photo in its compact header form.
    std::function<QWidget *(QWidget *parent)> profilePhoto;
    // The app drawer: its desktop form, or its panel form.
    std::function<QWidget *(QWidget *parent, bool desktop)> appDrawer;
    // Follows the deep links around the home view (default: ObserveAndNavigateDeepLinks).
    std::function<QWidget *(QWidget *parent, QWidget *home)> observeAndNavigateDeepLinks;
    // The environment warning of the model; none for production on production (default: the
    // shared widgets' rule).
    std::function<std::optional<QString>(const api::SessionModel &model)> validateEnvironment;
    // Reopens the local repository when the session's database changed.
    std::function<void()> refreshRecordStore;
    // The log file page and the settings page.
    std::function<void()> showLogFile;
    // The settings route, opened from `context` (the page the user acted on).
    std::function<void(QWidget *context)> showSettings;
    // The certificate dialog for a server's chain, over `context` (subsystem 21); default:
    // records nothing.
    std::function<void(QWidget *context, const QUrl &address)> addCertificate;
    // Offline mode is active.
    std::function<bool()> offlineModeActive;
    // Starts a barcode scan that finds objects of `type` by `field` (default: prints).
    std::function<void(QWidget *context, miravolt_api::ObjectType type, const QString &field)> scanBarcode;
    // Checks the server's pending offline-download jobs and handles their states; true when
    // done (default: nothing to check).
    std::function<QCoro::Task<bool>()> checkPendingOfflineJobs;

    static const ShellHooks &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(ShellHooks hooks);
};

} // namespace shell
