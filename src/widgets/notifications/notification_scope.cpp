/*
 * Takes notifications from the feed one at a time and shows them as an error dialog or a timed
 * snack bar. pump() picks the next one and sets m_busy, presentError() or presentInformation()
 * puts it up, and finish() dismisses it from the feed, clears m_busy and schedules another pump().
 * Construction, store changes and show events also lead to pump(), which returns at once while
 * m_busy is set. The error download, job watch, log page and job banner are reached through
 * process-wide hooks set by the functions below; each use first tests whether the hook is empty.
 */
#include "widgets/notifications/notification_scope.h"

#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/press_gesture.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include "api/helpers/info_notification.h"
#include "api/helpers/offline_mode.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "platform/url_launcher.h"
#include "store/sync_manager.h"

#include <QDir>
#include <QLabel>
#include <QResizeEvent>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace widgets {

namespace {

// In milliseconds: a bar put up at 10.0 s comes down at 14.0 s, unless storeChanged() ends it
// sooner.
constexpr meta::Duration snackBarDuration{4000};

// The function-local static is built on first use, so a hook can be installed from any start-up
// code regardless of initialization order. The three holders below work the same way.
JobErrorsDownloader &downloader()
{
    static JobErrorsDownloader installed;
    return installed;
}

JobEndWatcher &jobEndWatcher()
{
    static JobEndWatcher installed;
    return installed;
}

LogFileOpener &logFileOpener()
{
    static LogFileOpener installed;
    return installed;
}

JobMonitorWrapper &jobMonitorWrapper()
{
    static JobMonitorWrapper installed;
    return installed;
}

// The informations on screen in any scope: two scopes never show the same one at once.
std::vector<meta::OpNotificationPtr> &informationsShown()
{
    static std::vector<meta::OpNotificationPtr> shown;
    return shown;
}

// An entry whose isDataOffline is unset counts as false, as does a key without an entry;
// presentError() then goes on to its dialog.
QCoro::Task<bool> stashedFromOfflineCopy(meta::RecordKey key)
{
    const std::vector<store::StashEntryInfo> entries = co_await store::SyncManager::stashList();
    for (const store::StashEntryInfo &entry : entries)
        if (entry.recordKey == key)
            co_return entry.isDataOffline.value_or(false);
    co_return false;
}

// Compares the pointers, not the texts, so an equal message stored separately does not count as
// this one.
bool stillStored(const NotificationFeed &feed, const meta::OpNotificationPtr &notification)
{
    const std::vector<meta::OpNotificationPtr> all = feed.notifications();
    return std::find(all.begin(), all.end(), notification) != all.end();
}

} // namespace

// Like the other setters, hands back the previous hook, so a caller can put it back later.
JobErrorsDownloader setJobErrorsDownloader(JobErrorsDownloader next)
{
    return std::exchange(downloader(), std::move(next));
}

JobEndWatcher setJobEndWatcher(JobEndWatcher watcher)
{
    return std::exchange(jobEndWatcher(), std::move(watcher));
}

LogFileOpener setLogFileOpener(LogFileOpener opener)
{
    return std::exchange(logFileOpener(), std::move(opener));
}

JobMonitorWrapper setJobMonitorWrapper(JobMonitorWrapper wrapper)
{
    return std::exchange(jobMonitorWrapper(), std::move(wrapper));
}

NotificationScope::NotificationScope(NotificationScopeOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_jobKey(m_options.jobKey)
{
    setObjectName(QStringLiteral("notificationScope"));
    // Filled in once here, so presentError() can call the test without checking for an empty
    // function.
    if (!m_options.offlineStashed)
        m_options.offlineStashed = &stashedFromOfflineCopy;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wrapContent();
    if (NotificationFeed *feed = notificationFeed())
        feed->listen(this, [this] { storeChanged(); });
    // Picks up what the feed already holds. It waits for a frame, so no dialog or bar is put up
    // from inside the constructor.
    meta::afterFrame(this, [this] { pump(); });
}

NotificationScope::~NotificationScope()
{
    // The list outlives the scope: an entry left in it would keep the other scopes from ever
    // showing that information.
    auto &shown = informationsShown();
    shown.erase(std::remove(shown.begin(), shown.end(), m_showingInfo), shown.end());
    if (m_snackTimer)
        m_snackTimer->cancel();
    // A bar lifted over a dialog lies in the window, not in the scope.
    if (m_snack && m_snack->parentWidget() != this)
        delete m_snack.data();
    // If the page goes while the error dialog is up, presentError() stops without reaching
    // finish(), so the error is dismissed here. The stillStored() test skips one that has already
    // gone.
    NotificationFeed *feed = notificationFeed();
    if (feed && m_lastError && stillStored(*feed, m_lastError))
        feed->dismissNotification(m_lastError);
}

// The search starts at the widget itself, so a scope passed in is its own answer. A null widget
// skips the loop and ends in the exception.
NotificationScope &NotificationScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<NotificationScope *>(const_cast<QWidget *>(w)))
            return *scope;
    const QString described = widget ? QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" ") +
                                           widget->objectName()
                                     : QStringLiteral("null");
    throw std::logic_error(
        ("NotificationScope.of() called with a context that does not contain a NotificationScope.\n"
         "The context used was:\n  " +
         described)
            .toStdString());
}

