#include "meta/runtime/workers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

TEST(RunInParallel, RunsEveryIndexOnceWithWorkersAlongsideTheCallingThread)
{
    constexpr std::size_t count = 200;
    std::vector<int> runs(count, 0);
    // Whoever takes call 0 holds it until a second thread has taken a call: the calls really
    // run side by side.
    std::mutex lock;
    std::condition_variable changed;
    std::set<QThread *> threads;
    const std::function<void(std::size_t)> job = [&](std::size_t i) {
        ++runs[i];
        std::unique_lock guard(lock);
        threads.insert(QThread::currentThread());
        changed.notify_all();
        if (i == 0) {
            EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return threads.size() >= 2; }))
                << "no second thread took a call";
        }
    };
    meta::runInParallel(count, job);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(runs[i], 1) << i;
    EXPECT_GE(threads.size(), 2u);
}

TEST(RunInParallel, NothingToRunReturnsAtOnceAndAFailureLeavesOnlyOnceEveryCallHasRun)
{
    meta::runInParallel(0, [](std::size_t) { ADD_FAILURE() << "ran"; });

    std::atomic<int> ran = 0;
    const std::function<void(std::size_t)> job = [&](std::size_t i) {
        ++ran;
        if (i == 3 || i == 7)
            throw std::runtime_error("document " + std::to_string(i));
    };
    try {
        meta::runInParallel(50, job);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(std::string(error.what()) == "document 3" || std::string(error.what()) == "document 7")
            << error.what();
    }
    EXPECT_EQ(ran, 50);
}
