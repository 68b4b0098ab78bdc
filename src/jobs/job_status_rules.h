#pragma once

// The rules of the job banner at the bottom of a record or command screen and of the
// condition recalculation strip: which job the banner shows, whether it shows at all, its
// text, and how far a recalculation has come. Widget-free: the screens in jobs/pages show
// what these answer.

#include "miravolt_software/api_v4/jobs.pb.h"

#include <optional>
#include <string>
#include <vector>

namespace jobs {

// The job has not ended.
bool jobIsBusy(const miravolt_api::JobState &job);
// The status a job of this type ends with when it succeeds: SyncPending for a download of
// offline data, Completed for every other type.
miravolt_api::JobStatus successStatusOf(miravolt_api::JobType type);
// Ended, and not with its type's success status (a download ending Completed has failed).
bool jobHasFailed(const miravolt_api::JobState &job);

// The job the banner shows among `candidates`: those that have not failed before those that
// have, then the older creation (by its seconds) first; none without candidates.
std::optional<miravolt_api::JobState> chooseBannerJob(std::vector<miravolt_api::JobState> candidates);
// Whether the banner shows for the job chosen: not without one, not for a failed job, never
// for a work-order preview.
bool bannerVisible(const std::optional<miravolt_api::JobState> &shown);
// The banner's text: what a running job does ("Issuing ...", "Downloading Data ...", a master
// action's description with its percentage), what an ended one did ("Issued", "Emailed",
// "Completed").
std::string jobStatusText(const miravolt_api::JobState &job);
// A download of offline data offers "View", which opens the Downloads page.
bool bannerOffersView(const miravolt_api::JobState &job);

// workDone / totalWork, 0 when totalWork is 0 (or either is not a number).
double workFraction(const miravolt_api::JobProgressInfo &progress);

struct ConditionRecalculation {
    bool recalculating = false;
    double fraction = 0;
};
// Whether a condition recalculation is processing among `jobs` (the store's jobs of that
// type), with the fraction of the first such job; a queued job counts as not yet started.
ConditionRecalculation conditionRecalculationOf(const std::vector<miravolt_api::JobState> &jobs);

} // namespace jobs
