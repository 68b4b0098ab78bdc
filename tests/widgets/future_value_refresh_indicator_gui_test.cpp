#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/screenshot.h"
#include "widgets/display/future_value_refresh_indicator.h"

#include "api/network/network_status.h"
#include "meta/results/grpc_service_error.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

// A value whose loads the test answers one by one.
class RefreshIndicatorTest : public widgets_testing::WidgetsTest {
protected:
    meta::FutureValue<int> value()
    {
        return meta::FutureValue<int>("Recent items", [this](std::optional<int>) -> QCoro::Task<meta::Result<int>> {
            ++calls;
            pending.emplace_back();
            meta::Completion<meta::Result<int>> answer = pending.back();
            co_return co_await answer;
        }, 600s);
    }
    void answer(meta::Result<int> result)
    {
        ASSERT_FALSE(pending.empty());
        auto next = pending.front();
        pending.erase(pending.begin());
        next.complete(std::move(result));
        processPendingEvents();
    }
    FutureValueRefreshIndicator<int>::Builder builder()
    {
        return [](QWidget *parent, const meta::FutureValueStatePtr<int> &state) -> QWidget * {
            auto *label = new QLabel(state->value() ? QString::number(*state->value()) : QStringLiteral("failed"), parent);
            label->setObjectName("content");
            return label;
        };
    }
    static QString statusText(QWidget *indicator)
    {
        auto *label = indicator->findChild<QLabel *>("statusText");
        return label ? label->text() : QString();
    }

    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity{{"wifi"}};
    api::ScopedNetworkStatus network{connectivity};
    meta::ScopedFutureValueStore store;
    int calls = 0;
    std::vector<meta::Completion<meta::Result<int>>> pending;
};

TEST_F(RefreshIndicatorTest, ReloadsAfterItsFirstFrameAndWhenTheValueLoadsElsewhere)
{
    // A fresh value in the cache.
    meta::FutureValue<int> v = value();
    v.load();
    answer(meta::Result<int>::success(1));
    ASSERT_EQ(calls, 1);

    FutureValueRefreshIndicator<int> indicator(v, builder());
    indicator.resize(300, 200);
    indicator.show();
    processPendingEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(indicator.refreshing());
    EXPECT_TRUE(indicator.spinner()->isVisible());
    EXPECT_NEAR(indicator.spinner()->geometry().center().x(), 150, 1);
    testing_support::saveScreenshot(&indicator, "future_value_refresh_indicator_refreshing");
    answer(meta::Result<int>::success(2));
    EXPECT_FALSE(indicator.refreshing());
    EXPECT_FALSE(indicator.spinner()->isVisible());
    EXPECT_EQ(indicator.findChild<QLabel *>("content")->text(), "2");

    // Another screen starts loading the value: the indicator shows its spinner and waits for
    // that same load (no second call), then shows its result.
    v.withMaxAge().load();
    processPendingEvents();
    EXPECT_EQ(indicator.refreshes(), 2);
    EXPECT_TRUE(indicator.refreshing());
    EXPECT_TRUE(indicator.spinner()->isVisible());
    // The loading state keeps no value in memory: the empty list under the spinner.
    EXPECT_EQ(indicator.findChild<QLabel *>("content"), nullptr);
    answer(meta::Result<int>::success(3));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(indicator.refreshing());
    EXPECT_EQ(indicator.findChild<QLabel *>("content")->text(), "3");

    // Connection lost: reload; back while the state is fine: nothing.
    Q_EMIT network.store().connectionChanged(false);
    EXPECT_EQ(indicator.refreshes(), 3);
    answer(meta::Result<int>::success(4));
    Q_EMIT network.store().connectionChanged(true);
    EXPECT_EQ(indicator.refreshes(), 3);

    // A pull reloads; the load it starts is its own and starts nothing further.
    QTest::mousePress(&indicator, Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseRelease(&indicator, Qt::LeftButton, {}, QPoint(10, 5 + pullDistance));
    EXPECT_EQ(indicator.refreshes(), 4);
    answer(meta::Result<int>::success(5));
    EXPECT_EQ(indicator.refreshes(), 4);
    EXPECT_EQ(calls, 5);
}

TEST_F(RefreshIndicatorTest, StatusTextsWhileNothingCanBeShown)
{
    FutureValueRefreshIndicator<int> indicator(value(), builder());
    indicator.resize(300, 200);
    indicator.show();
    processPendingEvents();
    // Refreshing without a result: an empty list, so a pull still works.
    EXPECT_TRUE(indicator.findChild<QWidget *>("emptyRefreshList"));
    // The device is offline: the API host does not count as connected.
    connectivity.report({"none"});
    answer(meta::Result<int>(std::make_shared<meta::GrpcServiceError>(14, "unavailable", "h")));
    EXPECT_EQ(statusText(&indicator), "Something went wrong connecting to the service\n\nPull down to refresh");
    testing_support::saveScreenshot(&indicator, "refresh_indicator_unreachable");

    // Connection back while nothing could be shown: reload; another failure shows through the
    // builder.
    connectivity.report({"wifi"});
    Q_EMIT network.store().connectionChanged(true);
    EXPECT_TRUE(indicator.refreshing());
    answer(meta::Result<int>(std::make_shared<meta::GrpcServiceError>(3, "bad", "h")));
    EXPECT_EQ(indicator.findChild<QLabel *>("content")->text(), "failed");
}

} // namespace
