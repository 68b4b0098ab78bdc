/*
 * Takes the program from an empty window to a shown one. Main installs the notification posters
 * and the pointer filter, runs the steps of init in order, and then shows either the error screen
 * or the root application with its close and exit handlers. Closing the window and an exit signal
 * both end in the root's handleTransition, but only the close path first asks the open record
 * views. Coroutines here hold QPointers and test them after a co_await, because the window, the
 * root or the handler can be destroyed while they are suspended. Errors escaping detached tasks or
 * event handlers meet in reportUncaughtError.
 */
#include "shell/start_up.h"

#include "api/helpers/info_notification.h"
#include "form/record_will_pop.h"

#include "api/http/device_info.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/session_store.h"
#include "meta/json/encodable_types.h"
#include "meta/json/supported_content_type.h"
#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/assets.h"
#include "meta/runtime/async.h"
#include "meta/runtime/build_information.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_store.h"
#include "shell/models/notification_store.h"
#include "shell/views/miravolt_app.h"
#include "store/sync_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {

namespace {

// Completes once the session store has restored the saved session and its listeners have
// built the page of its state, or after `wait` at the latest.
QCoro::Task<void> sessionRestoredWithin(std::chrono::milliseconds wait, QObject *context)
{
    if (!api::sessionStore().restored()) {
        meta::Completion<> ready;
        // This detached wait and the timer below race to complete `ready`, so with a wait of 250
        // ms a restore after 80 ms resumes the caller then, while one needing 400 ms holds it for
        // about 250. The lambda captures nothing and takes both completions as parameters, because
        // parameters are kept in the coroutine frame, whereas captures would die with the
        // temporary lambda at the end of this statement.
        [](meta::Completion<> restored, meta::Completion<> ready) -> QCoro::Task<void> {
            co_await restored;
            ready.complete();
        }(api::sessionStore().restoredSignal(), ready);
        meta::runAfter(wait, context, [ready]() mutable { ready.complete(); });
        co_await ready;
    }
    // The restore completes inside the store's handler; its listeners are told when the
    // handler returns, in the same turn of the event loop.
    meta::Completion<> listenersTold;
    meta::afterFrame(context, [listenersTold]() mutable { listenersTold.complete(); });
    co_await listenersTold;
}

QJsonObject readJsonObject(const QByteArray &bytes, const QString &asset)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A valid document can still be an array, so text such as [1] parses without error and is
    // refused by the second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error(asset.toStdString() + " is not a JSON object");
    return document.object();
}

// A text or absent; any other value fails the start-up.
std::optional<QString> textOrAbsent(const QJsonObject &object, const QString &key, const QString &asset)
{
    // A missing key reads as undefined, so a key that is absent and one that is explicitly null
    // give the same empty result.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw std::runtime_error(asset.toStdString() + ": \"" + key.toStdString() + "\" is not a text");
    return value.toString();
}

