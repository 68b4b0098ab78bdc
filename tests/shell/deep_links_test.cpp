// Deep links: the link format, the handler's start-up link, active item, incoming and
// buffered links, the guard and the missing service; the hand-over between two processes and
// the URL-scheme registration.
#include "shell/views/observe_and_navigate_deeplinks.h"

#include "shell_tests_paths.h"

#include "fake_application_links.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/application_links.h"
#include "platform/url_scheme.h"
#include "shell/start_up.h"
#include "sign_in_test_data.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fake_preference_store.h"
#include "run_task.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

// Expected texts, the parser's host argument and the fixture's linkHost all come from this one
// value, so changing it changes both sides of each comparison together.
const std::string host = "links.example.org";
// Built from host, so it has to stay below it: globals of one source file are initialised in the
// order they are written.
const QString qhost = QString::fromStdString(host);

// Joins the link text by hand instead of calling the encoder, so the handler tests do not depend
// on the encoder being right. The type is inserted as it is, without percent-encoding, so pass
// plain names: link("Asset", 7) ends in objectType=Asset&objectId=7. The scheme can be swapped
// because the handler takes https links as well.
QString link(const QString &type, int id, const QString &scheme = QStringLiteral("miravolt"))
{
    return scheme + QStringLiteral("://") + qhost + QStringLiteral("/?objectType=") + type + QStringLiteral("&objectId=") +
           QString::number(id);
}

// Fills the numeric id. The format test builds its string-valued key by hand, since that case must
// leave the number unset.
miravolt_api::ObjectKey key(miravolt_api::ObjectType type, int id)
{
    miravolt_api::ObjectKey k;
    k.set_objecttype(type);
    k.set_int32value(id);
    return k;
}

} // namespace