// Starts over for a new job: the ended-well mark is cleared before the watcher is called, so a
// watcher that reports at once is not overwritten.
void NotificationScope::setJobKeyValue(miravolt_api::JobKey key)
{
    m_jobKey = std::move(key);
    m_jobEndedWell = false;
    if (jobEndWatcher()) {
        // Of a later job key's watch only the latest counts.
        const auto generation = ++m_jobGeneration;
        // With key A watched as generation 1 and key B as generation 2, a late call for A finds 1
        // != 2 and leaves m_jobEndedWell alone.
        jobEndWatcher()(this, *m_jobKey, [this, generation] {
            if (generation == m_jobGeneration)
                m_jobEndedWell = true;
        });
    }
    wrapContent();
}

QWidget *NotificationScope::snackBar() const
{
    return m_snack && m_snack->isVisible() ? m_snack : nullptr;
}

// Without a controller, or while it has no state, recordKey stays unset. An object state takes the
// key from its record, another kind from the state itself.
NotificationScopeFilter NotificationScope::filter() const
{
    NotificationScopeFilter f{.showRecordErrors = m_options.showRecordErrors};
    if (m_options.recordController) {
        if (const meta::RecordStatePtr state = m_options.recordController->currentState())
            f.recordKey = state->kind() == meta::RecordState::Kind::Object ? state->objectRecord().recordKey()
                                                                             : state->recordKey();
    }
    return f;
}

// Builds the wrapper around the content, the first time and again after each new job key. The
// content widget is built once and then moved, so its state survives the change of wrapper.
void NotificationScope::wrapContent()
{
    const std::optional<meta::RecordKey> key = filter().recordKey;
    QWidget *old = m_wrapper;
    // The content outlives the wrapper that goes.
    if (m_content && m_content->parentWidget() != this)
        m_content->setParent(this);
    // Run by the wrapper hook with the parent it chose, or directly with the scope. The first call
    // builds the content, later ones only reparent it.
    const ScopeContent content = [this](QWidget *parent) -> QWidget * {
        if (!m_content)
            m_content = m_options.builder ? m_options.builder(parent) : new QWidget(parent);
        else if (m_content->parentWidget() != parent)
            m_content->setParent(parent);
        return m_content;
    };
    m_wrapper = jobMonitorWrapper() ? jobMonitorWrapper()(this, content, key, m_jobKey) : content(this);
    layout()->addWidget(m_wrapper);
    // Without a hook the wrapper is the content itself, so old can equal m_content and must not be
    // deleted.
    if (old && old != m_content && old != m_wrapper)
        delete old;
    // A newly added wrapper would otherwise lie above the bar in the stacking order.
    if (m_snack)
        m_snack->raise();
}

void NotificationScope::storeChanged()
{
    NotificationFeed *feed = notificationFeed();
    if (!feed)
        return;
    // Forget what has gone from the store.
    m_handled.erase(std::remove_if(m_handled.begin(), m_handled.end(),
                                   [&](const meta::OpNotificationPtr &n) { return !stillStored(*feed, n); }),
                    m_handled.end());
    // The error behind the snack bar was taken care of elsewhere: the snack bar goes at once.
    // It is forgotten, so that it ends no later snack bar.
    if (m_showingInfo && m_lastError && std::holds_alternative<meta::UnknownErrorNotification>(*m_lastError) &&
        !stillStored(*feed, m_lastError)) {
        m_lastError = nullptr;
        endInformation();
    }
    pump();
}

// The single place where a notification is taken up. It may be called at any time: when busy,
// without a feed or with nothing to show, it changes nothing.
void NotificationScope::pump()
{
    NotificationFeed *feed = notificationFeed();
    if (m_busy || !feed)
        return;
    // Passes over what this scope has taken and what any scope has on its bar. While scope 1 shows
    // A, scope 2 calls nextNotification() with A in its skip list.
    std::vector<meta::OpNotificationPtr> skip = m_handled;
    skip.insert(skip.end(), informationsShown().begin(), informationsShown().end());
    const meta::OpNotificationPtr next = nextNotification(*feed, filter(), skip);
    if (!next)
        return;
    // A snack bar is drawn over the scope's own content: a scope on a page that is not on screen
    // (another tab of a shown window) leaves the information to the scopes on screen, and takes
    // it up once it is shown itself.
    if (!meta::errorOf(*next) && window()->isVisible() && !isVisible())
        return;
    // Both marks are set before presenting, so a store change during the presentation cannot take
    // up the same or another notification.
    m_busy = true;
    m_handled.push_back(next);
    if (meta::errorOf(*next))
        presentError(next);
    else
        presentInformation(next);
}