// Taken as it is: a text, or the JSON text of any other value; absent stays absent.
std::optional<QString> asItIs(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Undefined, null, text, number and boolean have returned above, which leaves an array or an
    // object, the two kinds a QJsonDocument can hold. An array [1, 2] becomes "[1,2]".
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// The pointer filter: a pointer event exactly at the window's origin is dropped.
class PointerFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, this sees events before their receivers do, and returning true
    // ends their delivery. Only the exact origin matches: (0, 0) is dropped, (0, 1) goes through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent *>(event)->scenePosition() == QPointF(0, 0))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Holds the window's close button until every open record view has let its page go and the
// root's shutdown has run. A record view that keeps its page (a question dismissed, a save that
// failed) keeps the window open with its edits.
class CloseGuard final : public QObject {
public:
    // The window is the parent and so owns the guard, which is why Main can create it without
    // keeping a pointer.
    CloseGuard(QMainWindow &window, MiravoltApp &root) : QObject(&window), m_window(&window), m_root(&root)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once m_allowed is set, the close that closeAfterShutdown issues itself passes through
        // here to the window.
        if (watched != m_window || event->type() != QEvent::Close || m_allowed)
            return QObject::eventFilter(watched, event);
        // A close event starts out accepted, and QWidget closes on that flag, so filtering the
        // event out without ignoring it would still close the window.
        event->ignore();
        // Further clicks while a question is open or the shutdown runs are swallowed, so only one
        // closeAfterShutdown is in progress at a time.
        if (!m_closing) {
            m_closing = true;
            runDetached(closeAfterShutdown());
        }
        return true;
    }

private:
    // Asks the record views, runs the root's shutdown and then closes the window again, in that
    // order, so a refusal leaves the root untouched.
    QCoro::Task<void> closeAfterShutdown()
    {
        QPointer<CloseGuard> self(this);
        QCoro::Task<bool> asking = recordViewsLetGo();
        const bool mayGo = co_await std::move(asking);
        if (!self)
            co_return;
        if (!mayGo) {
            // Rearms the guard: without this reset, later clicks on the close button would be
            // swallowed and never ask again.
            m_closing = false;
            co_return;
        }
        if (m_root)
            co_await m_root->handleTransition();
        if (!self)
            co_return;
        // Must be set before close() is called, since that sends a new close event through
        // eventFilter; with m_closing still true, the event would be ignored and the window would
        // stay open.
        m_allowed = true;
        if (m_window)
            m_window->close();
    }

    // The desktop tabs first, each brought to the front while its guard asks; then record views
    // elsewhere in the window (pages on a navigator, dialogs).
    QCoro::Task<bool> recordViewsLetGo()
    {
        // The answer is false as soon as a view refuses or this guard is destroyed, and true when
        // there is nothing left to ask.
        QPointer<CloseGuard> self(this);
        if (m_root) {
            QCoro::Task<bool> tabs = m_root->pageNavigationController().letRecordViewsGo();
            const bool tabsLetGo = co_await std::move(tabs);
            if (!self || !tabsLetGo)
                co_return false;
        }
        if (!m_window)
            co_return true;
        // The guards are collected once, as weak pointers, because each question lets the event
        // loop run and a view may be deleted before its turn. Views opened after this point are
        // not asked.
        std::vector<QPointer<form::RecordWillPop>> guards;
        for (form::RecordWillPop *guard : m_window->findChildren<form::RecordWillPop *>())
            guards.emplace_back(guard);
        for (const QPointer<form::RecordWillPop> &guard : guards) {
            if (!guard || guard->closing())
                continue;
            QCoro::Task<bool> asking = guard->requestClose();
            const bool mayGo = co_await std::move(asking);
            if (!self)
                co_return false;
            // A refusal counts only while its view still exists and is not closing. If the second
            // of three guards refuses and stays, the third is never asked; if the second has gone
            // meanwhile, the loop moves on to the third.
            if (!mayGo && guard && !guard->closing())
                co_return false;
        }
        co_return true;
    }

    // Both pointers are weak, as the root or the window may be destroyed during an await; a
    // missing root merely skips its part of the shutdown.
    QPointer<QMainWindow> m_window;
    QPointer<MiravoltApp> m_root;
    bool m_allowed = false;
    bool m_closing = false;
};

// The operating system's exit request (SIGTERM, SIGINT) through a self-pipe: runs the root's
// shutdown, then quits.
int exitPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed. It
// therefore just sends one byte, and the real work happens in the notifier's slot on the event
// loop.
void onExitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(exitPipe[1], &byte, 1);
}

