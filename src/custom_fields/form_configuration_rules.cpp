/*
 * Turns a form's metadata tree into a check list and records what gets unchecked as names in three
 * exclusion lists of a FormConfig. buildSectionTable flattens the tree into groups, sub-groups and
 * captions, and makeListGroups derives the disabled names and the selected items from that table.
 * rows() reads the current configuration again before producing the visible rows; toggle() does
 * the same, then edits a copy, passes it to the write callback and emits changed(). Items are
 * matched by their text, so titles and captions act as keys as well as labels.
 */
#include "custom_fields/form_configuration_rules.h"

#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/metadata/object_attribute.h"

#include <algorithm>

namespace custom_fields {

using namespace miravolt_api;

namespace {

// Compared literally with names from the form tree: a top node or sub-group with this title is
// left out, and so is a sub-group field with this caption.
const std::string completionTitle = "Completion";
const std::string userFieldsTitle = "User Fields";
const std::string categoryUserFieldsTitle = "Action Category User Fields";

// Finds the value under the key or appends an empty one, keeping first-seen order where a map
// would sort. With replace, a repeated key is emptied but keeps its place: keys A, B, A leave A
// before B, holding the content of the second A. The reference is valid only until the next append
// to the same vector.
template <typename Value>
Value &entryOf(std::vector<std::pair<std::string, Value>> &entries, const std::string &key, bool replace)
{
    for (auto &[name, value] : entries)
        if (name == key) {
            if (replace)
                value = Value();
            return value;
        }
    entries.emplace_back(key, Value());
    return entries.back().second;
}

std::vector<std::string> attributeCaptions(const AttributeSet &attributes)
{
    std::vector<std::string> out;
    for (const AttributeSetField &field : attributes.fields())
        out.push_back(field.caption());
    return out;
}

// The text a field's row shows: the form attribute's caption, else the object attribute's caption
// or, lacking one, its path, else the field's own name.
std::string formCaption(const meta::Field &field)
{
    if (const auto form = field.formAttribute())
        return form->caption();
    if (const auto object = field.objectAttribute())
        return object->caption().value_or(object->path());
    return field.name();
}

// Looks at the object attribute first, where formCaption looks at the form attribute first, so the
// two can give different texts for one field.
std::string attributeCaption(const meta::Field &field)
{
    if (const auto object = field.objectAttribute())
        return object->caption().value_or(object->path());
    return formCaption(field);
}

// A field without a form attribute counts as visible.
bool hiddenInMetadata(const meta::Field &field)
{
    const auto form = field.formAttribute();
    return form && form->fieldData().hidden;
}

bool required(const meta::Field &field)
{
    const auto object = field.objectAttribute();
    return object && object->metadata().required;
}

// Chooses the list that stores an unchecked name. Groups and sub-groups share the group list, and
// fields fall back to it when the server does not list fields.
google::protobuf::RepeatedPtrField<std::string> *exclusionList(FormConfig &config, FilterItemKind kind, bool fieldsListed)
{
    switch (kind) {
    case FilterItemKind::Tab:
        return config.mutable_excludetabs();
    case FilterItemKind::Field:
        return fieldsListed ? config.mutable_excludefields() : config.mutable_excludegroups();
    default:
        return config.mutable_excludegroups();
    }
}

bool holds(const google::protobuf::RepeatedPtrField<std::string> &list, const std::string &name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Each list is kept as a set: a name is added once, and including it removes every copy.
void addOnce(google::protobuf::RepeatedPtrField<std::string> &list, const std::string &name)
{
    if (!holds(list, name))
        *list.Add() = name;
}

void removeAll(google::protobuf::RepeatedPtrField<std::string> &list, const std::string &name)
{
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

// Sorts by character codes, so the stored order does not depend on the order of the taps:
// excluding B then A gives the same list as A then B.
void sortList(google::protobuf::RepeatedPtrField<std::string> &list) { std::sort(list.begin(), list.end()); }

} // namespace

const std::vector<std::string> &actionTypeTabList()
{
    // These texts are row names and also what toggle writes into the list of excluded tabs;
    // rewording one would stop it from matching names already stored.
    static const std::vector<std::string> tabs{"General Information", "Documents",          "Related Items",
                                               "Actions",             "Defects",            "Requests",
                                               "Succeeding Actions",  "Preceding Actions",  "Action Location",
                                               "Action Dates",        "Diary Notes",        "Estimates and Costs"};
    return tabs;
}

const std::vector<std::string> &defectTypeTabList()
{
    static const std::vector<std::string> tabs{"General Information", "Documents",      "Related Items",
                                               "Actions",             "Defect History", "Defect Location"};
    return tabs;
}

const std::vector<std::string> &tabListForObjectType(ObjectType type)
{
    // Static because a reference to it is returned and must outlive the call.
    static const std::vector<std::string> none;
    if (type == ObjectType_StandardAction)
        return actionTypeTabList();
    if (type == ObjectType_StandardDefect)
        return defectTypeTabList();
    return none;
}

ObjectType previewFormObjectType(ObjectType type)
{
    return type == ObjectType_StandardDefect ? ObjectType_Defect : ObjectType_Action;
}

const std::vector<std::string> &fixedDisabledNames()
{
    // Matched by name without regard to kind, so a section or field with one of these names is
    // locked just like a tab.
    static const std::vector<std::string> names{"General Information", "Identity", "Action Details"};
    return names;
}

bool SectionTable::hasFieldCaption(const std::string &name) const
{
    for (const auto &[group, subGroups] : groups)
        for (const auto &[title, captions] : subGroups)
            if (std::find(captions.begin(), captions.end(), name) != captions.end())
                return true;
    return false;
}

// Works in one pass over the top nodes, each becoming a group. A node that is neither a field list
// nor a group still leaves an entry, with no sub-groups. The root must be owned by a shared_ptr,
// because a root that is not a group is wrapped through shared_from_this and treated as the single
// top node.
SectionTable buildSectionTable(const meta::FormTreeNode &root, ObjectType configuredType, const AttributeSet &attributes)
{
    SectionTable table;
    std::vector<std::shared_ptr<const meta::FormTreeNode>> topNodes;
    if (const auto *group = dynamic_cast<const meta::FormTreeGroup *>(&root))
        topNodes = group->items();
    else
        topNodes.push_back(root.shared_from_this());

    const std::vector<std::string> setCaptions = attributeCaptions(attributes);
    for (const auto &node : topNodes) {
        const std::string &nodeName = node->name();
        if (nodeName == completionTitle)
            continue;
        // A standard action's user fields get their own title here; the tests below compare with
        // groupName, while nodeName keeps the title from the tree.
        const std::string groupName = configuredType == ObjectType_StandardAction && nodeName == userFieldsTitle
                                          ? categoryUserFieldsTitle
                                          : nodeName;
        // The reference points into table.groups, so nothing may be appended there until this node
        // is finished.
        SectionTable::SubGroups &subGroups = entryOf(table.groups, groupName, true);
        const bool userFields = groupName == categoryUserFieldsTitle || groupName == userFieldsTitle;

        // A field standing directly in the group: the user-field groups show the attribute
        // set's captions in its place.
        const auto directField = [&](const meta::Field &field) {
            if (userFields) {
                // Assigned rather than appended: with three direct fields the captions of the set
                // still appear once, not three times.
                entryOf(subGroups, std::string(), false) = setCaptions;
                return;
            }
            if (hiddenInMetadata(field))
                return;
            // A required field can be left out no more here than in a sub-group.
            if (required(field))
                table.requiredCaptions.push_back(attributeCaption(field));
            entryOf(subGroups, std::string(), false).push_back(formCaption(field));
        };

        // A top node that is itself a field list has no sub-groups, so its fields go under the
        // empty title.
        if (const auto *fields = dynamic_cast<const meta::FormTreeFields *>(node.get())) {
            for (const meta::Field &field : fields->items())
                directField(field);
            continue;
        }
        const auto *group = dynamic_cast<const meta::FormTreeGroup *>(node.get());
        if (!group)
            continue;
        for (const auto &child : group->items()) {
            const auto *subGroup = dynamic_cast<const meta::FormTreeFields *>(child.get());
            if (!subGroup)
                continue;
            std::string title = subGroup->name();
            if (title == completionTitle)
                continue;
            // A sub-group that repeats its group's title would show the same heading twice. With
            // the title cleared, its fields stand directly under the group. Both names are tested
            // because groupName may have been exchanged above.
            if (title == groupName || title == nodeName)
                title.clear();
            // Replacing means that of two sub-groups with the same title, the later one's captions
            // remain, at the place of the first.
            SectionTable::Captions &captions = entryOf(subGroups, title, true);
            for (const meta::Field &field : subGroup->items()) {
                if (hiddenInMetadata(field))
                    continue;
                const std::string caption = attributeCaption(field);
                // For the action category group the form's own fields are dropped, so its captions
                // come from the attribute set alone. In the plain user-field group they stay, and
                // the set's captions follow them.
                if (caption == completionTitle || groupName == categoryUserFieldsTitle)
                    continue;
                if (required(field))
                    table.requiredCaptions.push_back(caption);
                captions.push_back(formCaption(field));
            }
            if (userFields)
                captions.insert(captions.end(), setCaptions.begin(), setCaptions.end());
        }
    }
    return table;
}

FormConfigurationSelection::FormConfigurationSelection(ObjectType configuredType,
                                                       std::shared_ptr<const meta::FormTreeNode> tree,
                                                       bool fieldsListed, Io io, QObject *parent)
    : QObject(parent), m_type(configuredType), m_tree(std::move(tree)), m_fieldsListed(fieldsListed),
      m_io(std::move(io)), m_tabs(tabListForObjectType(configuredType))
{
    // The configuration is read before the list is made. The attribute set is still empty at this
    // point, so user-field sections gain their captions later, through setAttributeSet.
    refreshConfig();
    makeListGroups();
}

FormConfigurationSelection::~FormConfigurationSelection() = default;

void FormConfigurationSelection::setAttributeSet(const AttributeSet &attributes)
{
    m_attributes = attributes;
    makeListGroups();
    Q_EMIT changed();
}

void FormConfigurationSelection::makeListGroups()
{
    // Without a tree the table is empty and the list consists of the tabs.
    m_sections = m_tree ? buildSectionTable(*m_tree, m_type, m_attributes) : SectionTable();
    // This list's own names: the fixed ones and its form's required captions.
    m_disabled = std::set<std::string>(fixedDisabledNames().begin(), fixedDisabledNames().end());
    m_disabled.insert(m_sections.requiredCaptions.begin(), m_sections.requiredCaptions.end());

    // Starts again with everything selected; names excluded in the configuration still show
    // unchecked, because checked() looks at both. A caption found in two sub-groups makes one
    // item, so its two rows change together.
    m_selected.clear();
    for (const std::string &tab : m_tabs)
        m_selected.insert({tab, FilterItemKind::Tab});
    for (const auto &[group, subGroups] : m_sections.groups) {
        m_selected.insert({group, FilterItemKind::Group});
        if (!m_fieldsListed)
            continue;
        for (const auto &[title, captions] : subGroups) {
            m_selected.insert({title, FilterItemKind::SubGroup});
            for (const std::string &caption : captions)
                m_selected.insert({caption, FilterItemKind::Field});
        }
    }
}

void FormConfigurationSelection::refreshConfig()
{
    // Without a reader, or when it returns null, m_config stays as it is; before the first
    // successful read it excludes nothing.
    if (!m_io.read)
        return;
    if (const std::shared_ptr<const FormConfig> current = m_io.read())
        m_config = *current;
}

bool FormConfigurationSelection::checked(const std::string &name, FilterItemKind kind) const
{
    // The cast lets this const method share exclusionList, which returns mutable lists; nothing is
    // changed through it.
    FormConfig &config = const_cast<FormConfig &>(m_config);
    return !holds(*exclusionList(config, kind, m_fieldsListed), name) && m_selected.contains({name, kind});
}

void FormConfigurationSelection::appendRows(std::vector<FilterRow> &rows, const std::string &name, FilterItemKind kind,
                                            const std::string &listTitle, int indent, bool hasChildren) const
{
    // The empty title marks fields standing directly in a group, so it gets no row.
    if (name.empty())
        return;
    const auto expanded = m_expanded.find(name);
    rows.push_back({.name = name,
                    .kind = kind,
                    .listTitle = listTitle,
                    .indent = indent,
                    .checked = checked(name, kind),
                    .disabled = disabled(name),
                    .hasExpander = hasChildren,
                    .expanded = expanded == m_expanded.end() || expanded->second});
}

std::vector<FilterRow> FormConfigurationSelection::rows()
{
    // Reading first makes the rows follow a value that was changed outside this class.
    refreshConfig();
    std::vector<FilterRow> out;
    for (const std::string &tab : m_tabs)
        appendRows(out, tab, FilterItemKind::Tab, tabsTitle, 0, false);
    if (!m_fieldsListed) {
        for (const auto &[group, subGroups] : m_sections.groups)
            appendRows(out, group, FilterItemKind::Group, sectionsTitle, 0, false);
        return out;
    }
    // A name without an entry counts as expanded. The flag is kept by name alone, so a group and a
    // sub-group with the same title share it.
    const auto isExpanded = [this](const std::string &name) {
        const auto found = m_expanded.find(name);
        return found == m_expanded.end() || found->second;
    };
    for (const auto &[group, subGroups] : m_sections.groups) {
        appendRows(out, group, FilterItemKind::Group, sectionsAndFieldsTitle, 0, !subGroups.empty());
        // A group with an empty name has no row and thus no expander, so it is treated as open;
        // otherwise its content could not be reached.
        if (subGroups.empty() || (!group.empty() && !isExpanded(group)))
            continue;
        for (const auto &[title, captions] : subGroups) {
            // The fields standing directly in the group follow it without a row of their own.
            const int fieldIndent = title.empty() ? 30 : 60;
            appendRows(out, title, FilterItemKind::SubGroup, sectionsAndFieldsTitle, 30, !captions.empty());
            if (!title.empty() && !isExpanded(title))
                continue;
            for (const std::string &caption : captions)
                appendRows(out, caption, FilterItemKind::Field, sectionsAndFieldsTitle, fieldIndent, false);
        }
    }
    return out;
}

void FormConfigurationSelection::toggle(const std::string &name, const std::string &listTitle, FilterItemKind kind)
{
    if (disabled(name))
        return;
    // The edit must start from the field's current value, or writing the whole message back would
    // undo changes made elsewhere.
    refreshConfig();
    // Taken before m_selected changes, since checked() depends on it and the branches below need
    // the earlier state.
    const bool wasChecked = checked(name, kind);
    FormConfig copy = m_config;
    if (wasChecked)
        m_selected.erase({name, kind});
    else
        m_selected.insert({name, kind});
    const bool isField = m_fieldsListed && m_sections.hasFieldCaption(name);
    const bool tab = listTitle == tabsTitle;
    if (wasChecked) {
        if (tab)
            addOnce(*copy.mutable_excludetabs(), name);
        else if (isField && holds(copy.excludefields(), name))
            addOnce(*copy.mutable_excludegroups(), name);
        else if (isField)
            addOnce(*copy.mutable_excludefields(), name);
        else
            addOnce(*copy.mutable_excludegroups(), name);
    } else {
        if (tab)
            removeAll(*copy.mutable_excludetabs(), name);
        else if (isField && holds(copy.excludefields(), name))
            removeAll(*copy.mutable_excludefields(), name);
        else
            removeAll(*copy.mutable_excludegroups(), name);
    }
    sortList(*copy.mutable_excludegroups());
    sortList(*copy.mutable_excludetabs());
    sortList(*copy.mutable_excludefields());
    // Stored before the write, so config() already returns the new value if the write calls back
    // into this object.
    m_config = copy;
    if (m_io.write)
        m_io.write(copy);
    Q_EMIT changed();
}

void FormConfigurationSelection::toggleExpanded(const std::string &name)
{
    const auto found = m_expanded.find(name);
    // The first tap on a name finds no entry, reads it as expanded and stores false. The flag
    // lives in this object and is not part of the configuration.
    const bool expanded = found == m_expanded.end() || found->second;
    m_expanded[name] = !expanded;
    Q_EMIT changed();
}

} // namespace custom_fields

#include "moc_form_configuration_rules.cpp"
