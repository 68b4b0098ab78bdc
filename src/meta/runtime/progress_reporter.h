#pragma once

// Where long steps report their progress: a narrow interface the progress tracker of the
// background-jobs library implements. Lists and other screens publish one status per key
// ("fetching", "indexing", "filtering", ...); the tracker keeps the last status of each.

#include <string>

namespace meta {

enum class ProgressStatus { notStarted, loading, refreshing, success, failed };

// The value name, such as "refreshing".
inline const char *progressStatusName(ProgressStatus status)
{
    switch (status) {
    case ProgressStatus::notStarted: return "notStarted";
    case ProgressStatus::loading: return "loading";
    case ProgressStatus::refreshing: return "refreshing";
    case ProgressStatus::success: return "success";
    case ProgressStatus::failed: return "failed";
    }
    return "unknown";
}

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual void setStatus(const std::string &key, ProgressStatus status) = 0;
};

// Reports nowhere: the reporter of a controller nobody follows.
class NoProgressReporter final : public ProgressReporter {
public:
    void setStatus(const std::string &, ProgressStatus) override {}
};

} // namespace meta
