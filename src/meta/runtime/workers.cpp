#include "meta/runtime/workers.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace meta {

// What the calling thread and the workers share. A worker that starts late finds no call left
// and touches nothing but this, which lives until the last worker has let it go.
struct ParallelRun {
    // Set for a ParallelJob, which owns its job; runInParallel points at its caller's.
    std::function<void(std::size_t)> ownJob;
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

    // Hands the calls to the pool's worker threads, as many as there are calls to share, but
    // at most `threads` of them.
    void startHelpers(std::size_t callerTakesPart, int threads, const std::shared_ptr<ParallelRun> &self)
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const std::size_t helpers = std::min<std::size_t>(count - callerTakesPart,
                                                          static_cast<std::size_t>(std::max(0, threads)));
        for (std::size_t h = 0; h < helpers; ++h)
            pool->start([self] { self->work(); });
    }

    // The same, but the caller starts one helper only, and each helper starts the next before
    // it takes calls: a caller that goes on with its own work does not wait for the threads.
    static void startChain(std::size_t helpers, const std::shared_ptr<ParallelRun> &self)
    {
        if (helpers == 0)
            return;
        QThreadPool::globalInstance()->start([self, helpers] {
            startChain(helpers - 1, self);
            self->work();
        });
    }

    // Takes the calls left, waits for the running ones and rethrows the first failure.
    void finish()
    {
        work();
        std::unique_lock guard(lock);
        allReturned.wait(guard, [&] { return returned == count; });
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

void runInParallel(std::size_t count, const std::function<void(std::size_t index)> &job)
{
    if (count == 0)
        return;
    auto run = std::make_shared<ParallelRun>();
    run->job = &job;
    run->count = count;
    run->startHelpers(1, QThreadPool::globalInstance()->maxThreadCount(), run);
    run->finish();
}

ParallelJob::ParallelJob(std::size_t count, std::function<void(std::size_t index)> job, int helpers)
    : m_run(std::make_shared<ParallelRun>())
{
    m_run->ownJob = std::move(job);
    m_run->job = &m_run->ownJob;
    m_run->count = count;
    const int threads = std::min(helpers, QThreadPool::globalInstance()->maxThreadCount());
    ParallelRun::startChain(std::min<std::size_t>(count, static_cast<std::size_t>(std::max(0, threads))), m_run);
}

ParallelJob::~ParallelJob()
{
    if (m_finished)
        return;
    try {
        finish();
    } catch (...) {
        // Nobody asked for the outcome.
    }
}

void ParallelJob::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_run->count > 0)
        m_run->finish();
}

} // namespace meta
