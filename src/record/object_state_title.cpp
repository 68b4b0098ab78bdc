#include "record/object_state_title.h"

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

ObjectStateTitle &installed()
{
    static ObjectStateTitle title = summaryTitle;
    return title;
}
} // namespace

ObjectStateTitle setObjectStateTitle(ObjectStateTitle title)
{
    ObjectStateTitle previous = std::move(installed());
    installed() = std::move(title);
    return previous;
}

std::optional<std::string> objectStateTitle(const ObjectRecordState &state)
{
    return installed() ? installed()(state) : std::nullopt;
}

} // namespace record
