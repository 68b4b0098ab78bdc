#pragma once

// The asset priorities the response-time tests show: code list 8's tree of Routine, Urgent and,
// under Urgent, Public safety; the code-list look-up's answers.

#include "meta/keys/object_key.h"
#include "meta/results/result.h"
#include "record/hierarchy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace response_time_testing {

inline miravolt_api::ObjectHeader priorityNode(int id, int parent, const std::string &name)
{
    miravolt_api::ObjectHeader header;
    *header.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Hierarchy, {.id = id});
    *header.mutable_parentkey() = meta::objectKeyFor(miravolt_api::ObjectType_Hierarchy, {.id = parent});
    header.set_objectname(name);
    return header;
}

// What the code-list look-up answers for a list id, or for no list.
inline meta::Result<std::int32_t> codeListResult(std::optional<std::int32_t> id)
{
    return id ? meta::Result<std::int32_t>::success(*id) : meta::Result<std::int32_t>::empty();
}

// What the tree load answers for a loaded tree, or for none.
inline meta::Result<record::Hierarchy> treeResult(std::optional<record::Hierarchy> tree)
{
    return tree ? meta::Result<record::Hierarchy>::success(*tree) : meta::Result<record::Hierarchy>::empty();
}

inline record::Hierarchy priorities()
{
    miravolt_api::ObjectHeader root;
    *root.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Hierarchy, {.id = -8});
    return record::Hierarchy::empty(root).updateAll(
        std::vector<miravolt_api::ObjectHeader>{priorityNode(801, -8, "Urgent"), priorityNode(802, -8, "Routine"),
                                                priorityNode(803, 801, "Public safety")},
        true, false);
}

} // namespace response_time_testing