// A child of the root, so it disappears together with the object it shuts down. Signals, and the
// session manager's request at logout, lead to the same shutDown.
class ExitRequestHandler final : public QObject {
public:
    ExitRequestHandler(MiravoltApp &root, std::function<void()> quit) : QObject(&root), m_root(&root), m_quit(std::move(quit))
    {
        // The descriptors are process-wide and -1 means not yet created, so a later handler reuses
        // the existing pair. When creation fails, the constructor returns before touching the
        // signal dispositions.
        if (exitPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, exitPipe) != 0)
            return;
        m_notifier = new QSocketNotifier(exitPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte;
            // The byte has to be consumed, or the descriptor would stay readable and the notifier
            // would keep firing. A second signal brings its own byte, and its shutDown returns at
            // once because m_running is set.
            [[maybe_unused]] const ssize_t read = ::read(exitPipe[0], &byte, 1);
            runDetached(shutDown());
        });
        // The signal handlers go in last, when the descriptors and the notifier exist, so
        // onExitSignal never writes to descriptor -1.
        struct sigaction action = {};
        action.sa_handler = &onExitSignal;
        sigemptyset(&action.sa_mask);
        // Lets system calls that support it resume after the signal instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        // The cast gives null under a plain QCoreApplication, which has no session management, and
        // the connection is then skipped.
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            connect(gui, &QGuiApplication::commitDataRequest, this, [this] { runDetached(shutDown()); });
        }
    }

private:
    QCoro::Task<void> shutDown()
    {
        // The flag is never reset, so the shutdown runs at most once however many requests arrive.
        if (m_running)
            co_return;
        m_running = true;
        QPointer<ExitRequestHandler> self(this);
        if (m_root)
            co_await m_root->handleTransition();
        // The handler is tested before m_quit is read, since the member is gone if the root was
        // destroyed during its shutdown; quit is then not called.
        if (self && m_quit)
            m_quit();
    }

    QPointer<MiravoltApp> m_root;
    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
    bool m_running = false;
};

void postUnknownError(const meta::UnknownErrorNotification &notification)
{
    post(notification);
}

void postInformation(const api::InfoNotification &notification)
{
    // Translates the api layer's notification into the meta layer's one, with the text as UTF-8
    // and the record key and error flag carried over.
    post(meta::InfoNotification::of(notification.message.toStdString(), notification.recordKey, notification.isError));
}

} // namespace

QStringList &programArgs()
{
    // Built on the first call and shared from then on; callers get a reference, so what one writes
    // the others read.
    static QStringList arguments;
    return arguments;
}

std::vector<QString> &locationSearchProviders()
{
    static std::vector<QString> providers;
    return providers;
}

// The reader is taken by value so that the coroutine frame keeps it alive across both reads. The
// build information is installed only at the end, so a failure in either asset leaves the earlier
// information in place.
QCoro::Task<void> initVersion(AssetReader read)
{
    const QString versionAsset = QStringLiteral("version.json");
    const QJsonObject version = readJsonObject(co_await read(versionAsset), versionAsset);
    meta::BuildInformation information;
    // The result is dropped on purpose: the call only checks the type, so a "branch" of 7 fails
    // the start-up while a missing one does not. "marketingVersion" below is treated likewise.
    textOrAbsent(version, QStringLiteral("branch"), versionAsset);
    information.commitId = textOrAbsent(version, QStringLiteral("commitId"), versionAsset);
    information.version = textOrAbsent(version, QStringLiteral("version"), versionAsset);
    information.username = textOrAbsent(version, QStringLiteral("username"), versionAsset);
    information.name = textOrAbsent(version, QStringLiteral("name"), versionAsset);
    // Unlike the fields above, this one may be other than a text: a buildVersion of 42 is stored
    // as "42", whereas a version of 42 would throw.
    information.buildVersion = asItIs(version, QStringLiteral("buildVersion"));

    const QString appInfoAsset = QStringLiteral("appinfo.json");
    const QJsonObject appInfo = readJsonObject(co_await read(appInfoAsset), appInfoAsset);
    textOrAbsent(appInfo, QStringLiteral("marketingVersion"), appInfoAsset);
    information.windowsPackageFamilyName = asItIs(appInfo, QStringLiteral("windowsPackageFamilyName"));
    meta::setBuildInformation(std::move(information));
}

