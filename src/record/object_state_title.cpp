#include "record/object_state_title.h"

namespace record {

namespace {
ObjectStateTitle &installed()
{
    static ObjectStateTitle title;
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
