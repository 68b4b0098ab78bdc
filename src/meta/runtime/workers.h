#pragma once

// CPU work shared out over the worker threads of the application's thread pool.

#include <cstddef>
#include <functional>

namespace meta {

// Runs job(0) … job(count - 1) and returns once every call has returned. The calling thread
// takes calls one by one as the pool's worker threads do, so the whole is never slower than
// one call after another on a busy machine; once no call is left to start, it waits only for
// those still running. For CPU work without Qt objects: the calls run on several threads at
// once and touch only what their index gives them. The first exception a call throws leaves
// this function once every call has returned.
void runInParallel(std::size_t count, const std::function<void(std::size_t index)> &job);

} // namespace meta
