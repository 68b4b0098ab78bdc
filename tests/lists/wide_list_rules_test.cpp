// The wide list's client pages, footer counts, dataset key, load-more guard and second keys.
#include "lists/record_data_source.h"
#include "lists/wide_list_rules.h"
#include "query/context_query.h"

#include "record_set_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace lists;
using namespace lists_testing;

// Each value equals its own position, so the first value on a page shows where that page starts.
std::vector<int> upTo(int n)
{
    std::vector<int> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(i);
    return rows;
}

TEST(WideListRulesTest, PagesOfAHundredAndTheFooterCounts)
{
    const std::vector<int> rows = upTo(250);
    // Pages count from 1, and page p starts at position (p - 1) * 100. Page 3 of 250 rows starts
    // at 200 and holds the last 50; page 4 is empty, not an error.
    EXPECT_EQ(rowsOfPage(rows, 1).front(), 0);
    EXPECT_EQ(rowsOfPage(rows, 2).front(), 100);
    EXPECT_EQ(rowsOfPage(rows, 3).size(), 50u);
    EXPECT_TRUE(rowsOfPage(rows, 4).empty());
    // The page holds the listed row numbers themselves, not positions, so a list with gaps comes
    // back unchanged.
    EXPECT_EQ(rowsOfPage({5, 17, 230}, 1), (std::vector<int>{5, 17, 230}));

    // The first six fields follow the argument order of footerCounts, and the rest are the
    // expected results.
    struct Case {
        int page, loaded, recordSetRows, count;
        bool api434, paginating;
        QString text;
        int pages;
        bool previous, next;
    };
    // The page count comes from the total, rounded up: 250 rows give 3 pages, and 7000 give 70
    // though only 3000 are loaded. The text stops at the last loaded row, so page 1 of 5 loaded
    // rows ends at 5. On page 30, the last loaded one, there is a next page until a load is under
    // way. With no rows the text still starts at 1.
    const Case cases[] = {
        {1, 250, 250, 250, false, false, QStringLiteral("Rows 1\u2013100 of 250"), 3, false, true},
        {3, 250, 250, 250, false, false, QStringLiteral("Rows 201\u2013250 of 250"), 3, true, false},
        {1, 0, 0, 0, false, false, QStringLiteral("Rows 1\u20130 of 0"), 0, false, false},
        {30, 3000, 3000, 7000, true, false, QStringLiteral("Rows 2901\u20133000 of 7000"), 70, true, true},
        {30, 3000, 3000, 7000, true, true, QStringLiteral("Rows 2901\u20133000 of 7000"), 70, true, false},
        {1, 5, 3000, 3000, true, false, QStringLiteral("Rows 1\u20135 of 3000"), 30, false, true},
        {1, 5, 3000, 3000, false, false, QStringLiteral("Rows 1\u20135 of 3000"), 30, false, true},
    };
    for (const Case &c : cases) {
        const FooterCounts counts = footerCounts(c.page, c.loaded, c.recordSetRows, c.count, c.api434, c.paginating);
        EXPECT_EQ(rowsText(counts), c.text);
        EXPECT_EQ(counts.displayedPageCount, c.pages) << c.text.toStdString();
        EXPECT_EQ(counts.hasPrevious, c.previous) << c.text.toStdString();
        EXPECT_EQ(counts.hasNext, c.next) << c.text.toStdString();
    }

    const FooterCounts big = footerCounts(30, 3000, 3000, 7000, true, false);
    EXPECT_EQ(pageAfterNext(30, big), 31);
    // The 3000 loaded rows fill 30 pages, so page 31 lies beyond them and page 29 within.
    EXPECT_TRUE(nextLoadsMore(31, big));
    EXPECT_FALSE(nextLoadsMore(29, big));
}

