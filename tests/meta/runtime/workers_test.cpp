#include "meta/runtime/workers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>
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

// Runs that follow one another, from two calling threads at once, are joined by the workers
// still awake from earlier runs (also by those of the other caller's runs): every run still
// takes each of its calls once, a failing one included, and returns only after all of them.
TEST(RunInParallel, RunsInARowFromTwoCallersEachTakeEveryCallOnce)
{
    const auto caller = [](int seed) {
        for (int round = 0; round < 300; ++round) {
            const std::size_t count = std::size_t(1 + (round * 37 + seed) % 97);
            const bool fails = round % 50 == 7;
            std::vector<std::atomic<int>> runs(count);
            const std::function<void(std::size_t)> job = [&](std::size_t i) {
                ++runs[i];
                if (fails && i == count / 2)
                    throw std::runtime_error("failed");
            };
            try {
                meta::runInParallel(count, job);
                EXPECT_FALSE(fails) << "no failure in round " << round;
            } catch (const std::runtime_error &) {
                EXPECT_TRUE(fails) << round;
            }
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(runs[i].load(), 1) << "round " << round << ", call " << i;
        }
    };
    std::thread other(caller, 11);
    caller(3);
    other.join();
}

TEST(ParallelJob, WorkersTakeCallsWhileTheCallerGoesOnAndFinishTakesTheRest)
{
    constexpr std::size_t count = 40;
    std::vector<int> runs(count, 0);
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::set<QThread *> threads;
    // Call 0, the first a worker takes, waits until the caller has looked: it ran on a worker
    // thread the constructor started while the caller went on.
    meta::ParallelJob job(count, [&](std::size_t i) {
        std::unique_lock guard(lock);
        ++runs[i];
        threads.insert(QThread::currentThread());
        changed.notify_all();
        if (i == 0)
            changed.wait_for(guard, std::chrono::seconds(30), [&] { return released; });
    }, 1);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return !threads.empty(); }));
        EXPECT_FALSE(threads.contains(QThread::currentThread()));
        EXPECT_EQ(runs[0], 1);
        released = true;
        changed.notify_all();
    }
    job.finish();
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(runs[i], 1) << i;
    job.finish();
    EXPECT_EQ(runs[0], 1) << "a second finish runs nothing";
}

TEST(ParallelJob, AFailureLeavesFinishOnceAndTheDestructorWaitsForEveryCall)
{
    std::atomic<int> ran = 0;
    {
        meta::ParallelJob failing(20, [&](std::size_t i) {
            ++ran;
            if (i == 5)
                throw std::runtime_error("call 5");
        }, 2);
        EXPECT_THROW(failing.finish(), std::runtime_error);
        EXPECT_EQ(ran, 20);
        EXPECT_NO_THROW(failing.finish());
    }
    ran = 0;
    {
        // Never finished: the destructor waits, and keeps the failure to itself.
        meta::ParallelJob unfinished(20, [&](std::size_t i) {
            if (i == 0)
                throw std::runtime_error("call 0");
            ++ran;
        }, 2);
    }
    EXPECT_EQ(ran, 19);
    meta::ParallelJob nothing(0, [](std::size_t) { ADD_FAILURE() << "ran"; }, 2);
    nothing.finish();
}
