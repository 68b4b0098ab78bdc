#include "record/object_state_title.h"

#include "record/object_state.h"
#include "record/object_summary.h"

#include "record/object_state.h"
#include "record/object_summary.h"

namespace record {

namespace {
std::optional<std::string> summaryTitle(const ObjectRecordState &state)
{
    if (auto summary = ObjectSummary::fromRecordState(state.record()))
        return summary->title;
    return std::nullopt;
}

ObjectStateTitle &installedObjectStateTitle()
{
    static ObjectStateTitle title = summaryTitle;
    return title;
}
} // namespace

ObjectStateTitle setObjectStateTitle(ObjectStateTitle title)
{
    ObjectStateTitle previous = std::move(installedObjectStateTitle());
    installedObjectStateTitle() = std::move(title);
    return previous;
}

std::optional<std::string> objectStateTitle(const ObjectRecordState &state)
{
    if (installedObjectStateTitle())
        return installedObjectStateTitle()(state);
    const std::optional<ObjectSummary> summary = ObjectSummary::fromRecordState(state.record());
    if (!summary || summary->title.empty())
        return std::nullopt;
    return summary->title;
}

} // namespace record
