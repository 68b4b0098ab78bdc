/*
 * Turns link texts into pinned items and navigates to them. A new handler runs setUp() through
 * meta::afterFrame: it subscribes to the platform's links, opens a link that waited, tries the
 * start-up item and then listens to the session store. Both entry points, openLink() and
 * openStartupItem(), go through guardedOpen(), which runs linkAction() or startupAction(). What
 * must outlast a handler sits in one process-wide ProcessState, while m_busy belongs to the
 * handler. A handler can be destroyed while a coroutine waits, so guardedOpen() and
 * startupAction() hold a QPointer to it and check that before they touch members again.
 */
#include "shell/views/observe_and_navigate_deeplinks.h"

#include "api/session/deployment_configuration.h"
#include "api/signin/session_store.h"
#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/results/stack_trace.h"
#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/application_links.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"
#include "store/record_store.h"

#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace shell {

namespace {

// What survives the handlers of one run.
struct ProcessState {
    // A fixed date in the past, so that the two-second gap in guardedOpen() does not hold back the
    // first open of the run.
    QDateTime lastOpened = QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::LocalTime);
    // Empty until observeIncomingLinks() has looked for the link service; linksSupported() reads
    // empty as false.
    std::optional<bool> linksSupported;
    bool startupHandled = false;
    // Room for one link: a later one replaces the one that waits.
    std::optional<QString> buffered;
    QMetaObject::Connection subscription;
    // Set by the constructor and again by setUp(), so the latest handler wins. The QPointer turns
    // null by itself when that widget is destroyed.
    QPointer<ObserveAndNavigateDeepLinks> shown;
};

ProcessState &state()
{
    static ProcessState s;
    return s;
}

DeepLinkDependencies &installedObserveAndNavigateDeeplinks()
{
    static DeepLinkDependencies dependencies;
    return dependencies;
}

bool linksSupported()
{
    return state().linksSupported.value_or(false);
}

void printLinkLine(const QString &text)
{
    meta::consolePrint(text.toStdString());
}

void logInfo(const QString &text)
{
    meta::debugLog().info(text.toStdString());
}

void postInvalidLink(const QString &link)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(
        meta::ErrStatusCode::invalid_argument, "failed to handle link: " + shownLink(link).toStdString())));
}

QString stackText()
{
    const std::optional<meta::StackTrace> stack = meta::StackTrace::current();
    return stack ? QString::fromStdString(stack->text()) : QString();
}

void printError(const std::exception_ptr &error)
{
    // Rethrowing is the way to get at the exception's type. `error` must not be null; the callers
    // pass std::current_exception() from inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        printLinkLine(QString::fromUtf8(e.what()) + QStringLiteral(" ") + stackText());
    } catch (...) {
        printLinkLine(QStringLiteral("unknown error ") + stackText());
    }
}

meta::RecordKey objectRecordKey(const meta::PinnedItem &item)
{
    return meta::RecordKey(meta::RecordType::Object, item.objectKey);
}

// Records the item as recently viewed and active; failures are printed, not passed on.
QCoro::Task<void> pinAndActivate(meta::PinnedItemPtr item)
{
    try {
        meta::Completion<> pin = meta::pinAsRecentlyViewed.dispatch(item);
        co_await pin;
        meta::Completion<> activate = meta::setItemAsActive.dispatch(item);
        co_await activate;
    } catch (...) {
        printError(std::current_exception());
    }
}

} // namespace

QString shownLink(const QString &link)
{
    // A text of exactly 200 characters is returned whole; one of 250 becomes its first 200 plus
    // the ellipsis, 201 in all.
    return link.size() > shownLinkLength ? link.left(shownLinkLength) + QStringLiteral("…") : link;
}

std::optional<meta::PinnedItem> pinnedItemForLink(const QString &link, const std::string &host)
{
    const std::optional<miravolt_api::ObjectKey> key = meta::tryParseDeepLinkForObject(link.toStdString(), host);
    if (!key)
        return std::nullopt;
    meta::PinnedItem item;
    item.title = QString::fromStdString(meta::objectKeyString(*key));
    item.objectKey = *key;
    return item;
}

const DeepLinkDependencies &DeepLinkDependencies::current()
{
    // Fills the members that are unset at each call, so a partly filled set passed to install()
    // gets its remaining defaults here. The returned reference is to the one installed object, so
    // a later install() also changes what holders of an earlier reference see.
    DeepLinkDependencies &d = installedObserveAndNavigateDeeplinks();
    if (!d.links)
        d.links = []() -> platform::ApplicationLinks & { return platform::applicationLinks(); };
    if (!d.activeItem)
        d.activeItem = []() -> QCoro::Task<meta::PinnedItemPtr> { co_return meta::PinnedItemPtr(); };
    if (!d.openPinned)
        d.openPinned = [](QWidget *context, meta::PinnedItem item) { return Routes::openPinned(context, std::move(item)); };
    if (!d.linkHost)
        d.linkHost = [] { return api::DeploymentConfiguration::current().deepLinkHost().value_or(QString()).toStdString(); };
    if (!d.offlineModeActive)
        d.offlineModeActive = [] { return ShellHooks::current().offlineModeActive(); };
    return d;
}

