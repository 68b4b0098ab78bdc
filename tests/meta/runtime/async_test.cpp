/*
 * Tests delays, time limits, completions and posting to another thread. Most tests create a
 * FakeClock first, start a task or timer, and then move time forward by hand, so limits can be
 * checked to the millisecond without waiting. Work that is posted rather than timed runs only once
 * the pending events are processed. The last test has no fake clock and waits on the real one.
 */
#include "meta/runtime/async.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::startTask;

namespace {

// Turns the answer of delay() into a number: 1 when the time has passed, -1 when the context was
// destroyed first.
QCoro::Task<int> afterDelay(meta::Duration d, const QObject *context = nullptr)
{
    const bool elapsed = co_await meta::delay(d, context);
    co_return elapsed ? 1 : -1;
}

// Finishes only once the completion is completed or fails. The parameter is a copy that shares its
// state with the test's own object, so the test can complete it from outside.
QCoro::Task<int> never(meta::Completion<int> completion)
{
    co_return co_await completion;
}

} // namespace

TEST(Clock, DelayCompletesOnlyWhenTheFakeClockHasAdvancedFarEnough)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    auto task = startTask(afterDelay(20s));
    // Stops 1 ms short of 20 s, so that the next step of 1 ms hits the limit exactly.
    clock.advance(19999ms);
    EXPECT_FALSE(task.isDone());
    clock.advance(1ms);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.value(), 1);
    EXPECT_EQ(start.msecsTo(clock.now()), 20000);
}

TEST(Clock, TimersFireInDueOrderAtTheirOwnTime)
{
    FakeClock clock;
    std::vector<std::pair<int, qint64>> fired;
    const QDateTime start = clock.now();
    // Registered first but due last, to show that the due time decides. The timer set inside the 2
    // s callback is due at 3 s and still fires within the same advance, and each callback sees its
    // own due time on the clock rather than the final 10 s.
    meta::runAfter(5s, nullptr, [&] { fired.emplace_back(5, start.msecsTo(clock.now())); });
    meta::runAfter(2s, nullptr, [&] {
        fired.emplace_back(2, start.msecsTo(clock.now()));
        meta::runAfter(1s, nullptr, [&] { fired.emplace_back(3, start.msecsTo(clock.now())); });
    });
    clock.advance(10s);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{2, 2000}, {3, 3000}, {5, 5000}}));
}

TEST(Clock, WithTimeoutFailsWithDeadlineAtTheLimit)
{
    FakeClock clock;
    meta::Completion<int> pending;
    auto task = startTask(meta::withTimeout(never(pending), 60s));
    // Reaching 60 s exactly already counts as too late; 59999 ms does not.
    clock.advance(59999ms);
    EXPECT_FALSE(task.isDone());
    clock.advance(1ms);
    ASSERT_TRUE(task.failed());
    EXPECT_THROW(std::rethrow_exception(task.error()), meta::DeadlineExceeded);

    pending.complete(5); // a late result is dropped quietly
}

TEST(Clock, WithTimeoutPassesAResultInTimeAndCancelsItsTimer)
{
    FakeClock clock;
    meta::Completion<int> pending;
    auto task = startTask(meta::withTimeout(never(pending), 60s));
    clock.advance(1s);
    pending.complete(42);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.value(), 42);
    // The result at 1 s must also remove the 60 s timer, or it would stay behind for a task that
    // has ended.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Clock, DelayedStepOfADestroyedContextNeverRuns)
{
    FakeClock clock;
    bool ran = false;
    // Held by a unique_ptr so that the test can destroy it before the timer is due.
    auto context = std::make_unique<QObject>();
    meta::runAfter(5s, context.get(), [&] { ran = true; });
    context.reset();
    clock.advance(10s);
    EXPECT_FALSE(ran);
}

TEST(Clock, DelayBoundToADestroyedContextAnswersFalseAtOnce)
{
    FakeClock clock;
    auto context = std::make_unique<QObject>();
    auto task = startTask(afterDelay(5s, context.get()));
    EXPECT_FALSE(task.isDone());
    // Destroying the context ends the wait by itself; the clock is never advanced here.
    context.reset();
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.value(), -1);
}

TEST(Completion, ManyWaitersReceiveTheFirstValue)
{
    meta::Completion<int> completion;
    auto a = startTask(never(completion));
    auto b = startTask(never(completion));
    EXPECT_TRUE(completion.complete(3));
    // The second value is refused and the return value says so; the waiters, and even one that
    // starts later, get 3.
    EXPECT_FALSE(completion.complete(4));
    ASSERT_TRUE(a.isDone() && b.isDone());
    EXPECT_EQ(a.value(), 3);
    EXPECT_EQ(b.value(), 3);
    auto late = startTask(never(completion));
    ASSERT_TRUE(late.isDone());
    EXPECT_EQ(late.value(), 3);
}

TEST(Completion, FailureReachesEveryWaiter)
{
    meta::Completion<int> completion;
    auto a = startTask(never(completion));
    completion.fail(std::make_exception_ptr(std::runtime_error("gone")));
    EXPECT_TRUE(a.failed());
}

TEST(Async, AfterFrameRunsOnTheNextTurnUnlessItsContextIsGone)
{
    QObject kept;
    auto dropped = std::make_unique<QObject>();
    std::vector<int> order;
    // afterFrame only queues the step, so 0 is recorded first. The context of the second step is
    // gone before the queue runs, which removes that step.
    meta::afterFrame(&kept, [&] { order.push_back(1); });
    meta::afterFrame(dropped.get(), [&] { order.push_back(2); });
    order.push_back(0);
    dropped.reset();
    testing_support::processPendingEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

TEST(Async, PostToRunsOnTheContextsThread)
{
    QObject context;
    bool onUiThread = false;
    std::thread worker([&] { meta::postTo(&context, [&] { onUiThread = QThread::currentThread() == context.thread(); }); });
    // Joining first makes sure the step is queued before the events are processed. It then runs on
    // the test's thread, which owns the context.
    worker.join();
    testing_support::processPendingEvents();
    EXPECT_TRUE(onUiThread);
}

TEST(Clock, SystemClockDelayCompletesOnTheEventLoop)
{
    EXPECT_EQ(testing_support::runTask(afterDelay(1ms)), 1);
}
