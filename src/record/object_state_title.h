#pragma once

// Where an object state finds its computed title: the title of the object summary made from
// the state. The summaries live beside the states in this library and install their function
// here at start-up; without one, a state shows its stored title.

#include <functional>
#include <optional>
#include <string>

namespace record {

class ObjectRecordState;

using ObjectStateTitle = std::function<std::optional<std::string>(const ObjectRecordState &)>;

// Installs `title` and answers the function it replaces (tests restore it).
ObjectStateTitle setObjectStateTitle(ObjectStateTitle title);
// The installed function's answer for `state`; none without one.
std::optional<std::string> objectStateTitle(const ObjectRecordState &state);

} // namespace record
