#pragma once

// CPU work shared out over the worker threads of the application's thread pool.

#include <cstddef>
#include <functional>
#include <memory>

namespace meta {

// Runs job(0) … job(count - 1) and returns once every call has returned. The calling thread
// takes calls, a few at a time, as the pool's worker threads do, so the whole is never slower than
// one call after another on a busy machine; once no call is left to start, it waits only for
// those still running. For CPU work without Qt objects: the calls run on several threads at
// once and touch only what their index gives them. The first exception a call throws leaves
// this function once every call has returned. The workers stay awake for 0.2 ms after a run
// and take part in the next one at once, without being woken.
void runInParallel(std::size_t count, const std::function<void(std::size_t index)> &job);

struct ParallelRun;

// runInParallel started now and ended later: up to `helpers` of the pool's worker threads start
// taking calls at once (the first starts the others), while the calling thread goes on with
// other work; finish() then takes the calls not yet begun on the calling thread, as
// runInParallel does, and waits for those still running.
// The job is kept until every call has returned, and the destructor finishes, so what the job
// touches must outlive the object.
class ParallelJob {
public:
    ParallelJob(std::size_t count, std::function<void(std::size_t index)> job, int helpers);
    ~ParallelJob();
    ParallelJob(const ParallelJob &) = delete;
    ParallelJob &operator=(const ParallelJob &) = delete;

    // Returns once every call has returned; the first exception a call threw leaves here, once.
    void finish();

private:
    std::shared_ptr<ParallelRun> m_run;
    bool m_finished = false;
};

} // namespace meta
