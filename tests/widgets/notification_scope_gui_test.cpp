/*
 * Drives a NotificationScope on a page of a Navigator in a real window, with a fake feed as the
 * store and a fake clock for the time. A test posts to the feed, lets pending events run, and then
 * looks at the dialog for errors, the snack bar for informations, and the feed's list of dismissed
 * items. Job downloads, job watching, log opening and the job banner are reached through
 * replaceable hooks: each setter returns the previous hook, which the test puts back at its end.
 */
#include "fake_notification_feed.h"
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/navigation/navigator.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/theme_installer.h"

#include "session_models.h"
#include "support/fixture_session.h"

#include "api/helpers/info_notification.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "platform/url_launcher.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

meta::OpNotification unknownError(const std::string &text, std::int64_t at)
{
    return meta::UnknownErrorNotification{.error = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, text),
                                          .timestamp = at};
}

meta::OpNotification information(const std::string &text, std::int64_t at, bool isError = false)
{
    meta::InfoNotification n{.message = text, .isError = isError};
    n.timestamp = at;
    return n;
}

meta::RecordKey assetKey(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

meta::OpNotification recordError(const std::string &text, int asset, std::int64_t at)
{
    return meta::RecordErrorNotification{.error = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, text),
                                         .recordKey = assetKey(asset),
                                         .timestamp = at};
}

// Asset 7 was stashed from the offline copy.
QCoro::Task<bool> stashedFromOfflineCopy(meta::RecordKey key)
{
    co_return key == assetKey(7);
}

// A session whose server offers offline work.
api::SessionModel offlineCapableSession()
{
    // The models are rebuilt from the inside out: copied API fields get a feature set with offline
    // work on, a new API session is made from them, and that session goes into the copied outer
    // fields.
    const api::SessionModel base = widgets_testing::environmentModel();
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_offline(true);
    apiFields.availableFeatures = features;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(apiFields);
    fields.enableFeaturesInDevelopment = true;
    return api::SessionModel(std::move(fields));
}

// Accepts each URL and keeps it in order without opening anything, so a test can count the
// launches as well as read their targets.
class RecordingLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.push_back(url);
        co_return true;
    }
    std::vector<QUrl> launched;
};

// Every test starts from one shown page: the scope is the first route, so a single open dialog
// makes the route count 2.
class NotificationScopeGuiTest : public widgets_testing::WidgetsTest {
protected:
    NotificationScopeGuiTest()
    {
        installTheme(getMiravoltThemData());
        window.resize(640, 480);
        navigator = new Navigator(&window);
        // Same size as the window; 480 is the bottom edge against which the snack bar over a
        // dialog is measured later.
        navigator->resize(640, 480);
        scope = new NotificationScope({.builder = [](QWidget *parent) { return new QLabel("Page content", parent); }});
        navigator->push(scope);
        window.show();
        processPendingEvents();
    }

