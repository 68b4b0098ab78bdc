/*
 * Tests the decisions behind the app bars without showing a widget: the environment warning, the
 * connectivity button, the header's height and picture source, and the actions of the filter bar.
 * Most of these are tables of an input and its expected answer, where the order of the expected
 * actions counts too. The picture loader is driven through a ManualFetch, whose replies the test
 * completes by hand, so that it can change the organisation while a request is still open. After
 * each completed reply the pending events must be processed before the loader is checked.
 */
#include "session_models.h"

#include "support/run_task.h"
#include "widgets/appbars/app_bar_rules.h"
#include "widgets/appbars/organisation_header.h"

#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

using namespace widgets;
using widgets_testing::EnvironmentFlags;
using widgets_testing::environmentModel;

const char *twoByTwoPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGNQnPYZiBggFAArXgapDhLzoAAAAABJRU5ErkJggg==";

TEST(EnvironmentRules, WarningTextForEverySession)
{
    struct Case {
        const char *name;
        EnvironmentFlags flags;
        std::optional<QString> expected;
    };
    // Default flags describe a registered production session, as the last row shows, so each row
    // names just what differs. The rows also fix the precedence: version 0.0.0 gives the
    // registration warning even when application and database are both non-production.
    const std::vector<Case> cases = {
        {"no summary", {.withSummary = false}, QStringLiteral("Invalid session.")},
        {"no version", {.apiVersion = std::nullopt}, QStringLiteral("Invalid session.")},
        {"unregistered production", {.apiVersion = "0.0.0"}, QStringLiteral("Invalid server registration")},
        {"unregistered test",
         {.apiVersion = "0.0.0", .productionApplication = false, .productionDatabase = false},
         QStringLiteral("Invalid server registration")},
        {"test data", {.productionDatabase = false}, QStringLiteral("Non-Production Data")},
        {"test application",
         {.productionApplication = false},
         QStringLiteral("Non-Production Miravolt on Production Data")},
        {"all test",
         {.productionApplication = false, .productionDatabase = false},
         QStringLiteral("Non-Production Miravolt")},
        {"production", {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateEnvironment(environmentModel(c.flags)), c.expected) << c.name;

    // A session without its API part is as invalid as one without a summary or a version.
    api::SessionModel::Fields noApi = environmentModel().fields();
    noApi.apiSession.reset();
    EXPECT_EQ(validateEnvironment(api::SessionModel(noApi)), QStringLiteral("Invalid session."));
}

TEST(EnvironmentRules, ConnectivityGroup)
{
    const api::SessionModel production = environmentModel();
    // Test data alone is enough to make a session count as non-production here.
    const api::SessionModel testing = environmentModel({.productionDatabase = false});

    const ConnectivityGroup quiet = connectivityGroup(production, true, false);
    EXPECT_FALSE(quiet.showIndicator);
    EXPECT_TRUE(quiet.connected);
    EXPECT_TRUE(quiet.switchEnabled);

    EXPECT_TRUE(connectivityGroup(testing, true, false).showIndicator);
    // Not connected: no indicator even for a test environment, and the cloud-off icon.
    const ConnectivityGroup away = connectivityGroup(testing, false, false);
    EXPECT_FALSE(away.showIndicator);
    EXPECT_FALSE(away.connected);
    EXPECT_TRUE(away.switchEnabled);
    // Offline mode, or a switch already asked for, disables the button.
    EXPECT_FALSE(connectivityGroup(production, true, true).switchEnabled);
    // The model carries the request itself, so the button is disabled although offline mode is
    // off.
    EXPECT_FALSE(connectivityGroup(production.switchEnvironment(true), true, false).switchEnabled);
}

TEST(OrganisationHeaderRules, HeightByWidth)
{
    // The widths sit on both sides of each step, which shows that a step belongs to the upper
    // band: 599 gives 325 and 600 gives 350.
    const std::vector<std::pair<int, int>> cases = {{599, 325}, {600, 350}, {999, 350},
                                                    {1000, 375}, {1499, 375}, {1500, 400}};
    for (const auto &[width, height] : cases)
        EXPECT_EQ(organisationHeaderHeight(width), height) << width;
}

TEST(OrganisationHeaderRules, PictureSource)
{
    // A fixed time passed in, rather than the current one, makes the address predictable.
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    const PictureSource network = organisationPictureSource(QStringLiteral("https://cdn.test/a.png"), now);
    EXPECT_EQ(network.kind, PictureSource::Kind::Network);
    EXPECT_TRUE(network.address.toString().startsWith(QStringLiteral("https://cdn.test/a.png#")));
    // The fragment is the given time in local time with milliseconds, so the expected text is
    // built the same way and the test holds in each time zone.
    EXPECT_EQ(network.address.fragment(), now.toLocalTime().toString(Qt::ISODateWithMs));
    // As the time is part of the address, the same link asked for one second later gives a
    // different one.
    EXPECT_NE(organisationPictureSource(QStringLiteral("https://cdn.test/a.png"), now.addSecs(1)).address, network.address);

    const PictureSource memory = organisationPictureSource(QString::fromLatin1(twoByTwoPng), now);
    EXPECT_EQ(memory.kind, PictureSource::Kind::Memory);
    EXPECT_EQ(memory.image.size(), QSize(2, 2));

    // These end at the default picture: a plain http address, no text, text that is no address,
    // and a data URL whose bytes are no image.
    for (const std::optional<QString> &text :
         {std::optional<QString>(QStringLiteral("http://cdn.test/a.png")), std::optional<QString>(),
          std::optional<QString>(QStringLiteral("not a uri at all %%")),
          std::optional<QString>(QStringLiteral("data:image/png;base64,AAAA"))})
        EXPECT_EQ(organisationPictureSource(text, now).kind, PictureSource::Kind::Default) << text.value_or("none").toStdString();

    const meta::Result<QImage> wrongScheme = makeMemoryImageFromDataUrl(QUrl(QStringLiteral("https://cdn.test/a.png")));
    // An assertion rather than an expectation, because the next line dereferences the error, which
    // a success would not have.
    ASSERT_TRUE(wrongScheme.isFailure());
    EXPECT_EQ(wrongScheme.error()->message(), "Unsupported data url");
}

TEST(FilterBarRules, ActionsByState)
{
    // The plain list: loaded and with the caller's own actions, everything else at its default.
    const FilterBarState base{.loaded = true, .hasCallerActions = true};
    struct Case {
        const char *name;
        FilterBarState state;
        std::vector<FilterBarAction> expected;
    };
    using A = FilterBarAction;
    // Each call changes its own copy of `base`, so no row can affect another.
    const auto with = [&](auto change) {
        FilterBarState s = base;
        change(s);
        return s;
    };
    // Sets the four conditions used for the map action. Three of the rows below take one of them
    // away again, and in each the map action goes while Refresh and the caller's actions stay.
    const auto mapReady = [](FilterBarState &s) {
        s.workstationMode = true;
        s.mapViewsEnabled = true;
        s.hasFilterModel = true;
        s.hasRecordSet = true;
    };
    // Some rows set several conditions to show which one wins. Offline mode drops Refresh, the
    // saved view's actions and Map although filterId is 7 and the map is ready. On an object page
    // Expand or Collapse appears and Home does not, even when asked for. A drawer locked open
    // hides Home only together with workstation mode.
    const std::vector<Case> cases = {
        {"not loaded", with([](FilterBarState &s) { s.loaded = false; s.showHomeButton = true; }), {}},
        {"plain list", base, {A::Refresh, A::CallerActions}},
        {"saved view", with([](FilterBarState &s) { s.filterId = 7; }),
         {A::Refresh, A::Favourite, A::MobileView, A::CallerActions}},
        {"saved view on an old server", with([](FilterBarState &s) { s.filterId = 7; s.serverOlderThan402 = true; }),
         {A::Refresh, A::CallerActions}},
        {"no saved view", with([](FilterBarState &s) { s.filterId = 0; }), {A::Refresh, A::CallerActions}},
        {"offline", with([&](FilterBarState &s) { mapReady(s); s.filterId = 7; s.offlineMode = true; s.showHomeButton = true; }),
         {A::CallerActions, A::Home}},
        {"map", with(mapReady), {A::Refresh, A::Map, A::CallerActions}},
        {"map without setting", with([&](FilterBarState &s) { mapReady(s); s.mapViewsEnabled = false; }),
         {A::Refresh, A::CallerActions}},
        {"map outside workstation", with([&](FilterBarState &s) { mapReady(s); s.workstationMode = false; }),
         {A::Refresh, A::CallerActions}},
        {"map without record set", with([&](FilterBarState &s) { mapReady(s); s.hasRecordSet = false; }),
         {A::Refresh, A::CallerActions}},
        {"object page", with([&](FilterBarState &s) { mapReady(s); s.insideObjectPage = true; s.showHomeButton = true; }),
         {A::Refresh, A::Expand, A::CallerActions}},
        {"object page, new tabs", with([](FilterBarState &s) { s.insideObjectPage = true; s.openInNewTab = true; }),
         {A::Refresh, A::Collapse, A::CallerActions}},
        {"home", with([](FilterBarState &s) { s.showHomeButton = true; s.hasCallerActions = false; }), {A::Refresh, A::Home}},
        {"home, drawer locked on the desktop",
         with([](FilterBarState &s) { s.showHomeButton = true; s.workstationMode = true; s.drawerLockedOpen = true; }),
         {A::Refresh, A::CallerActions}},
        {"home, drawer locked narrow", with([](FilterBarState &s) { s.showHomeButton = true; s.drawerLockedOpen = true; }),
         {A::Refresh, A::CallerActions, A::Home}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterBarActions(c.state), c.expected) << c.name;
}

// A fetch that answers when the test says so, recording the ids asked for.
struct ManualFetch {
    std::vector<QString> asked;
    // Grows in step with `asked`, so replies[1] answers the request for asked[1].
    std::vector<meta::Completion<meta::Result<api::OrganisationInfo>>> replies;

    OrganisationPictureLoader::Fetch function()
    {
        return [this](QString id) -> QCoro::Task<meta::Result<api::OrganisationInfo>> {
            asked.push_back(id);
            replies.emplace_back();
            // Taken as a copy because a later request can make the vector reallocate while this
            // coroutine is suspended. The copy shares its state with the stored one, so completing
            // replies[0] wakes the wait below.
            meta::Completion<meta::Result<api::OrganisationInfo>> reply = replies.back();
            co_return co_await reply.wait();
        };
    }
};

// Without an avatar the loader has to ask for the picture; with one it uses that text.
api::OrganisationInfo organisation(const std::string &id, std::optional<std::string> avatar = std::nullopt)
{
    return {id, "Org " + id, std::move(avatar)};
}

TEST(OrganisationPictureLoaderTest, OneRequestAtATimeAndStaleRepliesDropped)
{
    ManualFetch fetch;
    OrganisationValue value;
    value.set(organisation("a"));
    OrganisationPictureLoader loader(&value, fetch.function());
    // The organisation was set before the loader existed, so the loader asks as soon as it is
    // built.
    ASSERT_EQ(fetch.asked, std::vector<QString>{"a"});
    // The same organisation again: no second request.
    value.set(organisation("a"));
    EXPECT_EQ(fetch.asked.size(), 1u);

    // Another organisation while the first request runs: none now; the first reply is dropped
    // and one request for the current one follows.
    value.set(organisation("b"));
    EXPECT_EQ(fetch.asked.size(), 1u);
    fetch.replies[0].complete(meta::Result<api::OrganisationInfo>::success(organisation("a", "https://cdn.test/a.png")));
    // Completing a reply is not enough: the loader's coroutine gets to go on while the events are
    // processed.
    testing_support::processPendingEvents();
    EXPECT_FALSE(loader.pictureText());
    // Checked with an assertion because replies[1] exists only if the second request was made.
    ASSERT_EQ(fetch.asked, (std::vector<QString>{"a", "b"}));
    fetch.replies[1].complete(meta::Result<api::OrganisationInfo>::success(organisation("b", "https://cdn.test/b.png")));
    testing_support::processPendingEvents();
    EXPECT_EQ(loader.pictureText(), QStringLiteral("https://cdn.test/b.png"));
    EXPECT_FALSE(loader.fetching());

    // An organisation with its own picture needs no request.
    value.set(organisation("c", "data:x"));
    // No events are processed first: the picture text is there as soon as the value is set.
    EXPECT_EQ(loader.pictureText(), QStringLiteral("data:x"));
    EXPECT_EQ(fetch.asked.size(), 2u);
}

TEST(OrganisationPictureLoaderTest, FailurePostsAnUnknownErrorAndLeavesNoPicture)
{
    std::vector<meta::UnknownErrorNotification> posted;
    // The poster is shared by the whole process, so the previous one is kept and put back below.
    const meta::NotificationPoster previous =
        meta::setNotificationPoster([&](const meta::UnknownErrorNotification &n) { posted.push_back(n); });
    ManualFetch fetch;
    OrganisationValue value;
    value.set(organisation("a"));
    OrganisationPictureLoader loader(&value, fetch.function());
    fetch.replies[0].complete(meta::Result<api::OrganisationInfo>(meta::Err(meta::ErrStatusCode::unhandled, "down")));
    testing_support::processPendingEvents();
    // Restored before the assertions, which may leave the test early; the replacement refers to
    // the local `posted` and must not be called after it is gone.
    meta::setNotificationPoster(previous);
    EXPECT_FALSE(loader.pictureText());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].error->message(), "down");
}

} // namespace
