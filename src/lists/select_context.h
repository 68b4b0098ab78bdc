#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <optional>
#include <string>

namespace lists {

// The server list context through which lists of an object type are selected ("Assets" for
// assets); none for a type without one. It names the sort preference of the type's lists.
std::optional<std::string> selectContextForObjectType(miravolt_api::ObjectType type);

} // namespace lists
