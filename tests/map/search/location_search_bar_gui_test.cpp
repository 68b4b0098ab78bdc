// The search bar on the offscreen platform: the texts the user reads, the width animation on
// the fake clock, the rows and the empty panel, reopening over a kept text, and a screenshot
// of the open bar with its results over a plain window.
#include "map/search/views/location_search_bar.h"

#include "map/search/location_search_bar_presenter.h"
#include "map/search/location_search_model.h"

#include "map/search/azure_location_search_provider.h"
#include "map/search/google_location_search_provider.h"

#include "fake_search_provider.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "meta/future/future_value_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/observable_values.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A real search bar sits in a plain 800 by 520 window over a model with a fake provider, and the
// tests click and type into it as a user would. Time is a fake clock, so neither the typing wait
// nor the width animation moves until a test advances it. Text typed into the field reaches the
// provider after the wait, and the answer comes back through the model as rows or as the empty
// text in the panel. The last test builds the same arrangement by hand, with the real providers
// and the fixture server in place of the fake.
struct BarWindow {
    explicit BarWindow(widgets::DeviceWidth width = widgets::DeviceWidth::Wide)
        : layout(false, true, width), provider(std::make_shared<map_testing::FakeSearchProvider>()), model({provider})
    {
        // The model is configured and has a position before the bar is built, so the bar never
        // meets an unready model.
        testing_support::runTask(model.configure(false));
        model.setLocation(meta::LatLng{-34.85, 138.5});
        window.resize(800, 520);
        // The rule names the window's object name, so the background doesn't spread to the bar and
        // its children.
        window.setStyleSheet(QStringLiteral("QWidget#plainWindow { background: #CFD8DC; }"));
        window.setObjectName(QStringLiteral("plainWindow"));
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        bar = new map::LocationSearchBar(model, &window);
        column->addWidget(bar);
        window.show();
        // The layout gives the widgets their sizes through events, which have to be processed
        // before a test measures a width.
        testing_support::processPendingEvents();
    }
    QLineEdit *field() const { return bar->findChild<QLineEdit *>(QStringLiteral("locationSearchField")); }
    QToolButton *button() const { return bar->findChild<QToolButton *>(QStringLiteral("locationSearchButton")); }
    QFrame *box() const { return bar->findChild<QFrame *>(QStringLiteral("locationSearchToggle")); }
    QFrame *panel() const { return bar->findChild<QFrame *>(QStringLiteral("locationSearchResults")); }
    void settle()
    {
        // Passes the wait twice and then delivers the posted events, so that the search has run
        // and its answer has reached the panel.
        clock.advance(map::kLocationSearchWait);
        clock.advance(map::kLocationSearchWait);
        testing_support::processPendingEvents();
    }

    // The order of these members matters. The clock comes first so that the model and bar are
    // created under fake time, and the window comes after the model so that it, with the bar
    // inside it, is destroyed while the model still exists.
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout;
    std::shared_ptr<map_testing::FakeSearchProvider> provider;
    map::LocationSearchModel model;
    QWidget window;
    // Owned by the window as its Qt parent, so it isn't deleted here.
    map::LocationSearchBar *bar = nullptr;
};

