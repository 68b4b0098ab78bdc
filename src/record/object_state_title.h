#pragma once

// Where an object state finds its computed title: by default the title of the object summary
// made from the state's record. Tests may install another function; without one (or when it
// answers nothing), a state shows its stored title.

#include <functional>
#include <optional>
#include <string>

namespace record {

class ObjectRecordState;

using ObjectStateTitle = std::function<std::optional<std::string>(const ObjectRecordState &)>;

// Installs `title` and answers the function it replaces (tests restore it).
ObjectStateTitle setObjectStateTitle(ObjectStateTitle title);
// The installed function's answer for `state`, else the summary's title.
std::optional<std::string> objectStateTitle(const ObjectRecordState &state);

} // namespace record
