#pragma once

// The check list of a standard action's or standard defect's form configuration, without a
// display: the tabs and the sections (groups, sub-groups and field captions) of the action or
// defect form, which of them are checked, which cannot be toggled, and what a toggle writes
// into the configuration's three lists of excluded names.

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace meta {
class FormTreeNode;
}

namespace custom_fields {

// The tabs of an action's page, and of a defect's, in order.
const std::vector<std::string> &actionTypeTabList();
const std::vector<std::string> &defectTypeTabList();
// The tabs of the configured form of `type`: the action's for a standard action, the defect's
// for a standard defect, none for another type.
const std::vector<std::string> &tabListForObjectType(miravolt_api::ObjectType type);
// The type whose form a configuration of `type` edits: the defect for a standard defect, the
// action for every other type.
miravolt_api::ObjectType previewFormObjectType(miravolt_api::ObjectType type);
// The names no configuration may exclude, whatever the form.
const std::vector<std::string> &fixedDisabledNames();

enum class FilterItemKind { Tab, Group, SubGroup, Field };

// One entry of the check list; equal when both name and kind are.
struct SelectionItem {
    std::string name;
    FilterItemKind kind = FilterItemKind::Tab;
    auto operator<=>(const SelectionItem &) const = default;
};

// The sections of a form in form order: group titles, each with its sub-groups (the one with
// the empty title holds the fields standing directly in the group), each with its field
// captions. A repeated title replaces the earlier entry in place.
struct SectionTable {
    using Captions = std::vector<std::string>;
    using SubGroups = std::vector<std::pair<std::string, Captions>>;
    std::vector<std::pair<std::string, SubGroups>> groups;
    // The captions of the required fields met while building.
    std::vector<std::string> requiredCaptions;

    bool hasFieldCaption(const std::string &name) const;
};

// The section table of the form tree `root` for a configuration of `configuredType`, the
// user-field sections extended by the captions of `attributes`' fields.
SectionTable buildSectionTable(const meta::FormTreeNode &root, miravolt_api::ObjectType configuredType,
                               const miravolt_api::AttributeSet &attributes);

// One row of the check list as it is shown.
struct FilterRow {
    std::string name;
    FilterItemKind kind = FilterItemKind::Tab;
    // "Tabs", "Sections" or "Sections & Fields".
    std::string listTitle;
    int indent = 0;
    bool checked = true;
    // Grey and deaf to taps.
    bool disabled = false;
    bool hasExpander = false;
    bool expanded = true;
};

// The check list's state: the section table, the selection, the expanded flags and the
// configuration being edited, read and written through `read` and `write`.
class FormConfigurationSelection final : public QObject {
    Q_OBJECT
public:
    struct Io {
        // The field's current configuration; null leaves the previous one in use.
        std::function<std::shared_ptr<const miravolt_api::FormConfig>()> read;
        std::function<void(const miravolt_api::FormConfig &)> write;
    };
    // `fieldsListed`: the server lists sub-groups and fields (API 4.4.3 and newer); otherwise
    // only tabs and group titles ("Sections").
    FormConfigurationSelection(miravolt_api::ObjectType configuredType, std::shared_ptr<const meta::FormTreeNode> tree,
                               bool fieldsListed, Io io, QObject *parent = nullptr);
    ~FormConfigurationSelection() override;

    miravolt_api::ObjectType configuredType() const { return m_type; }
    const std::vector<std::string> &tabs() const { return m_tabs; }
    const SectionTable &sections() const { return m_sections; }
    bool fieldsListed() const { return m_fieldsListed; }
    // The configuration last read or written.
    const miravolt_api::FormConfig &config() const { return m_config; }
    bool disabled(const std::string &name) const { return m_disabled.contains(name); }

    // The user-field sections take the captions of `attributes`; the table and the selection
    // are made again (every item selected).
    void setAttributeSet(const miravolt_api::AttributeSet &attributes);

    // The rows, the field's current configuration read first.
    std::vector<FilterRow> rows();
    // The tap on a row (ignored for a disabled name): flips its selection and writes the
    // configuration with the name excluded or included.
    void toggle(const std::string &name, const std::string &listTitle, FilterItemKind kind);
    void toggleExpanded(const std::string &name);

Q_SIGNALS:
    // The rows to show have changed.
    void changed();

private:
    void makeListGroups();
    void refreshConfig();
    bool checked(const std::string &name, FilterItemKind kind) const;
    void appendRows(std::vector<FilterRow> &rows, const std::string &name, FilterItemKind kind,
                    const std::string &listTitle, int indent, bool hasChildren) const;

    miravolt_api::ObjectType m_type;
    std::shared_ptr<const meta::FormTreeNode> m_tree;
    bool m_fieldsListed;
    Io m_io;
    std::vector<std::string> m_tabs;
    miravolt_api::AttributeSet m_attributes;
    SectionTable m_sections;
    std::set<std::string> m_disabled;
    std::set<SelectionItem> m_selected;
    std::map<std::string, bool> m_expanded;
    miravolt_api::FormConfig m_config;
};

// The list title of a tab row, of the sections on servers that list fields, and on older ones.
inline constexpr const char *tabsTitle = "Tabs";
inline constexpr const char *sectionsAndFieldsTitle = "Sections & Fields";
inline constexpr const char *sectionsTitle = "Sections";

} // namespace custom_fields
