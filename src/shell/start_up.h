#pragma once

// The program's start-up: the ordered initialisation, the guarded zone that catches what
// escapes an event handler or a detached task, the input filters, the window's close guard
// and the init error screen.

#include "meta/metadata/metadata_registry.h"

#include <QApplication>
#include <QByteArray>
#include <QCoroTask>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <exception>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace shell {

// The command line the program was started with, unchanged (read by the deep-link handling).
QStringList &programArgs();

// The location search providers appended at start-up, in order (the map library reads them).
std::vector<QString> &locationSearchProviders();

using AssetReader = std::function<QCoro::Task<QByteArray>(QString path)>;

// Reads "version.json" and "appinfo.json" through `read` and installs the build information;
// fails when an asset is missing or not a JSON object, or a value that must be a text is not.
QCoro::Task<void> initVersion(AssetReader read);

// Every step of the start-up and the hooks of the root into libraries this one may not use
// or that come later. Each has a default: the real step where it lives below this library,
// otherwise a neutral one; the program replaces the neutral ones as their libraries land.
struct StartUpSteps {
    std::function<QCoro::Task<void>()> initVersion;
    // Runs registerUrlScheme (no SQLite library search is needed on this platform).
    std::function<QCoro::Task<void>()> initWindows;
    std::function<QCoro::Task<void>()> initDeviceInfo;
    std::function<QCoro::Task<void>()> loadSessionSettings;
    std::function<QCoro::Task<std::shared_ptr<const meta::MetadataRegistry>>()> loadMetadata;
    std::function<void()> registerEncodableTypes;
    std::function<QCoro::Task<void>()> supportedContentTypes;
    std::function<void(std::shared_ptr<const meta::MetadataRegistry>)> setApplicationMetadata;
    // Neutral: nothing to set up.
    std::function<QCoro::Task<void>()> initFileTransfers;
    std::function<QCoro::Task<void>()> initStoredContextQueries;
    std::function<void()> initCurrentObjectTracking;
    // Appends the address-search providers to locationSearchProviders().
    std::function<void()> appendLocationSearchProviders;
    std::function<QCoro::Task<void>()> registerUrlScheme;

    // Used by the root application.
    std::function<QCoro::Task<void>()> deleteStoredContextQueries;
    // Submits the stashed edits; `context` is the root.
    std::function<QCoro::Task<void>(QObject *context)> autoSubmitStashItems;
    std::function<bool()> offlineModeActive;
    std::function<bool()> isOfflineFunctionalityAvailable;
    // Writes the open records' working copies to the stash as they stand, before an exit
    // request's shutdown.
    std::function<QCoro::Task<void>()> stashOpenRecords;
    // Ends the program after the shutdown an exit request ran.
    std::function<void()> quit;

    // Fills every unset member with its default.
    StartUpSteps withDefaults() const;
};

// Runs the initialisation steps strictly one after the other; the first failing step stops
// the sequence and its exception leaves the task.
QCoro::Task<void> init(const StartUpSteps &steps);

// How long the window waits for the saved session before it shows the start page.
inline constexpr std::chrono::milliseconds sessionRestoreWait{250};

// The start-up body: installs the notification posters (errors and informations) and the
// input filters, runs `init`, guards the window's close button and puts the root application
// into `window`, or the init error screen when a step fails. The window appears once the root
// has restored the saved session, so that its first frame is the page of the session's state
// rather than the start page that stands for it meanwhile; a restore that takes longer than
// sessionRestoreWait shows the start page until it ends. Completes once the root (or the
// error screen) is shown.
QCoro::Task<void> Main(QMainWindow &window, StartUpSteps steps);

// What the catch-all of every detached task calls, and the guarded application for what
// escapes an event handler: prints the error, a blank and the stack trace, and posts the
// error as an unknown-error notification that is not shown always.
void reportUncaughtError(std::exception_ptr error);

// Runs `task` to its end without anyone awaiting it; what escapes it goes to
// reportUncaughtError.
void runDetached(QCoro::Task<void> task);

// Shows the init error screen in `window`: the working directory, then the error, two line
// breaks and the stack trace, in plain texts of size 14.
void reportInitError(QMainWindow &window, const std::string &error, const std::string &stackTrace);

// The program's application: every exception escaping an event handler goes to
// reportUncaughtError instead of ending the program.
class GuardedApplication : public QApplication {
    Q_OBJECT

public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Installs, once, the application filter that drops pointer events at window position (0, 0).
void installPointerFilter();

} // namespace shell