    // Looks at the top route only, so null means that no dialog is in front, even if one lies
    // further down.
    DialogView *dialog() const
    {
        return navigator->topIsDialog() ? navigator->topRoute()->findChild<DialogView *>() : nullptr;
    }
    // findChildren matches the object name, not the text shown, so this works for buttons whose
    // object name equals their caption. Hidden ones are passed over; null therefore means that the
    // user sees no such button.
    QAbstractButton *button(const QString &caption)
    {
        for (QAbstractButton *b : window.findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // The assertion leaves only this helper when the button is missing; the calling test goes on.
    // Events run twice so that work queued during the first round, such as the next dialog, gets
    // its turn.
    void press(const QString &caption)
    {
        QAbstractButton *b = button(caption);
        ASSERT_TRUE(b) << caption.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        processPendingEvents();
        processPendingEvents();
    }

    // Clock and feed are declared before the window and so are destroyed after it; they are still
    // alive while the window is torn down. Keep that order.
    testing_support::FakeClock clock{QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)};
    widgets_testing::FakeNotificationFeed feed;
    QWidget window;
    Navigator *navigator;
    NotificationScope *scope;
};

TEST_F(NotificationScopeGuiTest, ErrorsOneAtATimeOldestFirstThenInformations)
{
    // All pending at once: errors before the older information, oldest first, two of the
    // same millisecond each once, in store order.
    feed.post(information("Saved", 1), true);
    feed.post(unknownError("second", 20), true);
    feed.post(unknownError("third", 20), true);
    feed.post(unknownError("first", 10), true);
    // A single change for all four posts, so the first choice is made from the whole set and not
    // from whichever item arrived first.
    feed.notify();
    processPendingEvents();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->body(), "first");
    // The page and one dialog: the two errors still waiting do not pile up as further routes.
    EXPECT_EQ(navigator->routeCount(), 2);
    testing_support::saveScreenshot(&window, "notification_scope_error");
    // Not closed by a tap outside; "Ok" alone without a job key.
    EXPECT_FALSE(button("View Error"));
    press("Ok");
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->body(), "second");
    press("Ok");
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->body(), "third");
    // An information posted while a dialog is open waits for it.
    feed.post(information("Stashed", 30, true));
    processPendingEvents();
    EXPECT_FALSE(scope->snackBar());
    press("Ok");
    EXPECT_FALSE(dialog());
    ASSERT_TRUE(scope->snackBar());
    // "Saved" has timestamp 1 and "Stashed" 30, so the older information is shown first once the
    // last error is acknowledged.
    EXPECT_EQ(static_cast<QLabel *>(scope->snackBar())->text(), "Saved");
    testing_support::saveScreenshot(&window, "notification_scope_snack_bar");
    // Four seconds end the first bar, and the waiting information takes its place in the next
    // round of events.
    clock.advance(4s);
    processPendingEvents();
    ASSERT_TRUE(scope->snackBar());
    EXPECT_EQ(static_cast<QLabel *>(scope->snackBar())->text(), "Stashed");
    // An information marked as an error is still shown as a snack bar and not as a dialog; the
    // mark reaches the bar as a property.
    EXPECT_TRUE(scope->snackBar()->property("isError").toBool());
    clock.advance(4s);
    processPendingEvents();
    EXPECT_FALSE(scope->snackBar());
    EXPECT_TRUE(feed.items.empty());
    // Three errors and two informations, each dismissed once, which also leaves the store empty.
    EXPECT_EQ(feed.dismissed.size(), 5u);
}

TEST_F(NotificationScopeGuiTest, ViewErrorWritesTheJobErrorsAndOpensThem)
{
    RecordingLauncher launcher;
    // Declared after the launcher it refers to, so it is destroyed first.
    platform::ScopedUrlLauncher scopedLauncher(launcher);
    int downloads = 0;
    const JobErrorsDownloader previous = setJobErrorsDownloader(
        [&](miravolt_api::JobKey) -> QCoro::Task<meta::Result<QString>> {
            ++downloads;
            // The running number ends up in the file, so its content tells which download wrote
            // it.
            co_return meta::Result<QString>::success(QStringLiteral("Row,Error\n%1,Bad\n").arg(downloads));
        });
    miravolt_api::JobKey job;
    job.set_job_id("../j42");
    // The key has to be set before the error is posted, because the dialog offers "View Error"
    // only for a scope with a job.
    scope->setJobKeyValue(job);
    feed.post(unknownError("job failed", 1));
    processPendingEvents();
    ASSERT_TRUE(button("View Error"));
    press("View Error");
    processPendingEvents();
    // The clock has not moved yet, so its start value 1700000000000 is in the name, and the job id
    // "../j42" appears as "j42".
    const QString expected = QDir(QDir::tempPath()).filePath("Miravolt/Logbook errors/Logbook_Action-1700000000000-j42.errors.csv");
    EXPECT_EQ(scope->errorFilePath(), expected);
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], QUrl::fromLocalFile(expected));
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Row,Error\n1,Bad\n");
    // Closed because the scope is about to rewrite this path and the same QFile object is opened
    // again below.
    file.close();

    // A second one in the same scope rewrites the same file.
    clock.advance(5s);
    // The clock now reads 1700000005000, yet the path keeps the earlier time: it is not read anew
    // on each call. The exact content check below shows that the old row was replaced, not added
    // to.
    testing_support::runTask(scope->viewError());
    EXPECT_EQ(scope->errorFilePath(), expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Row,Error\n2,Bad\n");
    file.close();
    QFile::remove(expected);

    // A list that cannot be fetched opens nothing and tells why.
    std::vector<api::InfoNotification> told;
    const api::InfoNotificationPoster previousPoster =
        api::setInfoNotificationPoster([&told](const api::InfoNotification &n) { told.push_back(n); });
    // The value returned here is the first fake and is left unused; "previous" still holds the
    // downloader from before the test, which is the one to put back.
    setJobErrorsDownloader([](miravolt_api::JobKey) -> QCoro::Task<meta::Result<QString>> {
        co_return meta::Result<QString>(std::make_shared<const meta::Err>(
            meta::ErrStatusCode::invalid_argument, "The answer is larger than the 256 MiB this client reads"));
    });
    // Counted before the failing call, so the check does not depend on how many launches came
    // earlier.
    const std::size_t opened = launcher.launched.size();
    testing_support::runTask(scope->viewError());
    EXPECT_EQ(launcher.launched.size(), opened);
    ASSERT_EQ(told.size(), 1u);
    // A fixed sentence followed by the text of the error, so the user reads the cause and not just
    // that it failed.
    EXPECT_EQ(told[0].message, "Could not download the error list of the job: The answer is larger than the 256 MiB "
                               "this client reads");
    EXPECT_TRUE(told[0].isError);
    api::setInfoNotificationPoster(previousPoster);
    // The hooks must not stay installed after the test, since the first downloader and the poster
    // hold references to its local variables.
    setJobErrorsDownloader(previous);
}

