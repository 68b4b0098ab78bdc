#pragma once

// The records of a form document. A document's top item is a field list, a group list or
// a sub-group list; the items of group and sub-group lists are those three or a reference
// to another form; field lists hold attribute and expression fields.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// One field of a field list.
struct FieldData {
    virtual ~FieldData() = default;
    // The record's name in messages ("AttrData", "ExprData").
    virtual std::string kind() const = 0;
};

struct AttrData final : FieldData {
    AttrData(std::string object, std::string path, std::optional<std::string> alias = {},
             std::optional<std::string> caption = {}, bool readOnly = false, bool hidden = false,
             std::optional<std::string> apiVersion = {}, bool disableChangeIndicator = false,
             std::optional<std::string> inputType = {});

    const std::string object; // object type name
    const std::string path;
    const std::optional<std::string> alias;
    const std::optional<std::string> caption;
    const bool readOnly;
    const bool hidden;
    const std::optional<std::string> apiVersion;
    const bool disableChangeIndicator;
    const std::optional<std::string> inputType;

    std::string kind() const override { return "AttrData"; }
};

// An expression field: read and validated, only its alias is kept.
struct ExprData final : FieldData {
    explicit ExprData(std::string alias) : alias(std::move(alias)) {}
    const std::string alias;
    std::string kind() const override { return "ExprData"; }
};

// The top item of a form document.
struct FormMetaData {
    virtual ~FormMetaData() = default;
    virtual std::string kind() const = 0;
};

// An item of a group list or sub-group list.
struct GroupItemData {
    virtual ~GroupItemData() = default;
    virtual std::string kind() const = 0;
};

struct FieldListData final : FormMetaData, GroupItemData {
    FieldListData(std::string name, std::vector<std::shared_ptr<const FieldData>> fields,
                  std::optional<std::string> tabId = {})
        : name(std::move(name)), fields(std::move(fields)), tabId(std::move(tabId))
    {
    }
    const std::string name;
    const std::vector<std::shared_ptr<const FieldData>> fields;
    const std::optional<std::string> tabId;
    std::string kind() const override { return "FieldListData"; }
};

struct GroupListData final : FormMetaData, GroupItemData {
    GroupListData(std::string name, std::vector<std::shared_ptr<const GroupItemData>> groups)
        : name(std::move(name)), groups(std::move(groups))
    {
    }
    const std::string name;
    const std::vector<std::shared_ptr<const GroupItemData>> groups;
    std::string kind() const override { return "GroupListData"; }
};

struct SubGroupListData final : FormMetaData, GroupItemData {
    SubGroupListData(std::string name, std::vector<std::shared_ptr<const GroupItemData>> subgroups)
        : name(std::move(name)), subgroups(std::move(subgroups))
    {
    }
    const std::string name;
    const std::vector<std::shared_ptr<const GroupItemData>> subgroups;
    std::string kind() const override { return "SubGroupListData"; }
};

// A reference to the form with the id `source`.
struct FormRefData final : GroupItemData {
    explicit FormRefData(std::string source) : source(std::move(source)) {}
    const std::string source;
    std::string kind() const override { return "FormRefData"; }
};

// Decodes a form document. A kind that does not fit its place raises MetaError with
// "invalid kind: in <record>: , <kind path>", the kind path innermost first and joined by
// " > " ("?kind" for a map without "kind"); a value of the wrong type raises MetaError too.
std::shared_ptr<const FormMetaData> decodeFormMeta(const nlohmann::ordered_json &document);

} // namespace meta
