// The address search model on the fake clock: choosing a provider, the wait before a search,
// the texts typed while a search runs, failures and filling in a location.
#include "map/search/location_search_model.h"

#include "fake_search_provider.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "meta/log/logging_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using map::LocationSearchModel;
using map::LocationSearchModelState;
using map::LocationSearchResult;
using map_testing::FakeSearchProvider;
using testing_support::runTask;

constexpr meta::LatLng kHarbour{-34.92, 138.6};

// Starts each test with a chosen provider, a known location and a change count of zero. Texts then
// go through the model's loop: a wait of 1.5 s, the request, and another wait that ends in ready
// if nothing new was typed.
class LocationSearchModelTest : public ::testing::Test {
protected:
    LocationSearchModelTest() : provider(std::make_shared<FakeSearchProvider>()), model({provider})
    {
        QObject::connect(&model, &LocationSearchModel::changed, [this] { ++notified; });
        runTask(model.configure(false));
        model.setLocation(kHarbour);
        // Configuring and setting the location may already have raised the signal, so the count
        // restarts here and covers the test's own steps.
        notified = 0;
    }

    testing_support::FakeClock clock;
    std::shared_ptr<FakeSearchProvider> provider;
    LocationSearchModel model;
    int notified = 0;
};

TEST(LocationSearchModelChoice, FirstUsableProviderWinsAndForceStartsOver)
{
    auto first = std::make_shared<FakeSearchProvider>();
    auto second = std::make_shared<FakeSearchProvider>();
    LocationSearchModel model({first, second});
    EXPECT_EQ(model.state(), LocationSearchModelState::notLoaded);
    EXPECT_EQ(map::toString(model.state()), "LocationSearchModelState.notLoaded");

    runTask(model.configure(false));
    EXPECT_EQ(model.provider(), first);
    // Providers are tried in the order given, and the first that accepts ends the round. The
    // second is not even asked.
    EXPECT_EQ(second->configureCalls, 0);
    EXPECT_EQ(model.state(), LocationSearchModelState::ready);

    // Without the force flag a chosen provider stays.
    first->usable = false;
    runTask(model.configure(false));
    EXPECT_EQ(model.provider(), first);

    // With the force flag the round starts at the front again: the first now refuses, so the
    // second is chosen.
    runTask(model.configure(true));
    EXPECT_EQ(model.provider(), second);

    second->usable = false;
    runTask(model.configure(true));
    EXPECT_EQ(model.provider(), nullptr);
    EXPECT_EQ(model.state(), LocationSearchModelState::notConfigured);
    // Not configured: typing searches nothing.
    model.setLocation(kHarbour);
    model.search("12 Quay");
    EXPECT_EQ(model.state(), LocationSearchModelState::notConfigured);
    EXPECT_TRUE(model.text().empty());
}

TEST_F(LocationSearchModelTest, FourCharactersSearchOnceAfterTheWaitForTheTextThen)
{
    provider->results = {{"q1", "12 Quay Road", kHarbour}};
    // Four characters are the shortest text that starts the loop. The state turns busy at once,
    // before any request goes out.
    model.search("Quay");
    EXPECT_EQ(model.state(), LocationSearchModelState::busy);
    // Typed during the wait, this replaces "Quay". At 1499 ms nothing has been sent, and at 1500
    // ms the newer text goes out alone.
    model.search("Quay R");
    clock.advance(1499ms);
    EXPECT_TRUE(provider->searched.empty());
    clock.advance(1ms);
    ASSERT_EQ(provider->searched, std::vector<std::string>{"Quay R"});
    EXPECT_EQ(model.searchedText(), "Quay R");
    EXPECT_EQ(model.results(), provider->results);
    // Nothing waiting: the loop ends at the next wake-up.
    clock.advance(1500ms);
    EXPECT_EQ(model.state(), LocationSearchModelState::ready);
    EXPECT_EQ(provider->searched.size(), 1u);
}

TEST_F(LocationSearchModelTest, ThreeCharactersOrNoLocationSendNothing)
{
    model.search("Qua");
    EXPECT_EQ(model.state(), LocationSearchModelState::ready);
    clock.advance(3s);
    EXPECT_TRUE(provider->searched.empty());

    model.setLocation(std::nullopt);
    // This text is long enough, so the missing location is what stops it. Neither the refused
    // texts nor removing the location raises the change signal.
    model.search("Quay Road");
    clock.advance(3s);
    EXPECT_TRUE(provider->searched.empty());
    EXPECT_EQ(notified, 0);
}

TEST_F(LocationSearchModelTest, TextsTypedWhileBusyReplaceTheWaitingOneEvenShorter)
{
    // The fake now holds its request open until answer() is called, which keeps the model busy
    // while more is typed.
    provider->searchWaits = true;
    model.search("Foundry");
    clock.advance(1500ms);
    ASSERT_EQ(provider->searched.size(), 1u);
    // Typed while the request runs: the last one wins, also when it is short.
    model.search("Found");
    // Two characters would not start a loop from ready, but a running loop takes them. After the
    // answer it waits another 1.5 s and sends "Fo", while "Found" is never sent.
    model.search("Fo");
    provider->answer();
    clock.advance(1500ms);
    ASSERT_EQ(provider->searched, (std::vector<std::string>{"Foundry", "Fo"}));
    provider->answer();
    EXPECT_EQ(model.searchedText(), "Fo");
}

