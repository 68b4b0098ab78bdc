// The search bar's rules without a display: its width, its rows, the empty panel, the field's
// changes and choosing a result.
#include "map/search/location_search_bar_presenter.h"
#include "map/search/location_search_model.h"

#include "fake_search_provider.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace location_search_bar_presenter_test {

using namespace std::chrono_literals;
using map::LocationSearchBarPresenter;
using map::LocationSearchPanel;
using map::LocationSearchResult;
using map::SearchBarWidthClass;

// Holds one fake provider that accepts its configuration and a model with a location, so text
// typed through the bar can reach the provider once the fake clock moves. The bar works on the
// fixture's own model. It is therefore declared after the model, which makes it built later and
// destroyed earlier.
class LocationSearchBarPresenterTest : public ::testing::Test {
protected:
    LocationSearchBarPresenterTest() : provider(std::make_shared<map_testing::FakeSearchProvider>()), model({provider})
    {
        testing_support::runTask(model.configure(false));
        model.setLocation(meta::LatLng{-34.85, 138.5});
    }

    // Types `text` and lets the search complete.
    void searchFor(const QString &text)
    {
        // The first wait lets the typed text go to the provider. The second wakes the model's
        // search loop again with nothing waiting, which returns it to ready.
        bar.fieldChanged(text);
        clock.advance(map::kLocationSearchWait);
        clock.advance(map::kLocationSearchWait);
    }

    testing_support::FakeClock clock;
    std::shared_ptr<map_testing::FakeSearchProvider> provider;
    map::LocationSearchModel model;
    LocationSearchBarPresenter bar{model};
};

TEST_F(LocationSearchBarPresenterTest, TheOpenWidthFollowsTheDesktopLayoutAndTheScaffold)
{
    struct Case {
        bool desktop;
        std::optional<SearchBarWidthClass> scaffold;
        int width;
    };
    // A desktop layout opens to 500 unless the scaffold is narrow, and any other case here opens
    // to 370. The third argument stays 400 throughout and does not cap the result, as the 500
    // shows.
    for (const Case c : {Case{true, std::nullopt, 500}, Case{true, SearchBarWidthClass::other, 500},
                         Case{true, SearchBarWidthClass::narrow, 370}, Case{false, std::nullopt, 370},
                         Case{false, SearchBarWidthClass::other, 370}}) {
        bar.setLayout(c.desktop, c.scaffold, 400);
        EXPECT_EQ(bar.expandedWidth(), c.width);
    }
    // The last case left an open width of 370, but a folded bar stays at 50. Once open, the panel
    // is 370 - 50 = 320 wide and the row text 320 - 50 = 270.
    EXPECT_EQ(bar.barWidth(), 50);
    bar.toggle();
    EXPECT_EQ(bar.barWidth(), 370);
    EXPECT_EQ(bar.panelWidth(), 320);
    EXPECT_EQ(bar.rowTextWidth(), 270);
}

TEST_F(LocationSearchBarPresenterTest, EightResultsShowAsFiveRowsAndNothingBeforeTheFirstSearch)
{
    for (int i = 0; i < 8; ++i)
        provider->results.push_back({"p" + std::to_string(i), "Address " + std::to_string(i), std::nullopt});
    bar.toggle();
    EXPECT_EQ(bar.panel(), LocationSearchPanel::nothing);
    searchFor(QStringLiteral("Addr"));
    EXPECT_EQ(bar.panel(), LocationSearchPanel::results);
    EXPECT_EQ(bar.locationResultCount(), 5);
    // back() on an empty list is undefined, so the size is asserted first. Eight results p0 to p7
    // cut to five end at p4.
    ASSERT_EQ(bar.shownResults().size(), 5u);
    EXPECT_EQ(bar.shownResults().back().placeId, "p4");
    // Folded, nothing shows under the bar.
    bar.toggle();
    EXPECT_EQ(bar.panel(), LocationSearchPanel::nothing);
}

TEST_F(LocationSearchBarPresenterTest, ASearchThatFoundNothingShowsTheEmptyPanel)
{
    bar.toggle();
    searchFor(QStringLiteral("Nowhere"));
    // An empty result list alone does not bring up the empty panel, since the list is also empty
    // before the first search. The searched text shows that this search did complete.
    EXPECT_EQ(model.searchedText(), "Nowhere");
    EXPECT_EQ(bar.panel(), LocationSearchPanel::noAddresses);
}

TEST_F(LocationSearchBarPresenterTest, NotConfiguredTypingShowsNothing)
{
    provider->usable = false;
    // The constructor already chose this provider and an unforced call would keep it, so the force
    // flag is needed to drop it.
    testing_support::runTask(model.configure(true));
    bar.toggle();
    searchFor(QStringLiteral("12 Quay"));
    EXPECT_TRUE(provider->searched.empty());
    EXPECT_EQ(bar.panel(), LocationSearchPanel::nothing);
}

TEST_F(LocationSearchBarPresenterTest, ChoosingFoldsAndHandsOnAlsoWithoutLocation)
{
    provider->results = {{"a", "12 Quay Road", std::nullopt}};
    EXPECT_TRUE(bar.toggle());
    searchFor(QStringLiteral("Quay"));
    std::vector<LocationSearchResult> handed;
    std::vector<bool> flags;
    // Both connections are made after the bar was opened, so the flags record just the folding
    // that follows.
    QObject::connect(&bar, &LocationSearchBarPresenter::locationSelected, [&](const LocationSearchResult &r) { handed.push_back(r); });
    QObject::connect(&bar, &LocationSearchBarPresenter::expandedChanged, [&](bool open) { flags.push_back(open); });
    testing_support::runTask(bar.choose(model.results().front()));
    EXPECT_FALSE(bar.expanded());
    EXPECT_EQ(flags, std::vector<bool>{false});
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].location, std::nullopt);

    // A result the model no longer holds: nothing happens.
    bar.setExpanded(true);
    testing_support::runTask(bar.choose({"gone", "1 Gone Street", std::nullopt}));
    EXPECT_TRUE(bar.expanded());
    EXPECT_EQ(handed.size(), 1u);
}

} // namespace location_search_bar_presenter_test
