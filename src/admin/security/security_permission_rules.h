#pragma once

// The rules of the asset type's security page, without a display: the permission items the
// cells offer and the text they show, the user and group rows built from the user hierarchy
// with the stored entries merged onto them, and the write-back of one cell's change into the
// whole SecurityPermissionList of the record's field "securityPermissions".

#include "record/hierarchy.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/enumeration.pb.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace admin {

using PermissionPtr = std::shared_ptr<miravolt_api::SecurityPermission>;

inline constexpr int emptyPermissionValue = -100;
inline constexpr const char *emptyPermissionTag = "<Empty>";

// The items every permission cell offers: "<Empty>" (value -100) first, then the
// enumeration's values without "Permission_NotSet", in the server's order; only "<Empty>"
// without an enumeration.
std::vector<miravolt_api::EnumerationItem> permissionItems(const std::optional<miravolt_api::Enumeration> &enumeration);

// The text shown for an item: "<Empty>" for the empty item, else its display value (or its
// tag) in title case: "Permission_ReadOnly" gives "Permission Read Only".
std::string permissionDisplayValue(const miravolt_api::EnumerationItem &item);

// The permission an item's tag names; Permission_NotSet when it names none.
miravolt_api::Permission permissionFromTag(const std::string &tag);

// The index of the first item whose value is the permission's number; none for
// Permission_NotSet, which no item carries.
std::optional<std::size_t> permissionItemIndex(const std::vector<miravolt_api::EnumerationItem> &items,
                                               miravolt_api::Permission permission);

// One row of a table: the entry it shows and edits, and whether the record carried it.
struct SecurityRow {
    PermissionPtr permission;
    bool isStored = false;
    // Two rows of one kind share the name: the stored list cannot tell them apart, so the row
    // is shown with the entry of that name but not edited.
    bool ambiguous = false;

    const std::string &username() const { return permission->username().value(); }
};

enum class PermissionColumn { assets, actions };

class SecurityPermissionTable {
public:
    // Reads the field's list: one stored row per entry (deep copies), in order. Nothing
    // changes when the field holds no list. Answers whether it read one.
    bool assignStored(const miravolt_api::SecurityPermissionList *list);

    // Builds the user and group rows from the hierarchy's entries: users are the keys holding
    // "Active User" (not "Inactive User"), groups the other keys with a positive trailing
    // number; the stored entries go onto the rows of their name and kind.
    void build(const std::vector<record::HeaderPtr> &headers, int typeId);

    const std::vector<SecurityRow> &userRows() const { return m_users; }
    const std::vector<SecurityRow> &groupRows() const { return m_groups; }
    const std::vector<SecurityRow> &storedRows() const { return m_stored; }
    const std::vector<SecurityRow> &rows(bool groups) const { return groups ? m_groups : m_users; }

    miravolt_api::Permission permission(bool groups, std::size_t row, PermissionColumn column) const;
    bool editable(bool groups, std::size_t row) const;

    // A cell's choice: "<Empty>" clears it, another item sets the permission its tag names.
    // Answers the whole new list to write into the field; none when nothing was chosen or the
    // row cannot be edited.
    std::optional<miravolt_api::SecurityPermissionList> choose(bool groups, std::size_t row, PermissionColumn column,
                                                               const miravolt_api::EnumerationItem *item);

    // Merges every row into the stored list (in place, appended, or removed when it carries
    // nothing and was not stored) and answers the list of the stored entries in order.
    miravolt_api::SecurityPermissionList writeBack();

private:
    std::vector<SecurityRow> m_stored;
    std::vector<SecurityRow> m_users;
    std::vector<SecurityRow> m_groups;
};

// The rows' positions whose name contains the text, ignoring case; all for an empty text.
std::vector<std::size_t> filterRows(const std::vector<SecurityRow> &rows, const std::string &text);

} // namespace admin