void DeepLinkDependencies::install(DeepLinkDependencies dependencies)
{
    // Replaces the whole set: a member left empty does not keep its earlier value but falls back
    // to the default.
    installedObserveAndNavigateDeeplinks() = std::move(dependencies);
}

ObserveAndNavigateDeepLinks::ObserveAndNavigateDeepLinks(QWidget *home, QWidget *parent)
    : QWidget(parent), m_home(home)
{
    setObjectName(QStringLiteral("observeAndNavigateDeepLinks"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (home)
        layout->addWidget(home);
    // Registered before setUp() runs, so a link that arrives in between goes to this handler.
    state().shown = this;
    // Set up once the handler stands in the window.
    meta::afterFrame(this, [this] { setUp(); });
}

ObserveAndNavigateDeepLinks::~ObserveAndNavigateDeepLinks()
{
    // Cut here rather than left to the QObject destructor, so that no session change calls into a
    // handler that is already partly destroyed.
    for (const QMetaObject::Connection &connection : m_sessionSubscriptions)
        QObject::disconnect(connection);
    // A newer handler may have registered before this one goes; its registration must stay.
    if (state().shown == this)
        state().shown = nullptr;
}

void ObserveAndNavigateDeepLinks::resetForTesting()
{
    ProcessState &s = state();
    // Assigning over a Connection does not disconnect it. Without this call the old lambda would
    // stay attached, and the next handler would add a second one.
    QObject::disconnect(s.subscription);
    s = ProcessState{};
}

void ObserveAndNavigateDeepLinks::setUp()
{
    state().shown = this;
    // Comes first because it decides linksSupported(), which both openBufferedLink() and the check
    // below rely on.
    observeIncomingLinks();
    openBufferedLink();
    if (!linksSupported())
        return;
    // Covers a session that is ready before the subscription below exists. If a buffered link is
    // being opened, or has just been, the guard turns this call away before startupAction() can
    // mark the start-up item as handled.
    if (api::sessionStore().model().readyToNavigate())
        runDetached(openStartupItem());
    subscribeToSessionStore();
}

void ObserveAndNavigateDeepLinks::observeIncomingLinks()
{
    platform::ApplicationLinks &links = DeepLinkDependencies::current().links();
    if (!links.available()) {
        printLinkLine(QStringLiteral("Caught MissingPluginException: no application-links service on this platform"));
        state().linksSupported = false;
        return;
    }
    ProcessState &s = state();
    // A Connection tests true while it is connected, so later handlers reuse the first one's
    // subscription. Its context is the link service and not a handler, and the lambda looks up the
    // shown handler at each link, so it outlives any single widget.
    if (!s.subscription) {
        // One subscription for the run: a link that arrives while no handler is shown waits.
        s.subscription = QObject::connect(&links, &platform::ApplicationLinks::linkReceived, &links, [](const QString &link) {
            ObserveAndNavigateDeepLinks *handler = state().shown;
            if (!handler) {
                state().buffered = link;
                return;
            }
            printLinkLine(QStringLiteral("Received link from linkStream: ") + shownLink(link));
            runDetached(handler->openLink(link));
        });
    }
    s.linksSupported = true;
}

void ObserveAndNavigateDeepLinks::openBufferedLink()
{
    ProcessState &s = state();
    if (!linksSupported() || !s.buffered || s.shown != this)
        return;
    // Copied and taken out of the buffer before the open starts, so that the next handler's
    // setUp() does not open the same link again.
    const QString link = *s.buffered;
    s.buffered.reset();
    logInfo(QStringLiteral("Opening buffered link: ") + shownLink(link));
    runDetached(openLink(link));
}

void ObserveAndNavigateDeepLinks::subscribeToSessionStore()
{
    m_sessionSubscriptions.push_back(
        connect(&api::sessionStore(), &api::SessionStore::changed, this, [this] { sessionChanged(); }));
}

void ObserveAndNavigateDeepLinks::sessionChanged()
{
    // Already connected means that the start-up item can be tried at once. For other states a
    // listener waits for the connection, and several may pile up when the state changes more than
    // once on the way.
    if (api::sessionStore().model().status() == api::SessionStatus::connected) {
        runDetached(openStartupItem());
        return;
    }
    // A one-shot listener for the next change to connected; the guard and the start-up flag
    // let only the first of several act.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&api::sessionStore(), &api::SessionStore::changed, this, [this, connection] {
        if (api::sessionStore().model().status() != api::SessionStatus::connected)
            return;
        // The lambda reaches its own connection through the shared pointer, which is filled in
        // only after connect() has returned.
        QObject::disconnect(*connection);
        runDetached(openStartupItem());
    });
    m_sessionSubscriptions.push_back(*connection);
}

