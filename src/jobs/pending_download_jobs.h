#pragma once

// The start-up pass over the server's offline-download jobs: after a restart, every job still
// running is monitored again and every job whose data waits is fetched, one job after
// another, each after a pause of 3 s.

#include "miravolt_software/api_v4/jobs.pb.h"

#include "meta/runtime/clock.h"

#include <QCoroTask>

#include <chrono>

namespace jobs {

inline constexpr meta::Duration kPendingJobDelay = std::chrono::seconds(3);

// Waits 3 s, then monitors a Processing job, else fetches its data when its sync is required
// (without the check of the jobs being fetched).
QCoro::Task<void> handleJobState(miravolt_api::JobState state);

// True at once in offline mode; else asks the server for its download jobs and handles each
// in order: true once all are handled (a job that fails is printed and the next follows),
// false when the server could not be asked.
QCoro::Task<bool> getSyncPendingJobProcess();

} // namespace jobs
