// The queries behind the app drawer's entries.
#include "shell/models/drawer_entries.h"

#include "meta/values/date_format.h"
#include "recording_presenter.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace shell;

// The time is passed in, so each expected date can be worked out from a fixed moment.
TEST(DrawerEntriesTest, TheFleetForecastQueryLooksThePeriodAheadInWholeDays)
{
    const QDateTime now(QDate(2024, 3, 10), QTime(9, 30), Qt::LocalTime);
    struct Case {
        std::optional<double> weeks;
        int days;
    };
    // Weeks are multiplied by 7 and the fraction of a day is cut off, not rounded: 2.5 weeks are
    // 17.5 days and give 17, 0.1 weeks are 0.7 days and give 0. Without a value the query looks 28
    // days ahead.
    const Case cases[] = {{2.5, 17}, {std::nullopt, 28}, {1.0, 7}, {0.1, 0}};
    for (const Case &c : cases) {
        const query::ContextQuery q = buildFleetForecastQuery(c.weeks, now);
        EXPECT_EQ(q.context(), std::optional<std::string>("FleetForecastForForecastDate"));
        ASSERT_TRUE(q.parameterObjectKey());
        EXPECT_EQ(q.parameterObjectKey()->objecttype(), miravolt_api::ObjectType_FleetForecast);
        EXPECT_EQ(q.parameterObjectKey()->int32value(), 1);
        const miravolt_api::Criteria &criteria = q.additionalParameter();
        EXPECT_TRUE(criteria.has_and_() && criteria.and_());
        ASSERT_EQ(criteria.items_size(), 1);
        ASSERT_TRUE(criteria.items(0).has_fields()) << "in the Fields list";
        ASSERT_EQ(criteria.items(0).fields().items_size(), 1);
        const miravolt_api::FieldCriterion &criterion = criteria.items(0).fields().items(0);
        EXPECT_EQ(criterion.fieldname(), "FleetForeCastDate");
        // Operator and negation must be absent from the message, not merely set to a default
        // value, so presence is what is tested.
        EXPECT_FALSE(criterion.has_compareoperator());
        EXPECT_FALSE(criterion.has_not_());
        ASSERT_TRUE(criterion.value().has_datevalue());
        // addDays keeps the local time of day at 9:30. Adding 17 times 86400 seconds could be an
        // hour off where the clocks change in between.
        EXPECT_EQ(criterion.value().datevalue().seconds(),
                  meta::dateTimeToTimestamp(now.addDays(c.days)).seconds())
            << c.days << " days";
    }
}

TEST(DrawerEntriesTest, UtilityItemsOpenTheirSingletonObjects)
{
    shell_testing::RecordingPresenter recorder;
    QWidget context;
    const std::vector<UtilityItem> financial = financialUtilityItems();
    ASSERT_EQ(financial.size(), 7u);
    EXPECT_EQ(financial[5].title, QStringLiteral("Batch RollBack"));
    testing_support::runTask(openUtilityItem(&context, financial[5]));
    ASSERT_EQ(recorder.requests.size(), 1u);
    // Refers into the recorder's list, so use it before the next item is opened: a growing list
    // may move its elements.
    const RouteRequest &rollBack = recorder.requests.back();
    EXPECT_EQ(rollBack.title, QStringLiteral("Batch RollBack"));
    ASSERT_TRUE(rollBack.routeData);
    EXPECT_EQ(rollBack.routeData->objectKey().objecttype(), miravolt_api::ObjectType_BatchRollBack);
    EXPECT_EQ(rollBack.routeData->objectKey().int32value(), 1);
    EXPECT_EQ(rollBack.icon, financial[5].icon) << "its image on the tab";

    const std::vector<UtilityItem> tools = systemToolItems();
    ASSERT_EQ(tools.size(), 1u);
    testing_support::runTask(openUtilityItem(&context, tools[0]));
    EXPECT_EQ(recorder.requests.back().routeData->objectKey().objecttype(), miravolt_api::ObjectType_EmailMergeEditor);
    // This object is identified by a string of one space instead of the number 1 used by the item
    // above.
    EXPECT_EQ(recorder.requests.back().routeData->objectKey().stringvalue(), " ");

    // An item whose title has no key opens nothing and reports nothing, so a title changed in one
    // place would go unnoticed without this loop.
    for (const UtilityItem &item : financial)
        EXPECT_TRUE(utilityRecordKey(item.title)) << item.title.toStdString();
    testing_support::runTask(openUtilityItem(&context, {QStringLiteral("Unknown Utility"), {}}));
    // Still the two requests from the items opened above.
    EXPECT_EQ(recorder.requests.size(), 2u) << "a title not in the map opens nothing";
}
