#pragma once

// The field items of a loaded form, in form order, and the headers and fields a record form
// draws from them.

#include "meta/metadata/field.h"
#include "meta/metadata/form_tree_node.h"
#include "meta/values/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace record {

// One field of the form: the field list holding it, its index there and the value read from
// the source message. Immutable.
class FormFieldData {
public:
    // `tree` keeps the whole tree (and so the node's parents) alive; the node's root when
    // not given.
    FormFieldData(std::shared_ptr<const meta::FormTreeNode> node, int index, meta::ValuePtr value,
                  std::optional<meta::Field> modifiedField = std::nullopt,
                  std::shared_ptr<const meta::FormTreeNode> tree = {});

    const std::shared_ptr<const meta::FormTreeNode> &node() const { return m_data->node; }
    int index() const { return m_data->index; }
    const meta::ValuePtr &value() const { return m_data->value; }
    const std::optional<meta::Field> &modifiedField() const { return m_data->modifiedField; }

    // The modified field when set, else the node's item at the index.
    const meta::Field &field() const { return m_data->modifiedField ? *m_data->modifiedField : m_data->nodeField; }
    const std::string &formId() const { return m_data->formId; }
    // The name of the node's parent group when the node is a sub-group, else the node's.
    const std::string &group() const { return m_data->group; }
    // The form attribute's alias, else the object attribute's path, else "bad field at
    // index <n>".
    const std::string &name() const { return m_data->name; }
    // formId + "." + group + "." + name.
    std::string key() const { return formId() + "." + group() + "." + name(); }
    // The tab of the field's list; none when it has none.
    const std::optional<std::string> &tabId() const { return m_data->tabId; }
    // The node sits in a sub-group of a group.
    bool nested() const { return m_data->nested; }
    // The form id of the node's parent, else of the node.
    const std::string &headerFormId() const { return m_data->headerFormId; }

    // The same item whose field is `change` applied to this one's field.
    FormFieldData modifyField(const std::function<meta::Field(const meta::Field &)> &change) const;
    FormFieldData withValue(meta::ValuePtr value) const;

    // "FormFieldData(<key>: <value>)".
    std::string toString() const;

private:
    // Shared by the copies, so that handing items around costs one reference each.
    struct Data {
        std::shared_ptr<const meta::FormTreeNode> tree;
        std::shared_ptr<const meta::FormTreeNode> node;
        int index = 0;
        meta::ValuePtr value;
        std::optional<meta::Field> modifiedField;
        meta::Field nodeField;
        std::string formId;
        std::string group;
        std::string name;
        std::optional<std::string> tabId;
        bool nested = false;
        std::string headerFormId;
    };

    std::shared_ptr<const Data> m_data;
};

// A group or sub-group header of the visible items.
struct FormHeaderData {
    std::string formId;
    std::string name;
    bool collapsed = false;
    bool isSubGroup = false;

    // formId + "." + name + "." + "true" or "false".
    std::string key() const { return formId + "." + name + "." + (isSubGroup ? "true" : "false"); }
};

// One entry of the visible items: a header or a field.
using FormItemData = std::variant<FormHeaderData, FormFieldData>;

// May drop, replace and reorder items.
using FieldItemTransformer = std::function<std::vector<FormFieldData>(std::vector<FormFieldData>)>;

// The transformers applied in list order, each to the result of the one before. The list is
// copied, so later changes to it do not reach a running build.
FieldItemTransformer combineFormItemTransformer(std::vector<FieldItemTransformer> transformers);

// The field items of one form and the view state a record form sets on them.
class FormItemCollection {
public:
    using ValueOf = std::function<meta::ValuePtr(const FormFieldData &item)>;

    // Flattens the tree into its field lists and computes each item's value.
    FormItemCollection(std::shared_ptr<const meta::FormTreeNode> root, const ValueOf &valueOf,
                       const FieldItemTransformer &transformFieldItems = {},
                       std::unordered_set<std::string> excludeGroups = {});

    const std::vector<FormFieldData> &fieldItems() const { return m_fieldItems; }
    const std::shared_ptr<const meta::FormTreeNode> &root() const { return m_root; }

    std::unordered_set<std::string> collapsedGroups;
    std::unordered_set<std::string> excludeGroups;
    std::optional<std::string> tabID;
    std::unordered_set<std::string> hiddenFields;

    void hideField(const std::string &name) { hiddenFields.insert(name); }
    void clearHiddenFields() { hiddenFields.clear(); }
    void excludeGroup(const std::string &name) { excludeGroups.insert(name); }

    // The groups of the items, leaving out names that are blank after trimming.
    std::set<std::string> allGroups() const;
    // The headers and fields to draw, in form order.
    std::vector<FormItemData> buildVisibleItems() const;
    // The positions in fieldItems of the fields buildVisibleItems draws, in order.
    std::vector<std::size_t> visibleFieldPositions() const;
    // Whether an item belongs to a group or sub-group that is excluded, or is hidden: such a
    // field is never written back into a message.
    bool isExcludedOrHidden(const FormFieldData &item) const;

    // The id of the ObjectKey that the first item of path "ContractorID" ("SubContractorID")
    // holds; none when no item has the path or its value holds no key.
    std::optional<std::int32_t> recordContractorID() const;
    std::optional<std::int32_t> recordSubContractorID() const;

private:
    // The headers and the positions of the fields to draw.
    std::vector<std::variant<FormHeaderData, std::size_t>> visibleEntries() const;
    std::optional<std::int32_t> keyIdOfPath(const std::string &path) const;

    std::shared_ptr<const meta::FormTreeNode> m_root;
    std::vector<FormFieldData> m_fieldItems;
};

// The fields and tab of a field list (or of a placeholder of a missing form).
const std::vector<meta::Field> &fieldsOfNode(const meta::FormTreeNode &node);
std::optional<std::string> tabOfNode(const meta::FormTreeNode &node);

} // namespace record
