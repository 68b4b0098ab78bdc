#include "meta/runtime/workers.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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
    // at most `threads` of them, less the helpers still awake from an earlier run, which take
    // part at once (see lingerAfter).
    void startHelpers(std::size_t callerTakesPart, int threads, const std::shared_ptr<ParallelRun> &self);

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

namespace {

// How long a helper of runInParallel stays awake after a run for the next one. Waking the
// pool's sleeping threads took 0.1 to 0.7 ms of a 3 ms run (10,000 geometries decoded on four
// threads) before they took their first call; runs that follow one another now find them
// awake.
constexpr std::chrono::microseconds lingering{200};

// The run runInParallel has open, for the helpers still awake; its generation counts every
// run opened, so that a helper sees a new one without taking the lock.
struct OpenRun {
    std::mutex lock;
    std::shared_ptr<ParallelRun> run;
    std::atomic<std::uint64_t> generation = 0;
    // Helpers awake and not in a run, counted under the lock.
    std::size_t awake = 0;
};

// Kept until the process ends: a helper may still look at it then.
OpenRun &openRun()
{
    static OpenRun *open = new OpenRun;
    return *open;
}

// A moment's wait in a spin, which leaves the core's other work its share.
void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// After the run of generation `seen`: takes part in every run opened within `lingering` of
// the last one, then leaves. A spin, not a sleep: giving the core up (a yield, a wait) on a
// busy machine lost it for a time slice. Leaving is decided under the lock, so that a run
// opened meanwhile, which counted this helper as awake and started one helper less, is joined.
// A run joined late finds no call left and its job is not touched.
void lingerAfter(std::uint64_t seen)
{
    OpenRun &open = openRun();
    {
        const std::lock_guard guard(open.lock);
        ++open.awake;
    }
    auto until = std::chrono::steady_clock::now() + lingering;
    for (;;) {
        if (open.generation.load(std::memory_order_acquire) == seen) {
            bool changed = false;
            for (int spin = 0; spin < 64 && !changed; ++spin) {
                spinPause();
                changed = open.generation.load(std::memory_order_acquire) != seen;
            }
            if (changed)
                continue;
            if (std::chrono::steady_clock::now() < until)
                continue;
            const std::lock_guard guard(open.lock);
            if (open.generation.load(std::memory_order_relaxed) == seen) {
                --open.awake;
                return;
            }
        }
        std::shared_ptr<ParallelRun> run;
        {
            const std::lock_guard guard(open.lock);
            seen = open.generation.load(std::memory_order_relaxed);
            run = open.run;
            --open.awake;
        }
        if (run)
            run->work();
        run.reset();
        {
            const std::lock_guard guard(open.lock);
            ++open.awake;
        }
        until = std::chrono::steady_clock::now() + lingering;
    }
}

} // namespace

void ParallelRun::startHelpers(std::size_t callerTakesPart, int threads, const std::shared_ptr<ParallelRun> &self)
{
    std::size_t helpers =
        std::min<std::size_t>(turns() - callerTakesPart, static_cast<std::size_t>(std::max(0, threads)));
    OpenRun &open = openRun();
    std::uint64_t generation = 0;
    {
        const std::lock_guard guard(open.lock);
        open.run = self;
        generation = open.generation.fetch_add(1, std::memory_order_acq_rel) + 1;
        helpers -= std::min(helpers, open.awake);
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    for (std::size_t h = 0; h < helpers; ++h) {
        // The run is held while the helper lingers; no call is left in it by then.
        pool->start([self, generation] {
            self->work();
            lingerAfter(generation);
        });
    }
}

void runInParallel(std::size_t count, const std::function<void(std::size_t index)> &job)
{
    if (count == 0)
        return;
    auto run = std::make_shared<ParallelRun>();
    run->job = &job;
    run->count = count;
    run->shareOut(QThreadPool::globalInstance()->maxThreadCount());
    run->startHelpers(1, QThreadPool::globalInstance()->maxThreadCount(), run);
    // Closed once every call has returned, failed or not.
    struct Close {
        const std::shared_ptr<ParallelRun> &run;
        ~Close()
        {
            OpenRun &open = openRun();
            const std::lock_guard guard(open.lock);
            if (open.run == run)
                open.run.reset();
        }
    } close{run};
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