TEST_F(NotificationScopeGuiTest, AJobThatEndedWellOffersNoViewErrorForALaterError)
{
    // The watcher the job monitor installs, told here by hand when the job ends well.
    std::vector<std::function<void()>> watches;
    // Keeps the callback in place of watching a job, so the test decides when, and how often, a
    // job is said to have ended well.
    const JobEndWatcher previous = setJobEndWatcher(
        [&](QObject *, const miravolt_api::JobKey &, std::function<void()> endedWell) { watches.push_back(endedWell); });
    miravolt_api::JobKey created;
    created.set_job_id("j7");
    scope->setJobKeyValue(created);
    // Setting a job key asks for one watch at once, before any event is processed.
    ASSERT_EQ(watches.size(), 1u);
    watches[0]();
    feed.post(unknownError("refused later", 1));
    processPendingEvents();
    ASSERT_TRUE(dialog());
    EXPECT_FALSE(button("View Error")) << "the earlier job has no error list to offer";
    press("Ok");

    // A new job is offered again until it ends well; a late word of the earlier job changes nothing.
    miravolt_api::JobKey next;
    next.set_job_id("j8");
    scope->setJobKeyValue(next);
    // Still the callback of "j7", called a second time while the scope already holds "j8". If it
    // cleared whatever job is current, the button below would be missing.
    watches[0]();
    feed.post(unknownError("job failed", 2));
    processPendingEvents();
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(button("View Error"));
    press("Ok");
    setJobEndWatcher(previous);
}

TEST_F(NotificationScopeGuiTest, OfOutsideAScopeThrowsAndRemovalDismissesTheLastError)
{
    QLabel outside("outside");
    // The exception text names the class and the object name of the widget passed in, hence
    // "QLabel stray" at its end.
    outside.setObjectName("stray");
    try {
        NotificationScope::of(&outside);
        FAIL() << "no exception";
    } catch (const std::logic_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "NotificationScope.of() called with a context that does not contain a NotificationScope.\n"
                  "The context used was:\n  QLabel stray");
    }
    // Compares addresses: a lookup from inside the content must lead to this very scope.
    EXPECT_EQ(&NotificationScope::of(scope->content()), scope);

    const auto error = feed.post(unknownError("kept", 1));
    processPendingEvents();
    ASSERT_TRUE(dialog());
    // Popped without "Ok", so the dismissal cannot come from the button.
    navigator->pop(); // the dialog
    // The page leaves the navigator here, so the scope pointer is not used again; the outcome is
    // read from the feed.
    navigator->pop(); // the page with the scope
    processPendingEvents();
    EXPECT_NE(std::find(feed.dismissed.begin(), feed.dismissed.end(), error), feed.dismissed.end());
}