// Works on a copy and leaves members that are set alone, so completing an already completed set
// changes nothing. Main and init can therefore both call it.
StartUpSteps StartUpSteps::withDefaults() const
{
    StartUpSteps s = *this;
    auto nothing = []() -> QCoro::Task<void> { co_return; };
    if (!s.initVersion)
        s.initVersion = [] { return shell::initVersion(&meta::getAsset); };
    // Has to be filled before initWindows, whose default captures a copy of it. Captured while
    // still empty, the copy would throw std::bad_function_call when called.
    if (!s.registerUrlScheme)
        s.registerUrlScheme = nothing;
    if (!s.initWindows) {
        // No SQLite library search on this platform: the system library is linked.
        s.initWindows = [registerUrlScheme = s.registerUrlScheme] { return registerUrlScheme(); };
    }
    if (!s.initDeviceInfo)
        s.initDeviceInfo = &api::initDeviceInfo;
    if (!s.loadSessionSettings)
        s.loadSessionSettings = [] { return meta::SettingsStore::instance().loadSessionSettings(); };
    if (!s.loadMetadata) {
        s.loadMetadata = []() -> QCoro::Task<std::shared_ptr<const meta::MetadataRegistry>> {
            co_return std::shared_ptr<const meta::MetadataRegistry>(co_await meta::MetadataRegistry::loadApplication());
        };
    }
    if (!s.registerEncodableTypes)
        s.registerEncodableTypes = &meta::registerEncodableTypes;
    if (!s.supportedContentTypes)
        s.supportedContentTypes = []() -> QCoro::Task<void> { co_await meta::supportedContentTypes(); };
    if (!s.setApplicationMetadata)
        s.setApplicationMetadata = &meta::MetadataRegistry::setApplication;
    if (!s.initFileTransfers)
        s.initFileTransfers = nothing;
    if (!s.initStoredContextQueries)
        s.initStoredContextQueries = nothing;
    if (!s.initCurrentObjectTracking)
        s.initCurrentObjectTracking = [] {};
    if (!s.appendLocationSearchProviders) {
        // These pushes add to the process-wide list without looking for duplicates, so each name
        // is there once only if init runs once.
        s.appendLocationSearchProviders = [] {
            locationSearchProviders().push_back(QStringLiteral("GoogleLocationSearchProvider"));
            locationSearchProviders().push_back(QStringLiteral("AzureLocationSearchProvider"));
        };
    }
    if (!s.deleteStoredContextQueries)
        s.deleteStoredContextQueries = nothing;
    if (!s.autoSubmitStashItems)
        s.autoSubmitStashItems = [](QObject *) -> QCoro::Task<void> {
            store::SyncManager::autoSubmitStashItems();
            co_return;
        };
    if (!s.offlineModeActive)
        s.offlineModeActive = [] { return false; };
    if (!s.isOfflineFunctionalityAvailable)
        s.isOfflineFunctionalityAvailable = [] { return false; };
    if (!s.quit)
        s.quit = [] { QCoreApplication::quit(); };
    return s;
}

QCoro::Task<void> init(const StartUpSteps &given)
{
    // Copied before the first suspension, because the caller's reference need not stay valid while
    // the steps are awaited.
    const StartUpSteps steps = given.withDefaults();
    co_await steps.initVersion();
    co_await steps.initWindows();
    co_await steps.initDeviceInfo();
    co_await steps.loadSessionSettings();
    // Held locally until the encodable types and content types are done, so a failure in either
    // leaves the application metadata unset.
    std::shared_ptr<const meta::MetadataRegistry> registry = co_await steps.loadMetadata();
    steps.registerEncodableTypes();
    co_await steps.supportedContentTypes();
    steps.setApplicationMetadata(std::move(registry));
    co_await steps.initFileTransfers();
    co_await steps.initStoredContextQueries();
    steps.initCurrentObjectTracking();
    steps.appendLocationSearchProviders();
}

void runDetached(QCoro::Task<void> task)
{
    // The catch sits inside a coroutine because an exception leaving it would be stored in a task
    // nobody awaits and go unseen. Dropping a QCoro task does not cancel it, so the work continues
    // after this function returns. The task is passed as a parameter to live in the coroutine
    // frame.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }(std::move(task));
}