// The encoder is checked against literal texts first, then one key is sent through both
// directions, and after that the parser alone runs over a table of accepted and refused texts.
TEST(DeepLinkFormatTest, EncodesAndParsesOneObjectPerLink)
{
    using namespace miravolt_api;
    EXPECT_EQ(meta::encodeDeepLinkForObjectKey(key(ObjectType_MapView, 3), host),
              "miravolt://" + host + "/?objectType=MapView&objectId=3");
    EXPECT_EQ(meta::encodeDeepLinkForObjectKey(key(ObjectType_ResourceE, 5), host),
              "miravolt://" + host + "/?objectType=ResourceE&objectId=5");
    // A key with a string value and no number still encodes, but as id 0 and without the string.
    // The link therefore cannot lead back to such a key; the characters in "a b&c" would show up
    // in the text if the string were written out.
    ObjectKey noId;
    noId.set_objecttype(ObjectType_Asset);
    noId.set_stringvalue("a b&c");
    EXPECT_EQ(meta::encodeDeepLinkForObjectKey(noId, host), "miravolt://" + host + "/?objectType=Asset&objectId=0");
    const auto back = meta::tryParseDeepLinkForObject(meta::encodeDeepLinkForObjectKey(key(ObjectType_MapView, 3), host), host);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objecttype(), ObjectType_MapView);
    EXPECT_EQ(back->int32value(), 3);

    // An empty expected means that the whole link is refused. That differs from a link that parses
    // to ObjectType_None or to id 0, both of which give a key.
    struct Case {
        std::string text;
        std::optional<std::pair<ObjectType, int>> expected;
    };
    const std::string https = "https://" + host;
    // The first six rows all mean Asset 42: the path may be missing, "/" or "/object", parameter
    // names and the type ignore case, object_type is accepted, and encoded quotes and NUL
    // characters are dropped, so 4%002 reads as 42. An id that is not a number becomes 0 and an
    // unknown type becomes None with its id kept. Refused are other or deeper paths, a link
    // without a query, a longer host, plain http, and ids above 2147483647, the largest 32-bit
    // value.
    const std::vector<Case> cases = {
        {"miravolt://" + host + "/?objectType=Asset&objectId=42", {{ObjectType_Asset, 42}}},
        {https + "/object?ObjectType=asset&objectId=42", {{ObjectType_Asset, 42}}},
        {https + "/object?ObjectType=asset&objectId=%2242%22", {{ObjectType_Asset, 42}}},
        {https + "/object?object_type=Asset&objectId=42", {{ObjectType_Asset, 42}}},
        {https + "?objectType=Asset&objectId=42", {{ObjectType_Asset, 42}}},
        {https + "/?objectType=Asset%00&objectId=4%002", {{ObjectType_Asset, 42}}},
        {https + "/?objectType=Asset&objectId=12abc", {{ObjectType_Asset, 0}}},
        {https + "/?objectType=NoSuchType&objectId=9", {{ObjectType_None, 9}}},
        {https + "/object/x?objectType=Asset&objectId=1", std::nullopt},
        {https + "/a/b?objectType=Asset&objectId=1", std::nullopt},
        {https + "/other?objectType=Asset&objectId=1", std::nullopt},
        {https + "/", std::nullopt},
        {"https://" + host + ".example.net/?objectType=Asset&objectId=1", std::nullopt},
        {"http://" + host + "/?objectType=Asset&objectId=1", std::nullopt},
        {https + "/?objectType=Asset&objectId=2147483648", std::nullopt},
        {https + "/?objectType=Asset&objectId=" + std::string(40, '9'), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = meta::tryParseDeepLinkForObject(c.text, host);
        // An assertion, not an expectation, because the lines below dereference c.expected after
        // testing parsed alone. Past this point both are filled or both are empty.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->objecttype(), c.expected->first) << c.text;
            EXPECT_EQ(parsed->int32value(), c.expected->second) << c.text;
        }
    }
    // Hostile texts give none or a key, never a crash.
    const std::string huge = https + "/?objectType=Asset&objectId=1&x=" + std::string(1 << 20, 'a');
    // The results are thrown away on purpose: a key and a refusal are both fine here, and the test
    // fails if a call crashes or throws. The texts cover an unused parameter of one mebibyte,
    // broken percent sequences including one cut off at the end, a raw control character inside
    // the type, and a trailing newline.
    for (const std::string &text : {huge, https + "/?objectType=%ZZ&objectId=%", https + "/?objectType=As\x01set&objectId=1",
                                    https + "/?objectType=Asset&objectId=1\n"})
        (void)meta::tryParseDeepLinkForObject(text, host);

    // The title is the type name with the id in brackets. The handler tests below rely on this
    // form to tell which link was opened.
    const auto item = pinnedItemForLink(link(QStringLiteral("Asset"), 123), host);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, QStringLiteral("Asset(123)"));
}

namespace {

using FakeLinks = FakeApplicationLinks;

// Records the pinned-items and record-store actions.
class DeepLinkActionRecorder final : public meta::StoreBase {
public:
    // Titles and keys are stored as text so that the lists can be compared directly. The key of
    // asset 5 turns into "Asset(5)", the same text as the title of its link, although the two come
    // from different fields.
    DeepLinkActionRecorder()
    {
        on(meta::pinAsRecentlyViewed, [this](const meta::PinnedItemPtr &item) { pinned.push_back(item->title); });
        on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) { active.push_back(item->title); });
        on(store::unloadRecordState, [this](const meta::RecordKey &k) {
            unloaded.push_back(QString::fromStdString(meta::objectKeyString(k.objectKey())));
        });
    }
    std::vector<QString> pinned;
    std::vector<QString> active;
    std::vector<QString> unloaded;
};

