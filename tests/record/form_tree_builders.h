/*
 * Assembles form trees node by node, without any form metadata. A TreeBuilder starts with an empty
 * root; group() hangs an inner node under a parent and returns it, so it can be the parent of
 * later calls, and fields() hangs a leaf list there. Plain path texts are turned into string
 * attributes on the way. Children are appended in the order of the calls, and all nodes of one
 * builder carry the same form id.
 */
#pragma once

// Hand-built form trees for the form description's tests.

#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace record_testing {

// The path is handed over twice, so a test recognises the attribute by one text, and the value
// type is String in each case.
inline std::shared_ptr<const meta::FormAttribute> textAttribute(const std::string &path,
                                                                 meta::FormAttributeInlineOptions options = {})
{
    return meta::FormAttribute::makeInline(path, miravolt_api::ValueType_String, path, std::move(options));
}

inline std::vector<meta::Field> textFields(const std::vector<std::string> &paths)
{
    std::vector<meta::Field> fields;
    for (const std::string &path : paths)
        fields.emplace_back(textAttribute(path));
    return fields;
}

// Builds a tree of groups and field lists under one root group.
class TreeBuilder {
public:
    // root's initializer reads m_formId, not the parameter, which has been moved from by then.
    explicit TreeBuilder(std::string formId = "test_form")
        : m_formId(std::move(formId)), root(std::make_shared<meta::FormTreeGroup>("form", nullptr, m_formId))
    {
    }

    // The link is made in both directions: the node is given its parent and the parent appends the
    // node. Without the append the group would not be reached from the root.
    std::shared_ptr<meta::FormTreeGroup> group(const std::shared_ptr<meta::FormTreeGroup> &parent, std::string name)
    {
        auto node = std::make_shared<meta::FormTreeGroup>(std::move(name), parent, m_formId);
        parent->append(node);
        return node;
    }

    // The list is appended as const and not returned, so its fields and tab must be complete at
    // this call.
    void fields(const std::shared_ptr<meta::FormTreeGroup> &parent, std::string name, std::vector<meta::Field> fields,
                std::optional<std::string> tab = std::nullopt)
    {
        parent->append(std::make_shared<const meta::FormTreeFields>(std::move(name), parent, m_formId, std::move(tab),
                                                                    std::move(fields)));
    }

    void fields(const std::shared_ptr<meta::FormTreeGroup> &parent, std::string name,
                const std::vector<std::string> &paths, std::optional<std::string> tab = std::nullopt)
    {
        fields(parent, std::move(name), textFields(paths), std::move(tab));
    }

private:
    // Must stay declared above root: members are initialized in declaration order, and root is
    // built from this text.
    std::string m_formId;

public:
    std::shared_ptr<meta::FormTreeGroup> root;
};

} // namespace record_testing
