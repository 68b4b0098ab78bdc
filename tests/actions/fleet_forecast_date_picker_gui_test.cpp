// The forecast date above the fleet forecast list: the date it opens on for the stored
// period, the query a picked date sends (nothing added to it), and the row the user sees.
#include "actions/fleet_forecast_date_picker_view.h"

#include "form/date_inputs.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/values/date_format.h"
#include "support/fake_clock.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace fleet_forecast_date_picker_gui_test {

using actions::FleetForecastDatePickerState;
using actions::FleetForecastDatePickerView;

// The time of day is not midnight on purpose, so the tests can see that whole days are added and
// the time is kept.
const QDateTime kNow(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);

// Replaces the clock and the preferences, so "today" is fixed and no period is stored. The
// settings refer to the preferences and therefore have to be declared after them.
class FleetForecastDatePickerTest : public ::testing::Test {
protected:
    testing_support::FakeClock clock{kNow};
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
};

TEST_F(FleetForecastDatePickerTest, OpensThePeriodAheadOfTodayInWholeDays)
{
    struct Case {
        std::optional<double> weeks;
        int days;
    };
    // No stored period means four weeks, 28 days. 2.5 weeks are 17.5 days, cut to 17, and a stored
    // 0 is kept as today instead of falling back to the four weeks.
    for (const Case &c : {Case{std::nullopt, 28}, Case{2.5, 17}, Case{0.0, 0}}) {
        FleetForecastDatePickerState state(c.weeks);
        EXPECT_EQ(state.date().utc(), kNow.addDays(c.days)) << c.days;
    }
}

// Follows the view from its first showing through a narrow layout to a picked date, and checks the
// query handed to the callback field by field.
TEST_F(FleetForecastDatePickerTest, APickedDateSendsTheForecastQueryForExactlyThatDate)
{
    // No period stored: four weeks ahead.
    std::vector<query::ContextQuery> sent;
    // The callback stores into sent, which is declared before the view and so outlives it.
    FleetForecastDatePickerView view([&](query::ContextQuery picked) { sent.push_back(std::move(picked)); });
    view.resize(1200, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(sent.empty()) << "nothing is sent when the picker first shows";
    EXPECT_EQ(view.state().date().utc(), kNow.addDays(28));

    std::vector<QString> texts;
    for (const QLabel *label : view.findChildren<QLabel *>())
        texts.push_back(label->text());
    EXPECT_NE(std::ranges::find(texts, QStringLiteral("Show Plant Items With Log Action Due Before:")), texts.end());
    EXPECT_NE(std::ranges::find(texts, QStringLiteral("this forecast date must occur after the usage date")), texts.end());
    const auto *input = view.findChild<form::SimpleDateInput *>();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->width(), 200);
    testing_support::saveScreenshot(&view, QStringLiteral("fleet_forecast_date_picker"));

    // Narrow, both texts are cut with an ellipsis and read whole in their tooltips.
    view.resize(520, 60);
    // Lets pending layout and resize events reach the labels before their texts are read.
    QCoreApplication::processEvents();
    int cut = 0;
    // 0x2026 is the ellipsis character. A label that ends in it was shortened, so its tooltip has
    // to hold one of the two full texts and what is left has to fit the label's width.
    for (const QLabel *label : view.findChildren<QLabel *>())
        if (label->text().endsWith(QChar(0x2026))) {
            ++cut;
            EXPECT_TRUE(label->toolTip() == QStringLiteral("Show Plant Items With Log Action Due Before:") ||
                        label->toolTip() == QStringLiteral("this forecast date must occur after the usage date"))
                << label->toolTip().toStdString();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        }
    // Without this count the loop would also pass if no label had been shortened at all.
    EXPECT_EQ(cut, 2) << "both texts are elided, not clipped";
    testing_support::saveScreenshot(&view, QStringLiteral("fleet_forecast_date_picker_narrow"));
    view.resize(1200, 60);

    const QDateTime picked(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC);
    // The date is picked through the state, without opening a calendar. One pick must give exactly
    // one query.
    view.state().pick(form::LocalDateTime::utcMidnight(picked.date()));
    ASSERT_EQ(sent.size(), 1u);
    const query::ContextQuery &query = sent.front();
    EXPECT_EQ(query.context().value_or(""), "FleetForecastForForecastDate");
    ASSERT_TRUE(query.parameterObjectKey());
    EXPECT_EQ(query.parameterObjectKey()->objecttype(), miravolt_api::ObjectType_FleetForecast);
    EXPECT_EQ(query.parameterObjectKey()->int32value(), 1);
    const miravolt_api::Criteria &criteria = query.additionalParameter();
    EXPECT_TRUE(criteria.and_());
    ASSERT_EQ(criteria.items_size(), 1);
    ASSERT_EQ(criteria.items(0).fields().items_size(), 1);
    const miravolt_api::FieldCriterion &criterion = criteria.items(0).fields().items(0);
    EXPECT_EQ(criterion.fieldname(), "FleetForeCastDate");
    // The criterion carries midnight UTC of 1 July itself, with no day or period added to it.
    EXPECT_EQ(criterion.value().datevalue().seconds(), meta::dateTimeToTimestamp(picked).seconds());
    // The comparison and the negation are left unset, not sent with a default value.
    EXPECT_FALSE(criterion.has_compareoperator());
    EXPECT_FALSE(criterion.has_not_());
    // The shown date follows the pick.
    EXPECT_EQ(view.state().date().utc(), picked);
}

} // namespace fleet_forecast_date_picker_gui_test