void reportUncaughtError(std::exception_ptr error)
{
    const meta::Err err = meta::Err::coerce(error);
    // Without a stack trace this is empty, and the printed line ends with the blank after the
    // error text.
    const std::string trace = err.stackTrace() ? err.stackTrace()->text() : std::string();
    meta::consolePrint(meta::exceptionText(error) + " " + trace);
    meta::sendNotification(meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(err)));
}

void reportInitError(QMainWindow &window, const std::string &error, const std::string &stackTrace)
{
    auto *scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("initErrorScreen"));
    // Makes the list follow the width of the viewport, which the word wrap of the labels depends
    // on.
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *layout = new QVBoxLayout(list);
    const QStringList texts = {QStringLiteral("CWD ") + QDir::currentPath(),
                               QString::fromStdString(error + "\n\n" + stackTrace)};
    // windowsSqlitePaths is empty on this platform: no "sqlite path: " lines follow.
    for (const QString &text : texts) {
        auto *label = new QLabel(text, list);
        // By default a label guesses the format, and an error text containing something like <b>
        // could be rendered as markup instead of shown literally.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = label->font();
        f.setPixelSize(14);
        label->setFont(f);
        layout->addWidget(label);
    }
    // Takes up the spare height, so short texts stay together at the top.
    layout->addStretch();
    // Set once the layout is in place, as QScrollArea requires; the scroll area then owns the
    // list, and the window owns the scroll area.
    scroll->setWidget(list);
    scroll->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    window.setCentralWidget(scroll);
    window.show();
}

// QApplication keeps using argc and argv, so both must outlive this object; argc is passed on by
// reference for that reason.
GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // Qt does not support exceptions travelling through its event loop, so they are stopped at
        // this single point of delivery. False reports the event as not handled.
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaughtError(std::current_exception());
        return false;
    }
}

void installPointerFilter()
{
    // The weak pointer clears itself when the application that owns the filter is destroyed, so a
    // later application gets a filter of its own. A call made before there is an application does
    // nothing.
    static QPointer<PointerFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new PointerFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

QCoro::Task<void> Main(QMainWindow &window, StartUpSteps given)
{
    const StartUpSteps steps = given.withDefaults();
    installPointerFilter();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The posters and senders are in place before init, so that a step can already report through
    // them.
    meta::setNotificationPoster(&postUnknownError);
    api::setInfoNotificationPoster(&postInformation);
    meta::setRecordErrorSender(
        [](const meta::RecordKey &key, const meta::FailurePtr &error) { shell::sendRecordError(key, error); });
    meta::setAlwaysShownRecordErrorSender([](const meta::RecordKey &key, const meta::FailurePtr &error) {
        post(meta::RecordErrorNotification::of(key, error, true));
    });
    widgets::setNotificationFeed(&opNotificationStore());

    // Only a reference to the window was passed in, so this is what tells whether it survived the
    // awaits below.
    QPointer<QMainWindow> guard(&window);
    std::string failure;
    std::string trace;
    try {
        co_await init(steps);
    } catch (...) {
        failure = meta::exceptionText(std::current_exception());
        const std::optional<meta::StackTrace> stack = meta::StackTrace::current();
        trace = stack ? stack->text() : std::string();
        // An empty text stands for success in the test below, so an exception without a message
        // needs a substitute to reach the error screen.
        if (failure.empty())
            failure = "unknown error";
    }
    if (!guard)
        co_return;
    if (!failure.empty()) {
        reportInitError(window, failure, trace);
        co_return;
    }
    api::SignInDependencies::install(
        {.applicationVersion = [] { return meta::buildInformation().version; }});

    auto *root = new MiravoltApp(steps, &window);
    window.setWindowTitle(QStringLiteral("Miravolt"));
    window.setCentralWidget(root);
    // Neither object is leaked: the window owns the first and the root the second. Both exist
    // before the wait below, so an exit signal arriving during the restore already runs the
    // orderly shutdown.
    new CloseGuard(window, *root);
    new ExitRequestHandler(*root, steps.quit);
    co_await sessionRestoredWithin(sessionRestoreWait, &window);
    if (!guard)
        co_return;
    window.show();
}

} // namespace shell

#include "moc_start_up.cpp"
