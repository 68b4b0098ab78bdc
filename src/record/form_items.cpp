#include "record/form_items.h"

#include "meta/log/console.h"
#include "meta/metadata/bad_form_collection.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/object_attribute.h"
#include "meta/values/bad_value.h"
#include "record/record_value_reading.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <unordered_set>
#include <utility>

namespace record {

namespace {

const std::string notAForm = "<not a form>";
const std::string notAGroup = "<not a group>";

std::string nameOf(const meta::Field &field, int index)
{
    if (const auto form = field.formAttribute())
        return form->alias();
    if (const auto object = field.objectAttribute())
        return object->path();
    return "bad field at index " + std::to_string(index);
}

} // namespace

const std::vector<meta::Field> &fieldsOfNode(const meta::FormTreeNode &node)
{
    static const std::vector<meta::Field> none;
    if (const auto *fields = dynamic_cast<const meta::FormTreeFields *>(&node))
        return fields->items();
    if (const auto *bad = dynamic_cast<const meta::BadFormCollection *>(&node))
        return bad->items();
    return none;
}

std::optional<std::string> tabOfNode(const meta::FormTreeNode &node)
{
    if (const auto *fields = dynamic_cast<const meta::FormTreeFields *>(&node))
        return fields->tabId();
    return std::nullopt;
}

FormFieldData::FormFieldData(std::shared_ptr<const meta::FormTreeNode> node, int index, meta::ValuePtr value,
                             std::optional<meta::Field> modifiedField, std::shared_ptr<const meta::FormTreeNode> tree)
{
    const std::shared_ptr<const meta::FormTreeNode> parent = node->parent();
    const bool nested = parent && parent->parent();
    meta::Field nodeField = fieldsOfNode(*node).at(std::size_t(index));
    const meta::Field &shown = modifiedField ? *modifiedField : nodeField;
    std::string name = nameOf(shown, index);
    std::string formId = node->formId();
    std::string group = nested ? parent->name() : node->name();
    std::string headerFormId = parent ? parent->formId() : formId;
    std::optional<std::string> tabId = tabOfNode(*node);
    std::shared_ptr<const meta::FormTreeNode> kept = tree ? std::move(tree) : node->root();
    m_data = std::make_shared<const Data>(Data{std::move(kept), std::move(node), index, std::move(value),
                                               std::move(modifiedField), std::move(nodeField), std::move(formId),
                                               std::move(group), std::move(name), std::move(tabId), nested,
                                               std::move(headerFormId)});
    if (!field().formAttribute() && !field().objectAttribute())
        meta::consolePrint("INVALID FIELD: " + key());
}

FormFieldData FormFieldData::modifyField(const std::function<meta::Field(const meta::Field &)> &change) const
{
    return FormFieldData(m_data->node, m_data->index, m_data->value, change(field()), m_data->tree);
}

FormFieldData FormFieldData::withValue(meta::ValuePtr value) const
{
    return FormFieldData(m_data->node, m_data->index, std::move(value), m_data->modifiedField, m_data->tree);
}

std::string FormFieldData::toString() const
{
    return "FormFieldData(" + key() + ": " + (value() ? value()->toString() : std::string("null")) + ")";
}

FieldItemTransformer combineFormItemTransformer(std::vector<FieldItemTransformer> transformers)
{
    return [transformers = std::move(transformers)](std::vector<FormFieldData> items) {
        for (const FieldItemTransformer &transform : transformers)
            items = transform(std::move(items));
        return items;
    };
}

FormItemCollection::FormItemCollection(std::shared_ptr<const meta::FormTreeNode> root, const ValueOf &valueOf,
                                       const FieldItemTransformer &transformFieldItems,
                                       std::unordered_set<std::string> excludeGroups)
    : excludeGroups(std::move(excludeGroups)), m_root(std::move(root))
{
    const meta::ValuePtr placeholder = std::make_shared<const meta::BadValue>(std::string());
    std::vector<FormFieldData> items;
    for (const std::shared_ptr<const meta::FormTreeNode> &node : m_root->toFieldLists()) {
        const std::size_t count = fieldsOfNode(*node).size();
        for (std::size_t index = 0; index < count; ++index) {
            const FormFieldData provisional(node, int(index), placeholder, std::nullopt, m_root);
            items.push_back(provisional.withValue(valueOf(provisional)));
        }
    }
    m_fieldItems = transformFieldItems ? transformFieldItems(std::move(items)) : std::move(items);
}

std::set<std::string> FormItemCollection::allGroups() const
{
    std::set<std::string> groups;
    for (const FormFieldData &item : m_fieldItems) {
        if (!QString::fromStdString(item.group()).trimmed().isEmpty())
            groups.insert(item.group());
    }
    return groups;
}

bool FormItemCollection::isExcludedOrHidden(const FormFieldData &item) const
{
    return excludeGroups.contains(item.group()) || excludeGroups.contains(item.node()->name()) ||
           hiddenFields.contains(item.name());
}

std::vector<FormItemData> FormItemCollection::buildVisibleItems() const
{
    std::vector<FormItemData> visible;
    for (auto &entry : visibleEntries()) {
        if (auto *header = std::get_if<FormHeaderData>(&entry))
            visible.emplace_back(std::move(*header));
        else
            visible.emplace_back(m_fieldItems[std::get<std::size_t>(entry)]);
    }
    return visible;
}

std::vector<std::size_t> FormItemCollection::visibleFieldPositions() const
{
    std::vector<std::size_t> positions;
    for (const auto &entry : visibleEntries()) {
        if (const auto *position = std::get_if<std::size_t>(&entry))
            positions.push_back(*position);
    }
    return positions;
}

std::vector<std::variant<FormHeaderData, std::size_t>> FormItemCollection::visibleEntries() const
{
    std::unordered_set<std::string> groupsShown;
    std::unordered_set<std::string> subGroupsShown;
    for (const FormFieldData &item : m_fieldItems) {
        if (excludeGroups.contains(item.group()) || hiddenFields.contains(item.name()))
            continue;
        groupsShown.insert(item.group());
        if (item.nested())
            subGroupsShown.insert(item.node()->name());
    }

    std::vector<std::variant<FormHeaderData, std::size_t>> visible;
    const std::string *lastGroupFormId = &notAForm;
    const std::string *lastGroup = &notAGroup;
    const std::string *lastSubGroupFormId = &notAForm;
    const std::string *lastSubGroup = &notAGroup;
    for (std::size_t position = 0; position < m_fieldItems.size(); ++position) {
        const FormFieldData &item = m_fieldItems[position];
        const std::string &group = item.group();
        if (excludeGroups.contains(group) || !groupsShown.contains(group))
            continue;
        const std::string &nodeName = item.node()->name();
        const bool collapsed = collapsedGroups.contains(group);
        const bool nodeExcluded = excludeGroups.contains(nodeName);
        const bool hidden = hiddenFields.contains(item.name());
        const bool onTab = item.tabId() == tabID;

        if (onTab && !(item.headerFormId() == *lastGroupFormId && group == *lastGroup)) {
            visible.emplace_back(FormHeaderData{item.headerFormId(), group, collapsed, false});
            lastGroupFormId = &item.headerFormId();
            lastGroup = &group;
        }
        if (onTab && item.nested() && !nodeExcluded && subGroupsShown.contains(nodeName) &&
            (item.formId() != *lastSubGroupFormId || nodeName != *lastSubGroup)) {
            visible.emplace_back(FormHeaderData{item.formId(), nodeName, collapsed, true});
            lastSubGroupFormId = &item.formId();
            lastSubGroup = &nodeName;
        }
        if (onTab && !collapsed && !hidden && !nodeExcluded)
            visible.emplace_back(position);
    }
    return visible;
}

std::optional<std::int32_t> FormItemCollection::keyIdOfPath(const std::string &path) const
{
    for (const FormFieldData &item : m_fieldItems) {
        if (item.field().attribute()->path() != path)
            continue;
        // A bad or unset value holds no key: none rather than a failed typed read.
        if (!item.value())
            return std::nullopt;
        const std::optional<miravolt_api::ObjectKey> key = looseObjectKey(item.value()->loosePayload());
        return key && key->has_int32value() ? std::optional<std::int32_t>(key->int32value()) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int32_t> FormItemCollection::recordContractorID() const
{
    return keyIdOfPath("ContractorID");
}

std::optional<std::int32_t> FormItemCollection::recordSubContractorID() const
{
    return keyIdOfPath("SubContractorID");
}

} // namespace record
