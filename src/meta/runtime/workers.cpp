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
    // Calls are taken a few at a time: one at a time, ten thousand calls of a few microseconds
    // (decoding geometries) spent much of their time taking turns at `next` and at the lock
    // on four threads. Set before the first call is taken.
    std::size_t grain = 1;
    // On a line of its own: every thread writes it, the fields above are only read.
    alignas(64) std::atomic<std::size_t> next = 0;
    alignas(64) std::mutex lock;
    std::condition_variable allReturned;
    std::size_t returned = 0;
    std::exception_ptr failure;

    // About eight turns for each thread that may take part, but never more than 64 calls in
    // one: a thread held up by the machine keeps little work from the others.
    void shareOut(int threads)
    {
        const std::size_t turns = 8 * (static_cast<std::size_t>(std::max(0, threads)) + 1);
        grain = std::clamp<std::size_t>(count / turns, 1, 64);
    }

    // How many times a thread takes calls before none is left.
    std::size_t turns() const { return (count + grain - 1) / grain; }

    // Takes calls until none is left to start.
    void work()
    {
        for (;;) {
            const std::size_t start = next.fetch_add(grain);
            if (start >= count)
                return;
            const std::size_t end = std::min(count, start + grain);
            std::exception_ptr error;
            for (std::size_t i = start; i < end; ++i) {
                try {
                    (*job)(i);
                } catch (...) {
                    if (!error)
                        error = std::current_exception();
                }
            }
            const std::lock_guard guard(lock);
            if (error && !failure)
                failure = error;
            returned += end - start;
            if (returned == count)
                allReturned.notify_all();
        }
    }

    // Hands the calls to the pool's worker threads, as many as there are calls to share, but
    // at most `threads` of them.
    void startHelpers(std::size_t callerTakesPart, int threads, const std::shared_ptr<ParallelRun> &self)
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const std::size_t helpers = std::min<std::size_t>(turns() - callerTakesPart,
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
    run->shareOut(QThreadPool::globalInstance()->maxThreadCount());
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
    m_run->shareOut(threads);
    ParallelRun::startChain(std::min<std::size_t>(m_run->turns(), static_cast<std::size_t>(std::max(0, threads))), m_run);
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
