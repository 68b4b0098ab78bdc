#include "record/hierarchy_node_lookup.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <utility>

namespace record {

namespace {

HierarchyNodeLookup &installedLookup()
{
    static HierarchyNodeLookup lookup;
    return lookup;
}

} // namespace

std::optional<miravolt_api::ObjectHeader> hierarchyNodeByKey(const miravolt_api::ObjectKey &key)
{
    const HierarchyNodeLookup &lookup = installedLookup();
    return lookup ? lookup(key) : std::nullopt;
}

HierarchyNodeLookup installHierarchyNodeLookup(HierarchyNodeLookup lookup)
{
    return std::exchange(installedLookup(), std::move(lookup));
}

} // namespace record