TEST(LocationSearchBarGui, OpensWithTheHintSearchesAndShowsItsRows)
{
    BarWindow w;
    w.provider->results = {{"q", "12 Quay Road, Port Adelaide SA 5015", meta::LatLng{-34.8466, 138.5052}},
                           {"f", "4 Foundry Lane, Port Adelaide SA 5015", meta::LatLng{-34.8491, 138.5078}}};
    // findChild returns null for a name it can't find; stopping here keeps the lines below from
    // using a null pointer.
    ASSERT_TRUE(w.field() && w.button() && w.box() && w.panel());
    EXPECT_EQ(w.box()->toolTip(), QStringLiteral("Search address location"));
    EXPECT_EQ(w.field()->placeholderText(), QStringLiteral("Search Address"));
    EXPECT_FALSE(w.field()->isVisible());
    EXPECT_EQ(w.box()->width(), 50);

    QTest::mouseClick(w.button(), Qt::LeftButton);
    EXPECT_TRUE(w.bar->presenter().expanded());
    EXPECT_TRUE(w.field()->isVisible());
    // The width moves over 400 ms, to 500 with the desktop layout in a wide window.
    ASSERT_TRUE(meta::getSetting(meta::enableDesktopLayout).value_or(false));
    w.clock.advance(200ms);
    // Halfway through the animation only the limits are checked, which leaves the easing curve
    // free to change.
    EXPECT_GT(w.box()->width(), 50);
    EXPECT_LT(w.box()->width(), 500);
    w.clock.advance(200ms);
    EXPECT_EQ(w.box()->width(), 500);

    QTest::keyClicks(w.field(), QStringLiteral("Port Ad"));
    // No time has passed on the fake clock since the typing, so there is nothing to show yet.
    EXPECT_FALSE(w.panel()->isVisible());
    w.settle();
    // Seven keystrokes lead to a single search, with the finished text.
    EXPECT_EQ(w.provider->searched, std::vector<std::string>{"Port Ad"});
    ASSERT_TRUE(w.panel()->isVisible());
    const auto rows = w.panel()->findChildren<QFrame *>(QStringLiteral("locationSearchResult"));
    EXPECT_EQ(rows.size(), 2);
    const auto texts = w.panel()->findChildren<QLabel *>(QStringLiteral("locationSearchResultText"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->toolTip(), QStringLiteral("12 Quay Road, Port Adelaide SA 5015"));
    testing_support::saveScreenshot(&w.window, QStringLiteral("location_search_bar_open_results"));

    // Choosing a row folds the bar and hands the result on.
    std::optional<map::LocationSearchResult> chosen;
    QObject::connect(&w.bar->presenter(), &map::LocationSearchBarPresenter::locationSelected,
                     [&](const map::LocationSearchResult &r) { chosen = r; });
    // The second row belongs to the second result, hence the id "f" below.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->placeId, "f");
    EXPECT_FALSE(w.bar->presenter().expanded());
    EXPECT_FALSE(w.panel()->isVisible());

    // Reopening over the kept text selects it, which searches it again.
    QTest::mouseClick(w.button(), Qt::LeftButton);
    EXPECT_EQ(w.field()->selectedText(), QStringLiteral("Port Ad"));
    w.settle();
    // The same text is searched a second time although it didn't change.
    EXPECT_EQ(w.provider->searched, (std::vector<std::string>{"Port Ad", "Port Ad"}));
}

TEST(LocationSearchBarGui, NothingFoundShowsTheEmptyPanelInANarrowWindow)
{
    BarWindow w(widgets::DeviceWidth::Narrow);
    QTest::mouseClick(w.button(), Qt::LeftButton);
    // A narrow window with the desktop layout on: the window's width minus 30.
    w.clock.advance(400ms);
    // 800 - 30 = 770, measured after the full 400 ms.
    EXPECT_EQ(w.box()->width(), 770);
    QTest::keyClicks(w.field(), QStringLiteral("Nowhere"));
    // The fake's results were left empty, so the search succeeds with nothing found, which is a
    // different case from a failed one.
    w.settle();
    ASSERT_TRUE(w.panel()->isVisible());
    const auto labels = w.panel()->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.back()->text(), QStringLiteral("No addresses found"));
    testing_support::saveScreenshot(&w.window, QStringLiteral("location_search_bar_no_addresses"));
}

TEST(LocationSearchBarGui, TypingQuayFindsTheDemoAddressThroughTheServer)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // The server is shared between tests; after the reset the journal count at the end covers this
    // test's requests.
    server.reset();
    meta::ScopedFutureValueStore futureValues;
    testing_support::FixtureSession session(server);
    miravolt_api::AvailableFeatures features;
    // The message starts out empty, so this is the only feature switched on when the model is
    // configured with both providers.
    features.set_azureaddresssearch(true);
    session.store().setAvailableFeatures(features);

    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    map::LocationSearchModel model(
        {std::make_shared<map::GoogleLocationSearchProvider>(), std::make_shared<map::AzureLocationSearchProvider>()});
    testing_support::runTask(model.configure(true));
    ASSERT_EQ(model.state(), map::LocationSearchModelState::ready);
    model.setLocation(meta::LatLng{-34.8466, 138.5052});
    QWidget window;
    window.setObjectName(QStringLiteral("plainWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#plainWindow { background: #CFD8DC; }"));
    window.resize(800, 400);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new map::LocationSearchBar(model, &window);
    column->addWidget(bar);
    window.show();
    testing_support::processPendingEvents();

    QTest::mouseClick(bar->findChild<QToolButton *>(QStringLiteral("locationSearchButton")), Qt::LeftButton);
    QTest::keyClicks(bar->findChild<QLineEdit *>(QStringLiteral("locationSearchField")), QStringLiteral("Quay"));
    clock.advance(map::kLocationSearchWait);
    // The fake clock only gets the search started. The server answers in real time, so the test
    // has to wait for that answer before it moves the clock on.
    testing_support::waitFor([&] { return model.searchedText() == "Quay"; });
    clock.advance(map::kLocationSearchWait);
    // Lets the 400 ms width animation finish, so the screenshot shows the bar at its full width.
    clock.advance(std::chrono::milliseconds(400));
    testing_support::processPendingEvents();
    const auto texts = bar->findChildren<QLabel *>(QStringLiteral("locationSearchResultText"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->toolTip(), QStringLiteral("12 Quay Road, Port Adelaide SA 5015"));
    // The four letters typed reached the server as one request.
    EXPECT_EQ(server.journal(QStringLiteral("address.search")).size(), 1);
    testing_support::saveScreenshot(&window, QStringLiteral("location_search_bar_fixture_quay"));
}

} // namespace

#include "moc_fake_search_provider.cpp"
