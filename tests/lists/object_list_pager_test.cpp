// Next pages of a narrow list: one request at a time, none when every row is loaded or
// offline, rows inserted (never a reset), the page asked again after a failure, and appended
// rows indexed so that a filtered list shows only those that match.
#include "lists/filtered_list_controller.h"
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_filter_proxy.h"
#include "lists/object_list_pager.h"
#include "lists/object_list_row_model.h"

#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "record_set_builder.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace lists_testing;
using namespace miravolt_api;
using testing_support::runTask;

// Ids start at 1 in each call, so a second page repeats the keys of the first; the tests tell rows
// apart by title and position. The count is passed separately from the titles and may exceed them.
RecordSet page(const std::vector<std::string> &titles, int count)
{
    RecordSetBuilder builder;
    builder.identity(ObjectType_Asset).column("__TITLE").column("AssetDescription").count(count);
    int id = 0;
    for (const std::string &title : titles)
        builder.row({key(ObjectType_Asset, ++id), text(title), text(title)});
    return builder.build();
}

class ObjectListPagerTest : public testing::Test {
protected:
    // Three rows are loaded out of a count of 5, so one more page of two rows completes the list.
    ObjectListPagerTest()
    {
        rows.setDataSource(lists::RecordDataSource::create(page({"Inlet Pump 1", "Outlet Valve", "Pump Station"}, 5)));
    }

    // Built on first use, so a test can change the rows and the filter beforehand. The loader is a
    // coroutine lambda: its captures live in the closure, which must outlive a suspended request.
    lists::ObjectListPager &pager()
    {
        if (!m_pager)
            m_pager = std::make_unique<lists::ObjectListPager>(
                &rows, &selection, &filter,
                [this](int pageNo) -> QCoro::Task<meta::Result<FindResult>> {
                    // Noted before the gate, so a request that is still held already counts as
                    // asked.
                    asked.push_back(pageNo);
                    if (gate)
                        co_await *gate;
                    // Read after the gate opens, and on each request, so a test can let one
                    // request fail and the next succeed.
                    if (fails)
                        co_return meta::Result<FindResult>(meta::Err(meta::ErrStatusCode::cancelled, "page lost"));
                    FindResult result;
                    *result.mutable_recordset() = page({"Pump house", "Valve chamber"}, 5);
                    co_return meta::Result<FindResult>::success(result);
                },
                [this] { return offline; });
        return *m_pager;
    }

    testing_support::FakeClock clock;
    lists::ObjectListRowModel rows;
    lists::MultipleSelectionController selection;
    lists::FilteredListController filter;
    std::vector<int> asked;
    // Empty means the loader answers without waiting; once emplaced, a request stays suspended
    // until complete() is called.
    std::optional<meta::Completion<>> gate;
    bool fails = false;
    bool offline = false;

private:
    // Declared last and so destroyed first, while the rows, selection and filter it points to
    // still exist.
    std::unique_ptr<lists::ObjectListPager> m_pager;
};

TEST_F(ObjectListPagerTest, AppendsTheNextPageAsInsertedRowsOnce)
{
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    gate.emplace();
    // Runs as far as the closed gate and stays there, which keeps the first request open for the
    // second call below.
    auto running = testing_support::startTask(pager().handlePagination());
    EXPECT_TRUE(selection.isPaginating());
    runTask(pager().handlePagination());
    EXPECT_EQ(asked, (std::vector<int>{2})) << "no second request while one runs";
    gate->complete();
    testing_support::processPendingEvents();
    ASSERT_TRUE(running.isDone());

    EXPECT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last: after rows 0 to 2, the two new
    // rows take 3 to 4.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    EXPECT_EQ(rows.data(rows.index(4), lists::ObjectListRowModel::TitleRole).toString(), QStringLiteral("Valve chamber"));
    EXPECT_FALSE(selection.isPaginating());
    EXPECT_EQ(selection.currentPage(), 2);

    runTask(pager().handlePagination());
    EXPECT_EQ(asked.size(), 1u) << "every matching row is loaded";
}

TEST_F(ObjectListPagerTest, AFailedPageIsAskedForAgainAndOfflineNothingIsAsked)
{
    fails = true;
    runTask(pager().handlePagination());
    // The page number moves on only after a success, so the retry asks for page 2 again and the
    // record of requests reads 2, 2.
    EXPECT_EQ(selection.currentPage(), 1);
    EXPECT_FALSE(selection.isPaginating());
    EXPECT_EQ(rows.rowCount(), 3);
    fails = false;
    runTask(pager().handlePagination());
    EXPECT_EQ(asked, (std::vector<int>{2, 2}));

    offline = true;
    // One row of 9 leaves plenty to load, so being offline is what holds the request back.
    rows.setDataSource(lists::RecordDataSource::create(page({"A"}, 9)));
    runTask(pager().handlePagination());
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ObjectListPagerTest, AFilteredListShowsOnlyAppendedRowsThatMatch)
{
    filter.setModel(lists::filteredListModelFromDataSource(rows.dataSource(), {}));
    runTask(filter.fetch());
    lists::ObjectListFilterProxy shown(&filter);
    shown.setSourceModel(&rows);
    // Matches "Inlet Pump 1" and "Pump Station" whatever the case; of the next page "Pump house"
    // joins them as shown row 2 and "Valve chamber" stays hidden.
    filter.setFilterToken(QStringLiteral("pump"));
    filter.applyFilter();
    EXPECT_EQ(shown.rowCount(), 2);

    // The spy has to listen before the page is asked for, or the signal could pass unseen.
    QSignalSpy indexed(&pager(), &lists::ObjectListPager::indexed);
    runTask(pager().handlePagination());
    testing_support::processPendingEvents();
    ASSERT_EQ(indexed.count(), 1);
    EXPECT_FALSE(pager().indexing());
    EXPECT_EQ(filter.index()->length(), 5u);
    ASSERT_EQ(shown.rowCount(), 3);
    EXPECT_EQ(shown.data(shown.index(2, 0), lists::ObjectListRowModel::TitleRole).toString(), QStringLiteral("Pump house"));
}

TEST_F(ObjectListPagerTest, AppendedRowsAreIndexedInSlicesBetweenTurns)
{
    std::vector<std::string> many(1200, "Pump");
    rows.setDataSource(lists::RecordDataSource::create(page({"Valve"}, 1201)));
    filter.setModel(lists::filteredListModelFromDataSource(rows.dataSource(), {}));
    runTask(filter.fetch());
    // A pager of its own, because the fixture's loader returns two rows. It borrows the 1200
    // titles by reference, so they are declared before it.
    lists::ObjectListPager bigPager(
        &rows, &selection, &filter,
        [&](int) -> QCoro::Task<meta::Result<FindResult>> {
            FindResult result;
            *result.mutable_recordset() = page(many, 1201);
            co_return meta::Result<FindResult>::success(result);
        },
        {});
    runTask(bigPager.handlePagination());
    EXPECT_TRUE(bigPager.indexing()) << "the first slice only, in this turn";
    // One row was indexed by the fetch and one slice of the 1200 new ones follows; the remaining
    // slices need the event loop to turn.
    EXPECT_EQ(filter.items().size(), 1u + lists::ObjectListPager::indexSlice);
    testing_support::processPendingEvents();
    EXPECT_FALSE(bigPager.indexing());
    EXPECT_EQ(filter.index()->length(), 1201u);
}

} // namespace