TEST_F(LocationSearchModelTest, ClearingTheFieldWhileBusyEndsTheLoopWithoutARequest)
{
    model.search("Quay");
    // An empty text takes the place of the waiting "Quay". At its wake-up the loop finds nothing
    // to send and goes back to ready.
    model.search("");
    clock.advance(1500ms);
    EXPECT_TRUE(provider->searched.empty());
    EXPECT_EQ(model.state(), LocationSearchModelState::ready);
}

TEST_F(LocationSearchModelTest, AFailureIsLoggedReturnsToReadyAndKeepsTheResults)
{
    provider->results = {{"q1", "12 Quay Road", kHarbour}};
    model.search("Quay");
    clock.advance(1500ms);
    // This second wait ends the first loop, so the failing text below starts a loop of its own.
    clock.advance(1500ms);
    ASSERT_EQ(model.results().size(), 1u);

    meta::loggingClient().clear();
    provider->fail = "The address service http://127.0.0.1/search could not be reached";
    model.search("Foundry");
    clock.advance(1500ms);
    // A single wait was enough here: a failure ends the loop at once instead of at the next
    // wake-up. The results and the searched text stay together as the last good pair.
    EXPECT_EQ(model.state(), LocationSearchModelState::ready);
    EXPECT_EQ(model.results().size(), 1u);
    EXPECT_EQ(model.searchedText(), "Quay");
    const auto entries = meta::loggingClient().view();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries.front().toConsoleString().find("could not be reached"), std::string::npos);
    // Ready again: the next text starts a new loop.
    provider->fail.reset();
    model.search("Foundry Lane");
    EXPECT_EQ(model.state(), LocationSearchModelState::busy);
}

TEST_F(LocationSearchModelTest, AReconfigurationEndsTheRunningSearch)
{
    model.search("Quay");
    provider->usable = false;
    // The old loop is still in its wait at this point. When the clock later passes its wake-up, it
    // must neither send "Quay" nor set the state back to ready.
    runTask(model.configure(true));
    EXPECT_EQ(model.state(), LocationSearchModelState::notConfigured);
    clock.advance(3s);
    EXPECT_TRUE(provider->searched.empty());
    EXPECT_EQ(model.state(), LocationSearchModelState::notConfigured);
}

TEST_F(LocationSearchModelTest, WithLocationFillsTheResultAndReplacesOnlyTheSameElement)
{
    provider->results = {{"a", "12 Quay Road", std::nullopt}, {"b", "4 Foundry Lane", std::nullopt}};
    model.search("Quay");
    clock.advance(3s);
    // An id that is not among the results gives no result at all, unlike a known result whose
    // location cannot be found, as at the end of this test.
    EXPECT_EQ(runTask(model.withLocation("zzz")), std::nullopt);

    provider->coordinates = kHarbour;
    const std::optional<LocationSearchResult> filled = runTask(model.withLocation("b"));
    ASSERT_TRUE(filled);
    // The location goes both into the returned result and into the model's own list, where "b"
    // sits at index 1.
    EXPECT_EQ(filled->location, kHarbour);
    EXPECT_EQ(model.results()[1].location, kHarbour);
    // Known now: the provider is not asked again.
    runTask(model.withLocation("b"));
    // One request in total also shows that the unknown id "zzz" did not reach the provider.
    EXPECT_EQ(provider->coordinatesAsked.size(), 1u);

    // The results changed while the provider answered: the element stays as it is.
    provider->coordinatesWait = true;
    // The outer optional tells whether the call has finished, the inner one whether a result was
    // found.
    std::optional<std::optional<LocationSearchResult>> pending;
    auto task = [&]() -> QCoro::Task<void> { pending = co_await model.withLocation("a"); }();
    // The new list has "a" again, now at index 1 and without a location. The late answer belongs
    // to the earlier element, so the caller receives the location but the new list is left
    // unchanged, although the id is the same.
    provider->results = {{"c", "1 Other Street", std::nullopt}, {"a", "12 Quay Road", std::nullopt}};
    model.search("Other");
    clock.advance(1500ms);
    provider->answer();
    ASSERT_TRUE(pending && *pending);
    EXPECT_EQ((*pending)->location, kHarbour);
    EXPECT_EQ(model.results()[1].location, std::nullopt);

    // No location from the provider: the result comes back without one.
    provider->coordinatesWait = false;
    provider->coordinates.reset();
    const auto none = runTask(model.withLocation("c"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->location, std::nullopt);
}

} // namespace

#include "moc_fake_search_provider.cpp"