// Runs the real handler against fakes for the clock, the preferences, the link service and the
// opening of items. A test sets the members it needs, calls handler(), and then reads the recorded
// lists.
class DeepLinkHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler's run-wide state outlives a single instance: the note that the start-up link
        // was used, the time of the last open and a buffered link. It is cleared both here and in
        // TearDown so that no test inherits it from another.
        ObserveAndNavigateDeepLinks::resetForTesting();
        sign_in_testing::installConfiguration();
        // Just the program name, so no start-up link comes from the arguments unless a test
        // appends one.
        programArgs() = {QStringLiteral("miravolt")};
        // The lambdas read the fixture's members when they are called, not now. That is why a test
        // may still change links, activeItem or offline after the set-up, as long as it does so
        // before the handler asks.
        DeepLinkDependencies::install({
            .links = [this]() -> platform::ApplicationLinks & { return links; },
            .activeItem = [this]() -> QCoro::Task<meta::PinnedItemPtr> { co_return activeItem; },
            .openPinned = [this](QWidget *, meta::PinnedItem item) -> QCoro::Task<void> {
                // Notes the title and finishes at once, so no page is shown and the handler's wait
                // for the open ends immediately.
                opened.push_back(item.title);
                co_return;
            },
            .linkHost = [] { return host; },
            .offlineModeActive = [this] { return offline; },
        });
        // The poster is shared by the whole process; the former one is kept so that TearDown can
        // put it back.
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &n) {
                notifications.push_back(n.error->toString());
                // An error of another kind has no status to read. An empty entry is stored for it,
                // which keeps statuses and notifications at equal length, so that the same index
                // means the same report.
                const auto *err = dynamic_cast<const meta::Err *>(n.error.get());
                statuses.push_back(err ? std::optional(err->status()) : std::nullopt);
            });
        // Signed in before a test makes its handler, because a start-up attempt made during an
        // environment switch opens nothing. Tests that need the switch set it themselves
        // afterwards.
        connect();
    }
    void TearDown() override
    {
        // Work still queued has to run while the fakes are installed and the fixture is alive.
        // After the next lines it would meet emptied dependencies, and their lambdas point into
        // this object.
        processPendingEvents();
        meta::setNotificationPoster(std::move(previousPoster));
        DeepLinkDependencies::install({});
        ObserveAndNavigateDeepLinks::resetForTesting();
        programArgs() = {};
    }

    // Dispatches the model and lets the event loop settle, so whatever listens to the session has
    // reacted before the test goes on.
    void setModel(const api::SessionModel &model)
    {
        api::setSession.dispatch(model);
        processPendingEvents();
    }
    // Also used to end an environment switch: it replaces the switching model by a plain signed-in
    // one.
    void connect() { setModel(sign_in_testing::signedInModel(std::nullopt)); }

    // Draining the events here lets the start-up attempt run to its end, so a test can check the
    // opened list on the very next line. A buffered link is taken up in the same step.
    std::unique_ptr<ObserveAndNavigateDeepLinks> handler()
    {
        auto h = std::make_unique<ObserveAndNavigateDeepLinks>(new QWidget);
        processPendingEvents();
        return h;
    }
    // The set-up's start-up attempt is an open of the guard too: the next may come 2 s later.
    void pastTheGuard() { clock.advance(std::chrono::seconds(2)); }

    // Members are built from top to bottom and destroyed in reverse. The fake clock comes first so
    // that it is in place before anything below it, and preferences must precede session, which is
    // constructed from it.
    testing_support::FakeClock clock;
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
    FakeLinks links;
    DeepLinkActionRecorder actions;
    meta::PinnedItemPtr activeItem;
    bool offline = false;
    std::vector<QString> opened;
    std::vector<std::string> notifications;
    std::vector<std::optional<meta::ErrStatusCode>> statuses;
    meta::NotificationPoster previousPoster;
};

} // namespace