TEST_F(NotificationScopeGuiTest, LongPressOpensTheLogAndAGoneErrorEndsTheSnackBar)
{
    int opened = 0;
    const LogFileOpener previous = setLogFileOpener([&](QWidget *context) {
        ++opened;
        EXPECT_EQ(context, scope);
    });
    feed.post(information("Saved", 1));
    processPendingEvents();
    ASSERT_TRUE(scope->snackBar());
    QTest::mousePress(scope->snackBar(), Qt::LeftButton);
    // The hold is measured on the fake clock: half a second passes between press and release
    // without any real waiting. The count of 1 afterwards also shows that the release does not
    // open the log again.
    clock.advance(500ms);
    QTest::mouseRelease(scope->snackBar(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    setLogFileOpener(previous);
    // Lets the first bar run out, so the second half starts with an empty screen.
    clock.advance(4s);
    processPendingEvents();
    EXPECT_FALSE(scope->snackBar());

    // An error, acknowledged (and so gone from the store), then an information: the next store
    // change hides that snack bar at once, and the error is forgotten.
    feed.post(unknownError("failed", 10));
    processPendingEvents();
    press("Ok");
    feed.post(information("After the error", 20));
    processPendingEvents();
    ASSERT_TRUE(scope->snackBar());
    // A change without a new post. The scope still remembers the acknowledged error, finds it gone
    // from the store, and takes down the bar.
    feed.notify();
    processPendingEvents();
    EXPECT_FALSE(scope->snackBar());
    feed.post(information("Later", 30));
    processPendingEvents();
    // The same steps as before, but now no error is remembered, so the bar stays. Were it not
    // forgotten, every later information would vanish at the next change.
    feed.notify();
    processPendingEvents();
    ASSERT_TRUE(scope->snackBar());
    EXPECT_EQ(static_cast<QLabel *>(scope->snackBar())->text(), "Later");
}

TEST_F(NotificationScopeGuiTest, ErrorsOfRecordsStashedFromTheOfflineCopyGoWithoutADialog)
{
    // Offline work must be on in the session for this test, so it is set up before the scope that
    // asks about stashed records.
    testing_support::ScopedSession session(offlineCapableSession());
    // This scope has no record key, so it must ask for record errors explicitly to be given any.
    auto *records = new NotificationScope({.builder = [](QWidget *parent) { return new QLabel("Records", parent); },
                                           .showRecordErrors = true,
                                           .offlineStashed = stashedFromOfflineCopy});
    navigator->push(records);
    processPendingEvents();
    // The older of the two, so its dialog would come first if it were not dropped.
    const auto dropped = feed.post(recordError("asset 7 failed", 7, 1));
    feed.post(recordError("asset 8 failed", 8, 2));
    // Whether a record was stashed is answered by a coroutine, so a second round of events leaves
    // time for the answer and for the dialog after it.
    processPendingEvents();
    processPendingEvents();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->body(), "asset 8 failed");
    EXPECT_NE(std::find(feed.dismissed.begin(), feed.dismissed.end(), dropped), feed.dismissed.end());
    press("Ok");
    EXPECT_FALSE(dialog());
}

TEST_F(NotificationScopeGuiTest, AnInformationShowsInAScopeOnScreenNotInAHiddenTab)
{
    // Two pages of a stack over the first route, the first one hidden behind the second (as
    // tabs are); the hidden one listens first.
    auto *stack = new QStackedWidget;
    auto *hiddenTab = new NotificationScope({.builder = [](QWidget *p) { return new QLabel("Other tab", p); }});
    auto *currentTab = new NotificationScope({.builder = [](QWidget *p) { return new QLabel("This tab", p); }});
    stack->addWidget(hiddenTab);
    stack->addWidget(currentTab);
    stack->setCurrentWidget(currentTab);
    navigator->push(stack);
    processPendingEvents();
    // The fixture's own scope is covered by the pushed route, which makes two scopes off screen
    // and only one that may take the information.
    ASSERT_FALSE(scope->isVisible());
    feed.post(information("Data successfully saved in stash", 1));
    processPendingEvents();
    processPendingEvents();
    EXPECT_FALSE(hiddenTab->snackBar());
    ASSERT_TRUE(currentTab->snackBar());
    EXPECT_EQ(static_cast<QLabel *>(currentTab->snackBar())->text(), "Data successfully saved in stash");
    clock.advance(4s);
    processPendingEvents();
    EXPECT_FALSE(currentTab->snackBar());

    // With every scope off screen an information waits, and the first one shown takes it.
    stack->hide();
    processPendingEvents();
    feed.post(information("Back online", 2));
    processPendingEvents();
    processPendingEvents();
    EXPECT_FALSE(hiddenTab->snackBar());
    EXPECT_FALSE(currentTab->snackBar());
    // Not taken means still stored: an information dismissed by a hidden scope would be lost to
    // the user.
    EXPECT_FALSE(feed.items.empty());
    // The tab is switched while the stack is still hidden, so the other tab is never on screen in
    // between and cannot take the waiting item.
    stack->setCurrentWidget(hiddenTab);
    stack->show();
    processPendingEvents();
    processPendingEvents();
    ASSERT_TRUE(hiddenTab->snackBar());
    EXPECT_EQ(static_cast<QLabel *>(hiddenTab->snackBar())->text(), "Back online");
}

TEST_F(NotificationScopeGuiTest, AnInformationPostedFromADialogOverThePageShowsAboveTheDialog)
{
    // A dialog as large as the window (as the cyclic actions' is) over the page whose scope
    // takes the information.
    auto *cover = new QLabel("Dialog content");
    cover->setMinimumSize(640, 480);
    // Pushed as a dialog, it leaves the page below visible, unlike the plain route in the test
    // above; the page's scope may therefore still take the information.
    navigator->push(cover, {.dialog = true});
    processPendingEvents();
    ASSERT_TRUE(scope->isVisible());
    feed.post(information("Please select at least one row.", 1));
    processPendingEvents();
    processPendingEvents();
    ASSERT_TRUE(scope->snackBar());
    EXPECT_EQ(static_cast<QLabel *>(scope->snackBar())->text(), "Please select at least one row.");
    // What the user sees at the bar's place is the bar, not the dialog.
    const QRect bar = scope->snackBar()->geometry();
    // childAt gives the topmost widget at a point, so a bar hidden under the cover would yield the
    // cover instead. The centre is mapped first because the window expects its own coordinates.
    EXPECT_EQ(window.childAt(scope->snackBar()->mapTo(&window, scope->snackBar()->rect().center())), scope->snackBar());
    // Top edge in the window plus height must reach the window's lower edge: a bar 40 high would
    // have to start at 440. Only the height is taken from geometry(), whose position is relative
    // to the bar's parent.
    EXPECT_EQ(scope->snackBar()->mapTo(&window, QPoint(0, 0)).y() + bar.height(), 480);
    testing_support::saveScreenshot(&window, "notification_scope_snack_bar_over_dialog");
    clock.advance(4s);
    processPendingEvents();
    EXPECT_FALSE(scope->snackBar());

    // Once the dialog is gone the next bar is the page's own again.
    navigator->pop();
    processPendingEvents();
    feed.post(information("Saved", 2));
    processPendingEvents();
    processPendingEvents();
    ASSERT_TRUE(scope->snackBar());
    // Being on top is not enough here, since a bar placed outside the page would be as well; the
    // parent shows where it belongs.
    EXPECT_EQ(scope->snackBar()->parentWidget(), scope);
    EXPECT_EQ(window.childAt(scope->snackBar()->mapTo(&window, scope->snackBar()->rect().center())), scope->snackBar());
}

TEST_F(NotificationScopeGuiTest, AJobKeyWrapsTheContentInTheJobBanner)
{
    std::optional<miravolt_api::JobKey> wrappedWith;
    // The wrapper decides what surrounds the content: it gets the content builder and calls it
    // with the parent it wants, here the banner, or the given parent when there is no job.
    const JobMonitorWrapper previous = setJobMonitorWrapper(
        [&](QWidget *parent, const ScopeContent &content, const std::optional<meta::RecordKey> &,
            const std::optional<miravolt_api::JobKey> &job) -> QWidget * {
            if (!job)
                return content(parent);
            wrappedWith = job;
            auto *banner = new QWidget(parent);
            banner->setObjectName("jobBanner");
            auto *column = new QVBoxLayout(banner);
            column->addWidget(new QLabel("Job running", banner));
            column->addWidget(content(banner));
            return banner;
        });
    miravolt_api::JobKey job;
    job.set_job_id("j7");
    scope->setJobKeyValue(job);
    processPendingEvents();
    ASSERT_TRUE(wrappedWith);
    EXPECT_EQ(wrappedWith->job_id(), "j7");
    QWidget *banner = scope->findChild<QWidget *>("jobBanner");
    ASSERT_TRUE(banner);
    // content() still leads to the page content after it was built anew inside the banner, and not
    // to the banner itself.
    EXPECT_EQ(scope->content()->parentWidget(), banner);
    EXPECT_TRUE(scope->content()->isVisible());
    // The fake writes to a local variable of this test, so it must not remain installed.
    setJobMonitorWrapper(previous);
}

} // namespace
