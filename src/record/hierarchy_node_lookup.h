#pragma once

// How the record services find an object's node in the cached hierarchies. The hierarchy
// store installs its look-up when it is made; until then nothing is found.

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <functional>
#include <optional>

namespace record {

// The node (its header) of `key` in any cached hierarchy of the key's type, or nothing.
using HierarchyNodeLookup = std::function<std::optional<miravolt_api::ObjectHeader>(const miravolt_api::ObjectKey &)>;

std::optional<miravolt_api::ObjectHeader> hierarchyNodeByKey(const miravolt_api::ObjectKey &key);
// Installs `lookup` (empty: finds nothing) and answers the one installed before.
HierarchyNodeLookup installHierarchyNodeLookup(HierarchyNodeLookup lookup);

} // namespace record