// Three candidates compete: the link service's initial link, the link in the arguments and the
// active item of the last run. Opening Defect(7) alone shows that the argument wins over the other
// two.
TEST_F(DeepLinkHandlerTest, TheStartUpLinkOfTheArgumentsWinsAndOpensOncePerRun)
{
    links.initial = link(QStringLiteral("Asset"), 1);
    programArgs() = {QStringLiteral("miravolt"), link(QStringLiteral("Defect"), 7, QStringLiteral("https"))};
    activeItem = std::make_shared<const meta::PinnedItem>(meta::PinnedItem{.title = QStringLiteral("Asset(99)")});
    meta::ConsoleCapture console;
    {
        auto first = handler();
        // Comparing the whole list also proves that there was exactly one open; a second candidate
        // would add an entry.
        EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Defect(7)")});
        EXPECT_EQ(actions.pinned, std::vector<QString>{QStringLiteral("Defect(7)")});
        EXPECT_EQ(actions.active, std::vector<QString>{QStringLiteral("Defect(7)")});
        EXPECT_TRUE(console.contains("Read deep link for startup: https://" + host + "/?objectType=Defect&objectId=7"));
        EXPECT_TRUE(actions.unloaded.empty()) << "no active item once a start-up link was opened";
    }
    // After an environment switch the handler is made again: the link is not opened again.
    clock.advance(std::chrono::seconds(5));
    // The 5 s that have just passed outlast the 2 s guard, so it is the once-per-run rule that has
    // to keep the link shut here, not the guard.
    setModel(sign_in_testing::signedInModel(std::nullopt).switchEnvironment(true));
    connect();
    auto second = handler();
    processPendingEvents();
    // Both links and the active item are still set, so the count also shows that the second
    // handler does not fall back to one of those.
    EXPECT_EQ(opened.size(), 1u);
}

// With no link in the arguments and none from the service, the handler turns to the active item.
TEST_F(DeepLinkHandlerTest, WithoutAStartUpLinkTheActiveItemOfTheLastRunReopens)
{
    meta::PinnedItem item;
    item.title = QStringLiteral("Asset(5)");
    // The key matters in this test: the unload action reports a record key, from which the
    // recorder builds its text, while the opened list is filled from the title. A title alone
    // would not check the unloading.
    item.objectKey = key(miravolt_api::ObjectType_Asset, 5);
    activeItem = std::make_shared<const meta::PinnedItem>(item);
    auto h = handler();
    EXPECT_EQ(actions.unloaded, std::vector<QString>{QStringLiteral("Asset(5)")});
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Asset(5)")});
}

TEST_F(DeepLinkHandlerTest, TheActiveItemStaysClosedOffline)
{
    // The same situation as in the test before, with offline mode as the difference that counts,
    // so an empty list can be put down to it.
    activeItem = std::make_shared<const meta::PinnedItem>(meta::PinnedItem{.title = QStringLiteral("Asset(5)")});
    offline = true;
    auto h = handler();
    EXPECT_TRUE(opened.empty());
}

// The handler is made in the middle of a switch. Its attempt must open nothing yet, but must not
// be lost either: the link opens once the session is connected again.
TEST_F(DeepLinkHandlerTest, AStartUpAttemptDuringAnEnvironmentSwitchWaitsForTheConnection)
{
    links.initial = link(QStringLiteral("Asset"), 3);
    setModel(sign_in_testing::signedInModel(std::nullopt).switchEnvironment(true));
    auto h = handler();
    // A second attempt, by hand, on top of the one that handler() has already let run. Neither may
    // open the link or mark it as used.
    runTask(h->openStartupItem());
    EXPECT_TRUE(opened.empty()) << "given up while the switch is asked for";
    // An attempt that was given up can still start the guard, so the clock moves on; otherwise the
    // open after the connection could be refused for coming too soon.
    pastTheGuard();
    // Several changes while not connected leave several listeners; one acts.
    setModel(sign_in_testing::signedInModel(std::nullopt, QStringLiteral("pw2")).switchEnvironment(true));
    // The differing last argument makes each switching model unlike the one before, so the session
    // really changes several times without being connected.
    setModel(sign_in_testing::signedInModel(std::nullopt, QStringLiteral("pw3")).switchEnvironment(true));
    connect();
    processPendingEvents();
    // One entry, not several: listeners left over from the earlier changes must not open the same
    // link again.
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Asset(3)")});
}