QCoro::Task<void> ObserveAndNavigateDeepLinks::guardedOpen(std::function<QCoro::Task<void>()> action)
{
    ProcessState &s = state();
    // A request that comes too early is dropped, not queued. If the last open ended at 10:00:00, a
    // call at 10:00:01 returns at once, while one at 10:00:02 exactly goes through, since the
    // comparison is strict. m_busy covers an open that is still running.
    if (m_busy || s.lastOpened.addSecs(2) > meta::clock().now())
        co_return;
    QPointer<ObserveAndNavigateDeepLinks> self(this);
    m_busy = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        // Held back so that the busy flag and the time stamp below are also updated after a
        // failure; otherwise one failed open would block this handler for good.
        failure = std::current_exception();
    }
    if (self)
        m_busy = false;
    // `s` refers to a static object, so this is valid even when the handler is gone. The gap
    // counts from the end of the open, not from its start.
    s.lastOpened = meta::clock().now();
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<QString> ObserveAndNavigateDeepLinks::getInitialLink() const
{
    const QString prefix = QStringLiteral("https://") + QString::fromStdString(DeepLinkDependencies::current().linkHost()) +
                           QStringLiteral("/?");
    // A matching program argument takes precedence over the link service, which is asked only when
    // none begins with the prefix.
    const QStringList &arguments = programArgs();
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix))
            return argument;
    }
    return DeepLinkDependencies::current().links().initialLink();
}

QCoro::Task<void> ObserveAndNavigateDeepLinks::openStartupItem()
{
    QCoro::Task<void> guarded = guardedOpen([this] { return startupAction(); });
    co_await std::move(guarded);
}

QCoro::Task<void> ObserveAndNavigateDeepLinks::startupAction()
{
    ProcessState &s = state();
    if (s.startupHandled)
        co_return;
    // Set before the first co_await, so that a second call arriving while this one waits finds the
    // item already handled.
    s.startupHandled = true;
    const DeepLinkDependencies &deps = DeepLinkDependencies::current();
    if (api::sessionStore().model().switchEnvironmentRequested() && !deps.offlineModeActive()) {
        // Given up for now: tried again at the next change to connected.
        s.startupHandled = false;
        co_return;
    }
    QPointer<ObserveAndNavigateDeepLinks> self(this);
    bool opened = false;
    const QString link = getInitialLink().value_or(QString());
    logInfo(QStringLiteral("Read deep link for startup: ") + shownLink(link));
    if (!link.isEmpty()) {
        if (s.shown != this) {
            // Another handler has taken over. The link is left for the next setUp() of a shown
            // handler, and the start-up item still counts as handled.
            s.buffered = link;
            co_return;
        }
        const std::optional<meta::PinnedItem> item = pinnedItemForLink(link, deps.linkHost());
        if (!item) {
            postInvalidLink(link);
        } else {
            // Set before the attempt, so a valid link whose open fails does not fall back to the
            // last active item. A link that cannot be parsed leaves it false, and the fallback
            // below still applies.
            opened = true;
            const auto pinned = std::make_shared<const meta::PinnedItem>(*item);
            QCoro::Task<void> pin = pinAndActivate(pinned);
            co_await std::move(pin);
            if (!self)
                co_return;
            try {
                QCoro::Task<void> open = deps.openPinned(this, *item);
                co_await std::move(open);
            } catch (...) {
                printError(std::current_exception());
            }
        }
    }
    // Without a start-up link, the item the user had open at the end of the last run.
    if (!linksSupported() || opened || !self)
        co_return;
    QCoro::Task<meta::PinnedItemPtr> read = deps.activeItem();
    const meta::PinnedItemPtr active = co_await std::move(read);
    if (!active || !self)
        co_return;
    store::unloadRecordState.dispatch(objectRecordKey(*active));
    const meta::PinnedItem item = *active;
    // Runs from the event loop, after this coroutine has returned. The timer is dropped if the
    // handler is destroyed first, and the lambda checks again because the shown handler or the
    // offline mode may have changed by then.
    QTimer::singleShot(0, this, [this, item] {
        if (state().shown != this || DeepLinkDependencies::current().offlineModeActive())
            return;
        runDetached(DeepLinkDependencies::current().openPinned(this, item));
    });
}

QCoro::Task<void> ObserveAndNavigateDeepLinks::openLink(QString link)
{
    QCoro::Task<void> guarded = guardedOpen([this, link] { return linkAction(link); });
    co_await std::move(guarded);
}

QCoro::Task<void> ObserveAndNavigateDeepLinks::linkAction(QString link)
{
    if (link.isEmpty())
        co_return;
    const std::optional<meta::PinnedItem> item = pinnedItemForLink(link, DeepLinkDependencies::current().linkHost());
    if (!item) {
        postInvalidLink(link);
        co_return;
    }
    store::unloadRecordState.dispatch(objectRecordKey(*item));
    QCoro::Task<void> pin = pinAndActivate(std::make_shared<const meta::PinnedItem>(*item));
    // pinAndActivate() swallows its own failures, so the object is opened even when it could not
    // be recorded as recently viewed.
    co_await std::move(pin);
    const meta::PinnedItem opened = *item;
    meta::afterFrame(this, [this, opened] { runDetached(DeepLinkDependencies::current().openPinned(this, opened)); });
}

} // namespace shell

#include "moc_observe_and_navigate_deeplinks.cpp"
