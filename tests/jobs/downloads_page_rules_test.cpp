// The Downloads page's rules without a display: its keys and selection, an offline download
// card's lines, a tile store card's button and count, the store's download bar over a table of
// progress events; and the tile store listener over a real tile store file, with the retry
// after setting the stores up and a failure that survives it.

#include "jobs/downloads_page_rules.h"
#include "jobs/job_card_rules.h"
#include "jobs/tile_store_listener.h"

#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"
#include "store/tile_download_progress.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace downloads_page_rules_test {

using testing_support::runTask;
using testing_support::waitFor;

// Checks the page's rules as plain functions, from inputs to text, flags and actions, then the
// progress stream, and last the listener that keeps the list of store names. The listener tests
// install a wrapper around a real store file as the process-wide stores; it can make a set number
// of listings throw and counts the set-ups. A change in the file travels through the wrapper's
// signal to the listener, which lists again and calls back. The wrapper has to be installed before
// listening starts, and the earlier stores are put back at the end.
TEST(DownloadsPageRulesTest, KeysAndSelection)
{
    struct Row {
        bool control, a, del;
        jobs::DownloadsKeyAction action;
    };
    const Row rows[] = {
        {true, true, false, {.toggleSelectAll = true}},
        {false, true, false, {}},
        {true, false, false, {}},
        {false, false, true, {.removeSelected = true}},
        {true, true, true, {.toggleSelectAll = true, .removeSelected = true}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(jobs::downloadsKeyAction(row.control, row.a, row.del), row.action) << row.control << row.a << row.del;

    const std::vector<std::string> listed{"j1", "j2", "j3"};
    EXPECT_EQ(jobs::toggledSelectAll({}, listed), listed) << "none selected: all";
    EXPECT_TRUE(jobs::toggledSelectAll({"j2"}, listed).empty()) << "some selected: none";
    EXPECT_TRUE(jobs::toggledSelectAll({}, {}).empty());

    EXPECT_FALSE(jobs::showsRemoveButton(0));
    EXPECT_TRUE(jobs::showsRemoveButton(1));
    EXPECT_TRUE(jobs::downloadsPageEmpty(0, 0));
    EXPECT_FALSE(jobs::downloadsPageEmpty(0, 1));
    EXPECT_FALSE(jobs::downloadsPageEmpty(1, 0));
}

// Both interrupted statuses replace the job's own description with the fixed message and the id. A
// job completed with errors is not an interrupted one and keeps its description, unmarked.
TEST(DownloadsPageRulesTest, TheStatusLineOfAnInterruptedJobIsRedWithItsId)
{
    jobs::JobCard card;
    card.jobId = "77";
    card.statusDescription = "Preparing data";
    const QString interrupted = QStringLiteral("Process failed due to connection interruption!! \nJob ID 77");
    struct Row {
        miravolt_api::JobStatus status;
        jobs::DownloadStatusLine line;
    };
    const Row rows[] = {
        {miravolt_api::JobStatus_Interrupted, {interrupted, true}},
        {miravolt_api::JobStatus_InterruptedWithError, {interrupted, true}},
        {miravolt_api::JobStatus_Processing, {QStringLiteral("Preparing data"), false}},
        {miravolt_api::JobStatus_CompletedWithError, {QStringLiteral("Preparing data"), false}},
    };
    for (const Row &row : rows) {
        card.status = row.status;
        EXPECT_EQ(jobs::downloadStatusLine(card), row.line) << row.status;
    }
}

TEST(DownloadsPageRulesTest, TheStoreButtonDeletesAnEmptyStoreAndEmptiesAFullOne)
{
    EXPECT_EQ(jobs::storeButtonAction(QStringLiteral("0")), jobs::StoreButtonAction::DeleteStore);
    EXPECT_EQ(jobs::storeButtonAction(QStringLiteral("12")), jobs::StoreButtonAction::EmptyStore);
    // A count not read (yet) is not "0": the store is only emptied.
    EXPECT_EQ(jobs::storeButtonAction(QString()), jobs::StoreButtonAction::EmptyStore);
    EXPECT_EQ(jobs::storeButtonTooltip(jobs::StoreButtonAction::DeleteStore), QStringLiteral("Delete Store"));
    EXPECT_EQ(jobs::storeButtonTooltip(jobs::StoreButtonAction::EmptyStore), QStringLiteral("Empty Store"));
    EXPECT_EQ(jobs::tileCountText(0), QStringLiteral("0"));
    EXPECT_EQ(jobs::tileCountText(1234567), QStringLiteral("1234567"));
    // An unknown count gives an empty text, not "0". Fed to storeButtonAction, that text chooses
    // emptying, so a store whose count is unknown is not deleted by one click.
    EXPECT_EQ(jobs::tileCountText(std::nullopt), QString());
}

// Progress is (cached + skipped + failed) / maximum. The rounded percentage decides whether the
// bar shows and which heading it has, while the bar's value stays unrounded.
TEST(DownloadsPageRulesTest, TheStoreBarFollowsTheProvidersDownloadOfThatStore)
{
    const auto event = [](std::int64_t cached, std::int64_t skipped, std::int64_t failed, std::int64_t max) {
        return store::TileDownloadProgress{cached, skipped, failed, max};
    };
    const QString downloading = QStringLiteral("Downloading Depots's map view data");
    struct Row {
        const char *name;
        std::optional<store::TileDownloadProgress> progress;
        std::optional<std::string> providerStore;
        jobs::StoreProgressLook look;
    };
    // Worked cases: 3 + 1 + 1 of 1000 is 0.005 and reads 1 %; 100 + 150 + 250 gives 0.5; 996 reads
    // 100 % and counts as completed, yet the bar's value is 0.996. A maximum of 0 shows nothing,
    // so there is no division by zero to display.
    const Row rows[] = {
        {"no event", std::nullopt, "Streets", {}},
        {"0.4 % rounds to 0", event(4, 0, 0, 1000), "Streets", {}},
        {"0.5 % rounds to 1", event(3, 1, 1, 1000), "Streets", {true, downloading, 0.005, QStringLiteral("1%")}},
        {"skipped and failed count as attempted", event(100, 150, 250, 1000), "Streets",
         {true, downloading, 0.5, QStringLiteral("50%")}},
        {"99.6 % reads 100 %", event(996, 0, 0, 1000), "Streets",
         {true, QStringLiteral("Download Completed"), 0.996, QStringLiteral("100%")}},
        {"another store's download", event(500, 0, 0, 1000), "Satellite", {}},
        {"no store named", event(500, 0, 0, 1000), std::nullopt, {}},
        {"no maximum", event(5, 0, 0, 0), "Streets", {}},
    };
    for (const Row &row : rows) {
        // The card is that of "Streets" in each row; what varies is the event and the store the
        // provider names.
        const jobs::StoreProgressLook look =
            jobs::storeProgressLook(row.progress, "Streets", row.providerStore, QStringLiteral("Depots"));
        EXPECT_EQ(look.shown, row.look.shown) << row.name;
        EXPECT_EQ(look.heading, row.look.heading) << row.name;
        // The value is a floating-point quotient, hence the tolerance.
        EXPECT_NEAR(look.value, row.look.value, 1e-9) << row.name;
        EXPECT_EQ(look.percentText, row.look.percentText) << row.name;
    }
}

// finish() may be called twice and still signals once. The publish after it is dropped: both
// listeners stay at two events, and latest() keeps {2, 1, 0, 10} instead of taking the 9.
TEST(DownloadsPageRulesTest, TheProgressStreamTellsEveryListenerAndEndsOnce)
{
    store::TileDownloadProgressStream stream;
    int first = 0, second = 0, done = 0;
    QObject::connect(&stream, &store::TileDownloadProgressStream::progressed, [&] { ++first; });
    QObject::connect(&stream, &store::TileDownloadProgressStream::progressed, [&] { ++second; });
    QObject::connect(&stream, &store::TileDownloadProgressStream::done, [&] { ++done; });
    stream.publish({1, 0, 0, 10});
    stream.publish({2, 1, 0, 10});
    stream.finish();
    stream.finish();
    stream.publish({9, 0, 0, 10});
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(stream.latest(), (store::TileDownloadProgress{2, 1, 0, 10})) << "nothing is published once done";
}

// The real tile store file, whose listings can be made to fail.
class FlakyTileStores final : public store::TileCacheStores {
public:
    FlakyTileStores()
    {
        // The listener watches the installed object, which is this wrapper. Without passing the
        // signal on, changes made in the real file would go unnoticed.
        connect(&real, &TileCacheStores::changed, this, &TileCacheStores::changed);
    }
    // How many of the next listings throw; each failing call uses up one.
    int failingListings = 0;
    int initialised = 0;
    store::SqliteTileStore real;

    // Not a coroutine itself, as it has no co_await or co_return: the exception leaves the call
    // directly, before there is a task to await. A caller has to make the call inside its try
    // block to catch it.
    QCoro::Task<std::vector<std::string>> storeNames() override
    {
        if (failingListings > 0) {
            --failingListings;
            throw std::runtime_error("not set up");
        }
        return real.storeNames();
    }
    // Counts the set-ups and leaves failingListings alone, so a failure can outlast the set-up.
    QCoro::Task<void> initialise() override
    {
        ++initialised;
        return real.initialise();
    }
    // From here on the calls go straight to the real stores; failures are simulated for listings
    // alone.
    QCoro::Task<std::int64_t> tileCount(std::string store) override { return real.tileCount(std::move(store)); }
    QCoro::Task<std::map<std::string, std::string>> metadata(std::string store) override { return real.metadata(std::move(store)); }
    QCoro::Task<void> createStore(std::string store) override { return real.createStore(std::move(store)); }
    QCoro::Task<void> setMetadata(std::string store, std::map<std::string, std::string> entries) override
    {
        return real.setMetadata(std::move(store), std::move(entries));
    }
    QCoro::Task<void> deleteStore(std::string store) override { return real.deleteStore(std::move(store)); }
    QCoro::Task<void> resetStore(std::string store) override { return real.resetStore(std::move(store)); }
    QCoro::Task<std::optional<store::StoredTile>> readTile(std::string store, int z, int x, int y) override
    {
        return real.readTile(std::move(store), z, x, y);
    }
    QCoro::Task<void> writeTiles(std::string store, std::vector<store::TileWrite> tiles, std::int64_t maxLength) override
    {
        return real.writeTiles(std::move(store), std::move(tiles), maxLength);
    }
    QCoro::Task<std::vector<store::StoredTileTime>> tileTimes(std::string store, int z, int x0, int y0, int x1, int y1) override
    {
        return real.tileTimes(std::move(store), z, x0, y0, x1, y1);
    }
};

class TileStoreListenerTest : public ::testing::Test {
protected:
    // m_previous is declared last, so `stores` is already built when its address is installed.
    TileStoreListenerTest() : m_previous(store::setTileCacheStores(&stores)) {}
    ~TileStoreListenerTest() override { store::setTileCacheStores(m_previous); }

    // Declared before the stores, so the temporary app data exists before the store object is
    // built and is removed after it is gone.
    testing_support::TempAppData data;
    FlakyTileStores stores;
    std::vector<std::exception_ptr> uncaught;
    // Declared after `stores` and `uncaught`, so it is destroyed before both; its handler writes
    // into the latter.
    jobs::TileStoreListener listener{[this](std::exception_ptr error) { uncaught.push_back(error); }};
    int calls = 0;

private:
    store::TileCacheStores *m_previous;
};

TEST_F(TileStoreListenerTest, TheFirstListComesAtOnceAndEveryChangeUntilDisposed)
{
    // Created before listening starts, so the first callback comes from the initial listing and
    // not from a change.
    runTask(stores.createStore("Streets"));
    listener.startListening([this] { ++calls; });
    waitFor([&] { return calls == 1; });
    EXPECT_EQ(listener.stores(), std::vector<std::string>{"Streets"});

    runTask(stores.createStore("Satellite"));
    waitFor([&] { return listener.stores().size() == 2; });
    const int before = calls;
    // A lower bound: the initial listing and the change give at least two calls, and more than one
    // call for a change is allowed.
    EXPECT_GE(before, 2);

    listener.dispose();
    EXPECT_FALSE(listener.active());
    runTask(stores.deleteStore("Streets"));
    runTask(stores.createStore("Terrain"));
    // Gives a late signal or listing the chance to arrive; without it the count could look
    // unchanged merely because nothing had run yet.
    testing_support::processPendingEvents();
    EXPECT_EQ(calls, before) << "a disposed listener calls nothing";
    EXPECT_EQ(listener.stores().size(), 2u) << "and changes nothing";
}

TEST_F(TileStoreListenerTest, AFailedListingRunsAgainAfterTheStoresAreSetUp)
{
    runTask(stores.createStore("Streets"));
    // The first listing uses up the one failure, the listener sets the stores up, and its second
    // listing succeeds. The callback runs once, for the success alone.
    stores.failingListings = 1;
    listener.startListening([this] { ++calls; });
    waitFor([&] { return calls == 1; });
    EXPECT_EQ(stores.initialised, 1);
    EXPECT_EQ(listener.stores(), std::vector<std::string>{"Streets"});
    EXPECT_TRUE(uncaught.empty());

    // Failing again after the set-up: the uncaught-error handler hears it, the list stays.
    stores.failingListings = 2;
    runTask(stores.createStore("Satellite"));
    waitFor([&] { return uncaught.size() == 1; });
    EXPECT_EQ(stores.initialised, 2);
    EXPECT_EQ(listener.stores(), std::vector<std::string>{"Streets"});
    EXPECT_EQ(calls, 1);
    // Rethrown to show that the handler receives the original exception with its type.
    EXPECT_THROW(std::rethrow_exception(uncaught.front()), std::runtime_error);
}

TEST(RunWithTileCacheTest, WithoutStoresNothingRuns)
{
    // The pointer is process-wide, so the earlier value is kept and put back at the end for the
    // tests that follow.
    store::TileCacheStores *previous = store::setTileCacheStores(nullptr);
    bool ran = false;
    // The coroutine lambda refers to `ran` and to its own closure; both last until runTask has
    // returned, so nothing dangles. With no stores installed the task simply completes, without
    // calling the lambda.
    runTask(jobs::runWithTileCache([&](store::TileCacheStores &) -> QCoro::Task<void> {
        ran = true;
        co_return;
    }));
    EXPECT_FALSE(ran);
    store::setTileCacheStores(previous);
}

} // namespace downloads_page_rules_test