// Follows a link from the service to the open, then walks along the guard's edge with the fake
// clock.
TEST_F(DeepLinkHandlerTest, IncomingLinksOpenAfterTheFrameOneAtATimeAndNotWithinTwoSeconds)
{
    auto h = handler();
    pastTheGuard();
    meta::ConsoleCapture console;
    links.send(link(QStringLiteral("Asset"), 1));
    // The message is there right after send, before any event has been processed. The open itself
    // shows up after the event loop has turned.
    EXPECT_TRUE(console.contains("Received link from linkStream: miravolt://" + host + "/?objectType=Asset&objectId=1"));
    processPendingEvents();
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Asset(1)")});
    EXPECT_EQ(actions.unloaded, std::vector<QString>{QStringLiteral("Asset(1)")});
    EXPECT_EQ(actions.active, std::vector<QString>{QStringLiteral("Asset(1)")});

    // Take the first open as 0 s. The link at 1 s is dropped and the one at 2 s is opened, so a
    // dropped link does not restart the guard: if it did, the link at 2 s would come just 1 s
    // later and be refused too. Exactly 2 s is already enough.
    clock.advance(std::chrono::seconds(1));
    links.send(link(QStringLiteral("Asset"), 2));
    processPendingEvents();
    EXPECT_EQ(opened.size(), 1u) << "1 s after the last open: dropped";
    clock.advance(std::chrono::seconds(1));
    links.send(link(QStringLiteral("Asset"), 3));
    processPendingEvents();
    EXPECT_EQ(opened.back(), QStringLiteral("Asset(3)")) << "2 s after: opened";

    // Waits past the guard first, so that the empty text is what stops the open and not the time
    // since the last one.
    clock.advance(std::chrono::seconds(3));
    links.send(QString());
    processPendingEvents();
    EXPECT_EQ(opened.size(), 2u) << "an empty text does nothing";
}

TEST_F(DeepLinkHandlerTest, ALinkThatDoesNotParseIsReportedAndOpensNothing)
{
    auto h = handler();
    pastTheGuard();
    // The expected host is only the beginning of this one. The host has to match as a whole, so a
    // longer name that starts with it is refused.
    const QString bad = QStringLiteral("https://") + qhost + QStringLiteral(".example.net/?objectType=Asset&objectId=1");
    links.send(bad);
    processPendingEvents();
    EXPECT_TRUE(opened.empty());
    // Stops the test when nothing was reported, since the next lines read element 0.
    ASSERT_EQ(notifications.size(), 1u);
    // Searches for a part of the text because the error's string may hold more than this message.
    // The refused link must be quoted in it in full.
    EXPECT_NE(notifications[0].find("failed to handle link: " + bad.toStdString()), std::string::npos);
    EXPECT_EQ(statuses[0], meta::ErrStatusCode::invalid_argument);
}

// Links that arrive between two handlers are kept for the next one. The guard is applied when the
// buffered link is taken up, not when it arrives.
TEST_F(DeepLinkHandlerTest, ALinkWhileNoHandlerIsShownWaitsForTheNextOneAndTheGuardStillApplies)
{
    auto h = handler();
    // Destroys the handler, as happens when its view goes away. The link sent below has nobody to
    // open it.
    h.reset();
    pastTheGuard();
    links.send(link(QStringLiteral("Asset"), 8));
    processPendingEvents();
    EXPECT_TRUE(opened.empty());
    meta::ConsoleCapture console;
    auto again = handler();
    EXPECT_TRUE(console.contains("Opening buffered link: miravolt://" + host + "/?objectType=Asset&objectId=8"));
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Asset(8)")});

    // A buffered link the guard refuses is dropped.
    again.reset();
    // The clock has not moved since Asset(8) was opened, so the third handler finds this link 0 s
    // after the last open and refuses it.
    links.send(link(QStringLiteral("Asset"), 9));
    auto third = handler();
    EXPECT_EQ(opened.size(), 1u);
    // By now the guard would let an open through. A link that was still buffered would therefore
    // appear in the list, which tells dropping apart from postponing.
    clock.advance(std::chrono::seconds(10));
    auto fourth = handler();
    EXPECT_EQ(opened.size(), 1u) << "the refused link is gone";
}

