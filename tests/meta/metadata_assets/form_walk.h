/*
 * Flattens a form document into the references and attribute fields it holds, and walks or
 * flattens a built form tree. formContents starts at the document's top item, and collectItem
 * descends through groups and subgroups, appending to one FormContents handed along by reference,
 * so both lists come out in document order. The tree walks work on built nodes instead and take a
 * shared root node.
 */
#pragma once

// Walks over form documents and form trees.

#include "meta/metadata/bad_form_collection.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The references and attribute fields a form's own document holds (references not followed).
struct FormContents {
    std::vector<std::string> refs;
    std::vector<std::shared_ptr<const meta::AttrData>> attrs;
};

inline void collectItem(const meta::GroupItemData &item, FormContents &out);

inline void collectFields(const meta::FieldListData &list, FormContents &out)
{
    // Entries of another kind than AttrData are passed over without a message.
    for (const auto &field : list.fields)
        if (auto attr = std::dynamic_pointer_cast<const meta::AttrData>(field))
            out.attrs.push_back(attr);
}

inline void collectItem(const meta::GroupItemData &item, FormContents &out)
{
    // An item that matches none of the four casts adds nothing.
    if (const auto *ref = dynamic_cast<const meta::FormRefData *>(&item))
        out.refs.push_back(ref->source);
    else if (const auto *fields = dynamic_cast<const meta::FieldListData *>(&item))
        collectFields(*fields, out);
    else if (const auto *groups = dynamic_cast<const meta::GroupListData *>(&item))
        for (const auto &child : groups->groups)
            collectItem(*child, out);
    else if (const auto *subgroups = dynamic_cast<const meta::SubGroupListData *>(&item))
        for (const auto &child : subgroups->subgroups)
            collectItem(*child, out);
}

inline FormContents formContents(const meta::FormMetaData &top)
{
    FormContents out;
    // The cast to a reference throws std::bad_cast when the top is no GroupItemData, so a wrong
    // top cannot pass for an empty form.
    collectItem(dynamic_cast<const meta::GroupItemData &>(top), out);
    return out;
}

// Calls `onNode` for every node of a tree, depth first, parents before children.
inline void forEachNode(const std::shared_ptr<const meta::FormTreeNode> &node,
                        const std::function<void(const meta::FormTreeNode &)> &onNode)
{
    onNode(*node);
    // A node that is not a FormTreeGroup ends the descent on its branch.
    if (const auto *group = dynamic_cast<const meta::FormTreeGroup *>(node.get()))
        for (const auto &child : group->items())
            forEachNode(child, onNode);
}

// Every field of the field lists of a tree, in order.
inline std::vector<meta::Field> treeFields(const std::shared_ptr<const meta::FormTreeNode> &root)
{
    std::vector<meta::Field> fields;
    for (const auto &list : root->toFieldLists())
        if (const auto *fieldList = dynamic_cast<const meta::FormTreeFields *>(list.get()))
            for (const meta::Field &field : fieldList->items())
                fields.push_back(field);
    return fields;
}

} // namespace testing_support
