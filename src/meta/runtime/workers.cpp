#include "meta/runtime/workers.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace meta {

namespace {

// What the calling thread and the workers share. A worker that starts late finds no call left
// and touches nothing but this, which lives until the last worker has let it go.
struct ParallelRun {
    const std::function<void(std::size_t)> *job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    std::condition_variable allReturned;
    std::size_t returned = 0;
    std::exception_ptr failure;

    // Takes calls until none is left to start.
    void work()
    {
        for (std::size_t i = next++; i < count; i = next++) {
            std::exception_ptr error;
            try {
                (*job)(i);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard guard(lock);
            if (error && !failure)
                failure = error;
            if (++returned == count)
                allReturned.notify_all();
        }
    }
};

} // namespace

void runInParallel(std::size_t count, const std::function<void(std::size_t index)> &job)
{
    if (count == 0)
        return;
    auto run = std::make_shared<ParallelRun>();
    run->job = &job;
    run->count = count;
    QThreadPool *pool = QThreadPool::globalInstance();
    const std::size_t helpers = std::min<std::size_t>(count - 1, static_cast<std::size_t>(std::max(0, pool->maxThreadCount())));
    for (std::size_t h = 0; h < helpers; ++h)
        pool->start([run] { run->work(); });
    run->work();
    std::unique_lock guard(run->lock);
    run->allReturned.wait(guard, [&] { return run->returned == run->count; });
    if (run->failure)
        std::rethrow_exception(run->failure);
}

} // namespace meta