// Makes the start-up attempt fail with an exception and then checks that later links still get
// through.
TEST_F(DeepLinkHandlerTest, AFailingOpenStillClearsTheBusyFlag)
{
    // Starts from the installed set and changes one entry, so the other fakes stay in use.
    DeepLinkDependencies deps = DeepLinkDependencies::current();
    deps.activeItem = []() -> QCoro::Task<meta::PinnedItemPtr> {
        // The co_return after the throw is not reached, but its presence makes the lambda a
        // coroutine. The exception is thus carried by the task to whoever awaits it, instead of
        // leaving the call itself as it would from a plain function.
        throw std::runtime_error("store unreadable");
        co_return meta::PinnedItemPtr();
    };
    DeepLinkDependencies::install(deps);
    meta::ConsoleCapture console;
    auto h = handler();
    // A flag left set by the exception would make the handler look occupied for good, and the link
    // sent below would not open.
    EXPECT_FALSE(h->busy());
    // 3 s are past the guard, so if the next link stayed shut, the busy flag would be the cause.
    clock.advance(std::chrono::seconds(3));
    links.send(link(QStringLiteral("Asset"), 4));
    processPendingEvents();
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Asset(4)")});
}

TEST_F(DeepLinkHandlerTest, WithoutALinkServiceNothingIsObservedOrOpened)
{
    // Makes the fake act as a platform without a link service. An initial link is set and another
    // is sent later, so both ways in are tried: reading at start-up and observing the stream.
    links.present = false;
    links.initial = link(QStringLiteral("Asset"), 1);
    meta::ConsoleCapture console;
    auto h = handler();
    EXPECT_TRUE(console.contains("Caught MissingPluginException"));
    links.send(link(QStringLiteral("Asset"), 2));
    processPendingEvents();
    EXPECT_TRUE(opened.empty());
}

namespace {

// The built client, for the hand-over between two processes.
QString clientPath()
{
    // The path is compiled in by the build and has to be a string literal, as QStringLiteral takes
    // nothing else.
    return QStringLiteral(MIRAVOLT_CLIENT_PATH);
}

} // namespace

// Uses the real client as a second process: it finds a server under the given name, passes on the
// link from its arguments and ends instead of starting up.
TEST(ApplicationLinksTest, ASecondClientHandsItsLinkToTheFirstAndEnds)
{
    // The process id in the name keeps test runs on the same machine from meeting on one socket.
    const QString name = QStringLiteral("miravolt-links-test-%1").arg(QCoreApplication::applicationPid());
    platform::LocalApplicationLinks first(std::nullopt);
    ASSERT_TRUE(first.listen(name));
    std::vector<QString> received;
    QObject::connect(&first, &platform::ApplicationLinks::linkReceived, [&](const QString &l) { received.push_back(l); });

    QProcess second;
    // Extends the inherited environment instead of replacing it, so the child keeps what it needs
    // to start. The server name leads it to this test's instance, and the offscreen platform
    // spares it a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIRAVOLT_LINK_SERVER"), name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(clientPath(), {link(QStringLiteral("Asset"), 7)});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The first instance lives in this thread, so its event loop must keep turning to accept the
    // connection and answer. A blocking waitForFinished would stop that loop while the second
    // process waits for it.
    waitFor([&] { return second.state() == QProcess::NotRunning; });
    // Checked beside the exit code because a crashed process has no meaningful code.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    processPendingEvents();
    EXPECT_EQ(received, std::vector<QString>{link(QStringLiteral("Asset"), 7)});
}