TEST(WideListRulesTest, DatasetKeyAndLoadMoreGuard)
{
    // The key joins the number with the sort's first name and its direction. Without a sort the
    // comma stays and nothing follows it.
    EXPECT_EQ(datasetKey(1, SortParameters{"Assets", "ID", true}), "1,Assets(asc)");
    EXPECT_EQ(datasetKey(2, std::nullopt), "2,");
    // This call is allowed, and each call below changes a single argument of it, so every refusal
    // has one cause.
    EXPECT_TRUE(loadMoreAllowed(true, false, false, 3000, 7000));
    EXPECT_FALSE(loadMoreAllowed(false, false, false, 3000, 7000)) << "before API 4.3.4";
    EXPECT_FALSE(loadMoreAllowed(true, true, false, 3000, 7000)) << "offline";
    EXPECT_FALSE(loadMoreAllowed(true, false, true, 3000, 7000)) << "a page is loading";
    EXPECT_FALSE(loadMoreAllowed(true, false, false, 7000, 7000)) << "every row is loaded";
}

TEST(WideListRulesTest, SecondKeysByColumn)
{
    // Rows 0 to 3 each fill a different one of the four ID columns and row 4 fills none, so each
    // result can be traced to one column.
    const auto source = RecordDataSource::create(RecordSetBuilder()
                                                     .identity(miravolt_api::ObjectType_Action)
                                                     .column("__CyclicAssetID")
                                                     .column("DefectID")
                                                     .column("FleetForecastLogBookId")
                                                     .column("InspectionID")
                                                     .row({key(miravolt_api::ObjectType_Action, 1), text("1007"), unknown(),
                                                           unknown(), unknown()})
                                                     .row({key(miravolt_api::ObjectType_Action, 2), unknown(), text("44"),
                                                           unknown(), unknown()})
                                                     .row({key(miravolt_api::ObjectType_Action, 3), unknown(), unknown(),
                                                           text("9"), unknown()})
                                                     .row({key(miravolt_api::ObjectType_Action, 4), unknown(), unknown(),
                                                           unknown(), text("12")})
                                                     .row({key(miravolt_api::ObjectType_Action, 5), unknown(), unknown(),
                                                           unknown(), unknown()})
                                                     .build(),
                                                 std::nullopt);
    const query::ContextQuery query = query::ContextQuery::forContext("Actions");
    struct Case {
        int row;
        bool api4121;
        std::optional<miravolt_api::ObjectType> type;
        int id;
    };
    // The IDs are texts in the rows and integers in the keys, "1007" becoming 1007. Row 1 is tried
    // with the flag on and off: the defect key is given only when it is on.
    const Case cases[] = {
        {0, true, miravolt_api::ObjectType_CyclicAction, 1007}, {1, true, miravolt_api::ObjectType_Defect, 44},
        {1, false, std::nullopt, 0},                           {2, true, miravolt_api::ObjectType_FleetForecast, 9},
        {3, true, miravolt_api::ObjectType_AssetInspection, 12}, {4, true, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const auto second = wideRowSecondKey(*source, c.row, query, c.api4121);
        // Presence is compared first and ends the test on a mismatch, so the expected type can be
        // dereferenced below whenever a key was returned.
        ASSERT_EQ(second.has_value(), c.type.has_value()) << c.row;
        if (second) {
            EXPECT_EQ(second->objecttype(), *c.type);
            EXPECT_EQ(second->int32value(), c.id);
        }
    }

    // Valuation transactions take the query's parameter key; a source without columns gives none.
    miravolt_api::ObjectKey asset = objectKey(miravolt_api::ObjectType_Asset, 3);
    const auto valuations = RecordDataSource::create(RecordSetBuilder()
                                                         .identity(miravolt_api::ObjectType_ValuationTransaction)
                                                         .resultType(miravolt_api::ObjectType_ValuationTransaction)
                                                         .row({key(miravolt_api::ObjectType_ValuationTransaction, 1)})
                                                         .build(),
                                                     std::nullopt);
    const query::ContextQuery forAsset =
        query::ContextQuery::forContext("ValuationTransactionsForAsset", {.parameterObjectKey = asset});
    const auto second = wideRowSecondKey(*valuations, 0, forAsset, true);
    ASSERT_TRUE(second);
    // The row's own key is 1, so a 3 can only come from the query's parameter key.
    EXPECT_EQ(second->int32value(), 3);
    // The row is the same, but the Actions query was made without a parameter key.
    EXPECT_FALSE(wideRowSecondKey(*valuations, 0, query, true));
}

} // namespace
