/*
 * Checks when the widget calls the loader and when it makes do with a cached value. A fake clock
 * controls the age of the value, and a scoped store gives each test its own cache. Three widgets
 * are created one after another against that cache: with nothing loaded, with a fresh value, and
 * with one that is too old.
 */
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "widgets/display/load_future_value_once.h"

#include "meta/future/future_value_store.h"

#include <QLabel>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

class LoadFutureValueOnceTest : public ::testing::Test {
protected:
    // The result reveals which load produced it: the counter rises first, so the first load gives
    // 41 and the second 42. Each call returns a new FutureValue, so a value can be reused only
    // through the store.
    meta::FutureValue<int> value()
    {
        return meta::FutureValue<int>("Severities", [this](std::optional<int>) -> QCoro::Task<meta::Result<int>> {
            ++calls;
            co_return meta::Result<int>::success(40 + calls);
        }, 600s);
    }
    LoadFutureValueOnce<int>::Builder builder()
    {
        return [this](QWidget *parent, const meta::FutureValueStatePtr<int> &state) {
            ++builds;
            return new QLabel(state->value() ? QString::number(*state->value()) : QStringLiteral("none"), parent);
        };
    }

    testing_support::FakeClock clock;
    meta::ScopedFutureValueStore store;
    int calls = 0;
    int builds = 0;
    std::vector<int> values;
};

TEST_F(LoadFutureValueOnceTest, AStaleValueLoadsOnceAndAFreshOneIsUsedAsItIs)
{
    LoadFutureValueOnce<int> first(value(), builder(), [this](const int &v) { values.push_back(v); });
    processPendingEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(values, std::vector<int>{41});
    EXPECT_EQ(static_cast<QLabel *>(first.content())->text(), "41");

    // Fresh in the cache: no call, the callback still gets the value.
    LoadFutureValueOnce<int> second(value(), builder(), [this](const int &v) { values.push_back(v); });
    processPendingEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(values, (std::vector<int>{41, 41}));

    // Stale after the maximum age: one more load.
    clock.advance(601s);
    LoadFutureValueOnce<int> third(value(), builder());
    processPendingEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(static_cast<QLabel *>(third.content())->text(), "42");
}

} // namespace