// Covers taking a name that is in use, taking one that a dead process left behind, and then what
// the server does with bad messages.
TEST(ApplicationLinksTest, RefusesOverLongAndBrokenMessagesAndReplacesAStaleSocket)
{
    const QString name = QStringLiteral("miravolt-links-stale-%1").arg(QCoreApplication::applicationPid());
    std::vector<QString> received;
    {
        // A socket file left behind by a process that is gone.
        auto crashed = std::make_unique<platform::LocalApplicationLinks>(std::nullopt);
        ASSERT_TRUE(crashed->listen(name));
        // A name with a living server must be refused, not taken over; otherwise a second client
        // would cut the first one off from its links.
        platform::LocalApplicationLinks second(std::nullopt);
        EXPECT_FALSE(second.listen(name)) << "the first instance is alive";
    }
    // On Unix, Qt looks for a local socket with a plain name in the temporary folder, so an
    // ordinary file there occupies the name while nobody answers behind it. The block above has to
    // end first, since its server held the same path.
    QFile stale(QDir::tempPath() + QStringLiteral("/") + name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly)) << "stands in for the socket of a crashed process";
    stale.close();
    platform::LocalApplicationLinks links(std::nullopt);
    ASSERT_TRUE(links.listen(name)) << "connecting failed, so the stale socket was replaced";
    QObject::connect(&links, &platform::ApplicationLinks::linkReceived, [&](const QString &l) { received.push_back(l); });

    // Sends raw bytes and gathers the answer until the server closes the connection or three bytes
    // are there, the length of "ok" and a newline. A refusal therefore returns empty as soon as
    // the connection is closed. The answer is added up because it may arrive in pieces, and the
    // waiting has to let the server in this same thread work.
    auto send = [&](const QByteArray &bytes) {
        QLocalSocket socket;
        socket.connectToServer(name);
        EXPECT_TRUE(socket.waitForConnected(3000));
        socket.write(bytes);
        socket.flush();
        QByteArray answer;
        waitFor([&] {
            answer += socket.readAll();
            return socket.state() != QLocalSocket::ConnectedState || answer.size() >= 3;
        });
        return answer;
    };
    // The 5000 bytes hold no newline, so the message has no end and its length alone must make the
    // server close.
    EXPECT_TRUE(send(QByteArray(5000, 'a')).isEmpty()) << "over-long: closed without an answer";
    // The bytes ff and fe do not occur in valid UTF-8. The newline completes the message, so it is
    // refused for its content and not for being unfinished.
    EXPECT_TRUE(send(QByteArray("miravolt://x/\xff\xfe\n")).isEmpty()) << "not UTF-8";
    EXPECT_EQ(send(link(QStringLiteral("Asset"), 1).toUtf8() + '\n'), QByteArray("ok\n"));
    processPendingEvents();
    // Just the good link came through the signal, and it did so after two refusals, so a bad
    // message does not stop the server from taking the next one.
    EXPECT_EQ(received, std::vector<QString>{link(QStringLiteral("Asset"), 1)});
}

namespace {

// Runs the registration with PATH holding only `bin` (where a stand-in xdg-mime may be) and
// the configuration folder of xdg-mime set aside.
std::optional<QString> registerWithPath(const QString &executable, const QString &dataHome, const QString &bin)
{
    // Lives until the function returns, which is after the registration has finished, and is then
    // deleted with whatever xdg-mime wrote into it.
    QTemporaryDir config;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray previousPath = qgetenv("PATH");
    // xdg-mime, when installed, writes its choice under the configuration folder.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // An empty bin leaves the path as it is, so the machine's own xdg-mime is used if there is
    // one.
    if (!bin.isEmpty())
        qputenv("PATH", bin.toLocal8Bit());
    // runTask comes back when the registration is done, so the environment may be put back right
    // after it; a child process takes its copy when it is started.
    const std::optional<QString> failure = runTask(platform::registerUrlScheme(executable, dataHome));
    // An unset variable and an empty one both read as empty here. Both end up unset, which means
    // the same to programs that follow the XDG rules: use the default folder.
    if (previousConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfig);
    // The environment belongs to the whole process, so a path left pointing at the test's folder
    // would reach the tests that follow.
    qputenv("PATH", previousPath);
    return failure;
}

} // namespace

