/*
 * Runs a small store through action dispatch, change notification, snapshots, failure and
 * lifetime. Dispatching only queues work: the handlers that CounterStore registers in its
 * constructor run once events are processed or the dispatch is awaited, and each replaces the
 * state through setState. The actions are constants shared by the whole file, so every live
 * CounterStore reacts to them, which is why each test makes its own store and drains the event
 * loop before looking at the result.
 */
#include "meta/runtime/store.h"

#include "meta/log/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using testing_support::processPendingEvents;

namespace {

const meta::Action<int> add{"add"};
const meta::Action<std::string> label{"label"};
const meta::Action<> failing{"failing"};
const meta::Action<int> addIfPositive{"addIfPositive"};

struct Counter {
    int total = 0;
    std::vector<std::string> log;
};

class CounterStore : public meta::Store<Counter> {
public:
    CounterStore() : Store(Counter{})
    {
        on(add, [this](int n) {
            // The handlers change a copy and hand it to setState, so whoever holds the earlier
            // state keeps it unchanged.
            Counter next = state();
            next.total += n;
            next.log.push_back("add " + std::to_string(n));
            setState(next);
        });
        // The co_return makes this handler a coroutine, so the store is tested with handlers that
        // return a task as well as plain ones.
        on(label, [this](const std::string &text) -> QCoro::Task<void> {
            Counter next = state();
            next.log.push_back("label " + text);
            setState(next);
            co_return;
        });
        on(failing, [] { throw std::runtime_error("boom"); });
        // Second handler for the same action; its log entry proves that the throw in the one
        // before did not end the run.
        on(failing, [this] {
            Counter next = state();
            next.log.push_back("after failure");
            setState(next);
        });
        // The answer tells the store whether to notify: false for n <= 0 leaves the state alone
        // and sends no changed signal.
        onConditional(addIfPositive, [this](int n) {
            if (n <= 0)
                return false;
            Counter next = state();
            next.total += n;
            setState(next);
            return true;
        });
    }
};

} // namespace

TEST(Store, HandlersRunAfterDispatchInDispatchOrderAndReadersSeeOldState)
{
    CounterStore store;
    int notified = 0;
    QObject::connect(&store, &meta::StoreBase::changed, &store, [&] { ++notified; });

    add.dispatch(2);
    label.dispatch(std::string("x"));
    add(3);
    EXPECT_EQ(store.state().total, 0);
    EXPECT_TRUE(store.state().log.empty());

    processPendingEvents();
    EXPECT_EQ(store.state().total, 5);
    EXPECT_EQ(store.state().log, (std::vector<std::string>{"add 2", "label x", "add 3"}));
    // One signal for each handled action, not one for the whole batch: add 2, label x and add 3
    // give 3.
    EXPECT_EQ(notified, 3);
}

TEST(Store, SnapshotsAreNotChangedByLaterActions)
{
    CounterStore store;
    add(1);
    processPendingEvents();
    auto before = store.snapshot();
    add(1);
    processPendingEvents();
    EXPECT_EQ(before->total, 1);
    EXPECT_EQ(store.state().total, 2);
}

TEST(Store, ThrowingHandlerIsLoggedAndDoesNotStopTheNext)
{
    meta::ConsoleCapture console;
    CounterStore store;
    int notified = 0;
    QObject::connect(&store, &meta::StoreBase::changed, &store, [&] { ++notified; });

    failing();
    processPendingEvents();
    EXPECT_EQ(store.state().log, std::vector<std::string>{"after failure"});
    EXPECT_TRUE(console.contains("action failing: handler failed: boom")) << console.text();
    // Two handlers ran, but the one that threw does not count as a change.
    EXPECT_EQ(notified, 1);
}

TEST(Store, ConditionalHandlerNotifiesOnlyWhenItAnswersTrue)
{
    CounterStore store;
    int notified = 0;
    QObject::connect(&store, &meta::StoreBase::changed, &store, [&] { ++notified; });
    addIfPositive(-1);
    addIfPositive(4);
    processPendingEvents();
    EXPECT_EQ(store.state().total, 4);
    EXPECT_EQ(notified, 1);
}

TEST(Store, AwaitedDispatchCompletesAfterEveryHandler)
{
    CounterStore first;
    CounterStore second;
    auto task = []() -> QCoro::Task<void> { co_await add.dispatch(7); };
    testing_support::runTask(task());
    EXPECT_EQ(first.state().total, 7);
    EXPECT_EQ(second.state().total, 7);
}

TEST(Store, DestroyedStoreNoLongerHandles)
{
    auto store = std::make_unique<CounterStore>();
    add(1);
    // The action is still queued when its store goes. The queue is drained before other exists, so
    // other ends at 2 and not 3.
    store.reset();
    processPendingEvents();
    CounterStore other;
    add(2);
    processPendingEvents();
    EXPECT_EQ(other.state().total, 2);
}

namespace {

// Has to point at a live store before counterStore() is called, which dereferences it as it is.
CounterStore *counterInForce = nullptr;
CounterStore &counterStore()
{
    return *counterInForce;
}
// Holds the function and not a store, so the token can be a constant and still follows
// counterInForce when that changes.
constexpr meta::StoreToken<CounterStore> counterToken{&counterStore};

} // namespace

TEST(Store, ATokenReachesTheStoreInForceAndItsListenersHearUntilTheirContextGoes)
{
    CounterStore first;
    counterInForce = &first;
    EXPECT_EQ(&counterToken.store(), &first);
    int heard = 0;
    {
        QObject screen;
        counterToken.listen(&screen, [&] { heard += counterToken.store().state().total; });
        add(3);
        processPendingEvents();
        EXPECT_EQ(heard, 3);
    }
    // The total becomes 4; a listener that had outlived screen would have raised heard from 3 to
    // 7.
    add(1);
    processPendingEvents();
    EXPECT_EQ(heard, 3);

    CounterStore second;
    counterInForce = &second;
    EXPECT_EQ(&counterToken.store(), &second);
    // Both stores are locals, so the global must not keep pointing at one after the test.
    counterInForce = nullptr;
}