// Ends a presentation, however it was shown. m_busy is cleared after the dismissal, so if the feed
// calls storeChanged() during it, the pump() there returns and the next notification waits for the
// following frame.
void NotificationScope::finish(const meta::OpNotificationPtr &notification)
{
    if (NotificationFeed *feed = notificationFeed(); feed && stillStored(*feed, notification))
        feed->dismissNotification(notification);
    m_busy = false;
    meta::afterFrame(this, [this] { pump(); });
}

// Runs across suspensions with m_busy set, which holds back other notifications until finish().
// The notification is taken by value, so it lives as long as the coroutine.
QCoro::Task<void> NotificationScope::presentError(meta::OpNotificationPtr notification)
{
    // The scope can be destroyed during either co_await, so self is tested after each before a
    // member is touched.
    QPointer<NotificationScope> self(this);
    const std::optional<meta::RecordKey> key = meta::recordKeyOf(*notification);
    if (key && api::isOfflineFunctionalityAvailable(api::sessionStore().model())) {
        // A copy in the coroutine keeps the callable alive even if the scope and its m_options go
        // during the wait.
        const OfflineStashTest test = m_options.offlineStashed;
        const bool offline = co_await test(*key);
        if (!self)
            co_return;
        if (offline) {
            // Errors of records stashed from the offline copy are dropped without a dialog.
            finish(notification);
            co_return;
        }
    }
    // Set only for errors that reach the dialog; the destructor and storeChanged() read it.
    m_lastError = notification;
    DialogActions actions;
    // Decided as the dialog opens: a job that ends well afterwards does not change the buttons
    // already offered.
    if (m_jobKey && !m_jobEndedWell) {
        actions.push_back({QStringLiteral("View Error"), [self] {
                               if (self)
                                   self->viewError();
                           }});
        // Acknowledging a job's error ends the offer to view its error list.
        actions.push_back({QStringLiteral("Ok"), [self] {
                               if (self)
                                   self->m_jobKey.reset();
                           }});
    }
    CommonDialogOptions options;
    options.actions = actions;
    options.barrierDismissible = false;
    co_await displayCommonDialog(this, QStringLiteral("An error has occurred"), meta::errorOf(*notification),
                                 DialogType::danger, options);
    if (!self)
        co_return;
    finish(notification);
}

// Shows one information on the scope's bar, which is created the first time and reused. pump() has
// already set m_busy; the timer leads to endInformation(), which clears it through finish().
void NotificationScope::presentInformation(const meta::OpNotificationPtr &notification)
{
    const auto &info = std::get<meta::InfoNotification>(*notification);
    m_showingInfo = notification;
    // From here on the other scopes pass over this information, until endInformation() or the
    // destructor removes it.
    informationsShown().push_back(notification);
    if (!m_snack) {
        m_snack = new QLabel(this);
        m_snack->setObjectName(QStringLiteral("snackBar"));
        m_snack->setWordWrap(true);
        m_snack->setContentsMargins(16, 14, 16, 14);
        auto *press = new PressGesture(m_snack);
        connect(press, &PressGesture::longPressed, this, [this] {
            if (logFileOpener())
                logFileOpener()(this);
        });
    }
    const QColor background =
        info.isError ? QColor::fromRgba(0xFFF44336) : MiravoltTheme::of(this).theme().colorScheme.onSurface;
    m_snack->setStyleSheet(QStringLiteral("#snackBar { background: %1; color: #FFFFFF; }").arg(cssColor(background)));
    m_snack->setProperty("isError", info.isError);
    m_snack->setText(QString::fromStdString(info.message));
    // The order matters: the text decides the height and the parent decides the origin, so placing
    // comes after both, and raising last puts the bar above its siblings.
    liftSnackBarOverCover();
    placeSnackBar();
    m_snack->show();
    m_snack->raise();
    m_snackTimer = meta::runAfter(snackBarDuration, this, [this] { endInformation(); });
}

// Reached from the timer or early from storeChanged(), hence the cancel: a timer left running
// would cut short the next bar. Without an information on show it does nothing.
void NotificationScope::endInformation()
{
    if (!m_showingInfo)
        return;
    if (m_snackTimer)
        m_snackTimer->cancel();
    if (m_snack)
        m_snack->hide();
    // Kept in a local because the member is cleared before finish(); a store change during the
    // dismissal then finds no information to end a second time.
    const meta::OpNotificationPtr shown = m_showingInfo;
    m_showingInfo = nullptr;
    auto &all = informationsShown();
    all.erase(std::remove(all.begin(), all.end(), shown), all.end());
    finish(shown);
}

void NotificationScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Information that pump() left alone while the scope was hidden gets its turn now.
    meta::afterFrame(this, [this] { pump(); });
}

void NotificationScope::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar is in no layout, so it has to follow the scope's size by hand.
    placeSnackBar();
}

void NotificationScope::hideEvent(QHideEvent *event)
{
    // Only the bar is hidden: its timer runs on, so endInformation() still dismisses the
    // information and frees the scope.
    QWidget::hideEvent(event);
    // The bar of a scope that is no longer shown goes with it, also where it lies in the window.
    if (m_snack && m_snack->parentWidget() != this)
        m_snack->hide();
}

void NotificationScope::liftSnackBarOverCover()
{
    // A dialog opened over the page (a full-window one included) would hide the bar along the
    // page's bottom, and the user who acted in the dialog would never see the message: there
    // the bar goes into the window, above the dialog, where the page's bottom lies.
    m_snack->hide();
    // The bar is hidden first because childAt() passes over hidden widgets; a bar still lying in
    // the window would be taken for a cover.
    QWidget *top = window();
    QWidget *cover = nullptr;
    if (top != this && isVisible()) {
        // The middle of the scope's lowest pixel row: for a scope of 800 by 600 that is (400,
        // 599), mapped into the window.
        const QPoint bottom = mapTo(top, QPoint(width() / 2, height() - 1));
        QWidget *under = top->childAt(bottom);
        if (under && under != this && !isAncestorOf(under))
            cover = under;
    }
    QWidget *parent = cover ? top : this;
    // setParent() leaves the bar hidden, so the caller has to show it again.
    if (m_snack->parentWidget() != parent)
        m_snack->setParent(parent);
}

// Lays the bar along the scope's bottom in its parent's coordinates. A scope 600 high at (200, 50)
// in the window with a bar 48 high gives y = 552 inside the scope, or 50 + 600 - 48 = 602 at x =
// 200 when lifted.
void NotificationScope::placeSnackBar()
{
    if (!m_snack)
        return;
    // heightForWidth() counts the wrapped lines at this width; the size hint serves when it gives
    // no positive height.
    const int height = m_snack->heightForWidth(width()) > 0 ? m_snack->heightForWidth(width()) : m_snack->sizeHint().height();
    const QPoint origin = m_snack->parentWidget() == this ? QPoint(0, 0) : mapTo(m_snack->parentWidget(), QPoint(0, 0));
    m_snack->setGeometry(origin.x(), origin.y() + this->height() - height, width(), height);
}

QCoro::Task<void> NotificationScope::viewError()
{
    if (!m_jobKey)
        co_return;
    // Copied because the dialog's "Ok" can reset m_jobKey while the download runs.
    const miravolt_api::JobKey key = *m_jobKey;
    QPointer<NotificationScope> self(this);
    if (!downloader()) {
        meta::consolePrint("viewError: no job error download installed");
        co_return;
    }
    // Copied so that installing another downloader meanwhile does not destroy the one in use.
    const JobErrorsDownloader download = downloader();
    const meta::Result<QString> csv = co_await download(key);
    if (!self)
        co_return;
    // A result that is no failure but holds no text is treated as a failed download too.
    if (csv.isFailure() || !csv.value()) {
        // Nothing to write or open: the user is told the list could not be fetched, and why.
        QString text = QStringLiteral("Could not download the error list of the job");
        if (csv.error() && csv.error()->message() && !csv.error()->message()->empty())
            text += QStringLiteral(": ") + QString::fromStdString(*csv.error()->message());
        api::sendInfoNotification({text, true});
        co_return;
    }
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Miravolt/Logbook errors"));
    QDir().mkpath(folder);
    // Named once from the time and job id of the first call; later calls of this scope overwrite
    // the same file.
    if (m_errorFile.isEmpty())
        m_errorFile = QDir(folder).filePath(jobErrorsFileName(meta::clock().now().toMSecsSinceEpoch(), key.job_id()));
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed write
    // leaves an earlier list intact.
    QSaveFile file(m_errorFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.value()->toUtf8()) < 0 || !file.commit()) {
        api::sendInfoNotification({QStringLiteral("Could not write the error list of the job"), true});
        co_return;
    }
    const QUrl address = QUrl::fromLocalFile(m_errorFile);
    co_await platform::urlLauncher().launch(address);
}

} // namespace widgets

#include "moc_notification_scope.cpp"