TEST(UrlSchemeTest, WritesTheDesktopEntryWithTheQuotedExecutable)
{
    // Two layers of escaping meet: the quoted argument needs a backslash before the quote, and the
    // desktop file's string rules double that backslash. The file thus shows two backslashes
    // before the quote.
    EXPECT_EQ(platform::desktopExecLine(QStringLiteral("/opt/my apps/mira\"volt")),
              QStringLiteral("\"/opt/my apps/mira\\\\\"volt\" %u"));
    // Dollar and backtick get two backslashes by the same two steps. A backslash becomes two by
    // quoting and four by doubling. The percent sign is doubled because a single one starts a
    // field code, like the %u at the end that receives the link.
    EXPECT_EQ(platform::desktopExecLine(QStringLiteral("/a/$b`c\\d%e")),
              QStringLiteral("\"/a/\\\\$b\\\\`c\\\\\\\\d%%e\" %u"));

    // Stands in for the data folder, so the user's own applications folder is left alone.
    QTemporaryDir data;
    const std::optional<QString> failure =
        registerWithPath(QStringLiteral("/opt/my apps/mira\"volt"), data.path(), QString());
    // Whether xdg-mime is installed differs between machines, and the registration has to succeed
    // here on either kind.
    EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    QFile entry(data.path() + QStringLiteral("/applications/miravolt.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The newline is part of the searched text, so nothing may follow on the same line. The next
    // check does the same for the Exec line.
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/miravolt;\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/my apps/mira\\\\\"volt\" %u\n"))) << text.toStdString();

    // A folder that cannot be made is reported, not thrown.
    EXPECT_TRUE(runTask(platform::registerUrlScheme(QStringLiteral("/x"), QStringLiteral("/proc/no/such"))));
}

// Replaces xdg-mime by a script that records its arguments and refuses, then checks the reported
// reason, the arguments and that the event loop stayed alive.
TEST(UrlSchemeTest, XdgMimeIsAwaitedWithoutHoldingTheThreadAndItsRefusalIsReported)
{
    QTemporaryDir data;
    QTemporaryDir bin;
    QFile script(bin.path() + QStringLiteral("/xdg-mime"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Writes the arguments next to the script, prints a reason to standard error and exits with 3.
    // It gets by with echo, which the shell has built in, because the path will hold this folder
    // alone and no other program would be found.
    script.write("#!/bin/sh\necho \"$@\" > \"$0.args\"\necho 'no desktop database' >&2\nexit 3\n");
    // Must come before the script is run: closing flushes the text, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    // A newly written file is not executable, and without that right the script could not be
    // started.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The event loop turns while xdg-mime runs.
    int turns = 0;
    // A timer with interval 0 fires whenever the event loop comes round, so the count stays at 0
    // if the registration blocks the thread until xdg-mime ends.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(0);
    const std::optional<QString> failure = registerWithPath(QStringLiteral("/opt/miravolt"), data.path(), bin.path());
    ticker.stop();
    ASSERT_TRUE(failure);
    // The reason is what the script wrote to standard error, without its line end. The exit code
    // itself is not shown.
    EXPECT_EQ(*failure, QStringLiteral("xdg-mime did not register the scheme: no desktop database"));
    EXPECT_GT(turns, 0);
    QFile arguments(bin.path() + QStringLiteral("/xdg-mime.args"));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The script's echo joins its arguments with spaces and adds the newline, so this one line
    // pins both their number and their order.
    EXPECT_EQ(arguments.readAll(), QByteArray("default miravolt.desktop x-scheme-handler/miravolt\n"));
}
