#pragma once

// Trees of headers for the hierarchy tests and benchmarks, and their text forms.

#include "record/hierarchy.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <string>
#include <vector>

namespace hierarchy_testing {

inline miravolt_api::ObjectKey idKey(miravolt_api::ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

inline miravolt_api::ObjectKey pathKey(miravolt_api::ObjectType type, const std::string &path)
{
    return meta::objectKeyFor(type, {.stringValue = path});
}

// A header of `type` with `id` under `parent` (0: a top-level node).
inline miravolt_api::ObjectHeader node(miravolt_api::ObjectType type, int id, int parent, const std::string &name,
                                       int order = 0)
{
    miravolt_api::ObjectHeader h;
    *h.mutable_objectkey() = idKey(type, id);
    *h.mutable_parentkey() = idKey(type, parent);
    h.set_objectname(name);
    h.set_order(order);
    return h;
}

inline miravolt_api::ObjectHeader asset(int id, int parent, const std::string &name, int order = 0)
{
    return node(miravolt_api::ObjectType_Asset, id, parent, name, order);
}

// A header of a string-keyed type at `path` under `parent`.
inline miravolt_api::ObjectHeader pathNode(miravolt_api::ObjectType type, const std::string &path,
                                           const std::string &parent, const std::string &name, int order = 0)
{
    miravolt_api::ObjectHeader h;
    *h.mutable_objectkey() = pathKey(type, path);
    *h.mutable_parentkey() = pathKey(type, parent);
    h.set_objectname(name);
    h.set_order(order);
    return h;
}

// The tree of `headers` merged into the root of `type` ("Root").
inline record::Hierarchy treeOf(const std::vector<miravolt_api::ObjectHeader> &headers,
                                miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset, bool complete = false)
{
    miravolt_api::ObjectHeader root;
    *root.mutable_objectkey() = idKey(type, 0);
    root.set_objectname("Root");
    return record::Hierarchy::empty(root).updateAll(headers, complete, false);
}

// Every entry in order: its id, its name in parentheses when it has one, its children in
// brackets and "+" when it is expanded: "0[1] 1(Site)[2]+ 2(Pump)[]".
inline std::string describe(const record::Hierarchy &tree)
{
    std::string out;
    for (const record::HierarchyEntries::Item *item : tree.entries().ordered()) {
        const record::HierarchyEntry &entry = *item->second;
        std::string children;
        for (const std::string &child : entry.childIds)
            children += (children.empty() ? "" : ",") + child;
        out += (out.empty() ? "" : " ") + item->first;
        if (!entry.header->objectname().empty())
            out += "(" + entry.header->objectname() + ")";
        out += "[" + children + "]" + (entry.expanded ? "+" : "");
    }
    return out;
}

// The names of rows, joined by ",".
inline std::string names(const std::vector<record::HeaderPtr> &rows)
{
    std::string out;
    for (const record::HeaderPtr &row : rows)
        out += (out.empty() ? "" : ",") + row->objectname();
    return out;
}

} // namespace hierarchy_testing
