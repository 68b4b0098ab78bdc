#pragma once

// The rules of the permission and membership fields of users and groups, without a display:
// the order of the permission levels, the choice of a level that keeps the asset valuation
// level from exceeding the asset level, and the working list of a permission check list,
// written back whole after every toggle.

#include "miravolt_software/api_v4/accounts.pb.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class FieldState;
class Record;
class RecordController;
} // namespace meta

namespace custom_fields {

// The user has an account of the services tier: the stored display name (the loaded value,
// pending edits not applied) is a text that is not empty.
bool hasServicesAccount(const meta::Record *record);

// The place of a permission in the order NotSet, NoAccess, ReadOnly, Edit (0 to 3); a value
// outside the four, and an unset one, ranks 0.
int permissionRank(std::optional<std::int64_t> permission);

// The levels to write when the user chooses `chosen` for `field` ("AssetsPermission" or
// "AssetValuationPermission"), the other level being `other` (unset counts as NotSet):
// lowering the asset level below the valuation level lowers the valuation level with it, and
// the valuation level never goes above the asset level.
struct PermissionLevels {
    std::int64_t assets = 0;
    std::int64_t valuation = 0;
};
PermissionLevels cappedPermissionLevels(const std::string &field, std::int64_t chosen,
                                        std::optional<std::int64_t> other);

// Writes the user's choice of a permission level into the field of `state` as the drop-down's
// change handler: a choice of no value writes nothing; the asset level is written on its own
// and then together with the capped valuation level in one update; the valuation level is
// written capped by the record's current asset level.
void choosePermissionLevel(meta::FieldState &state, std::optional<std::int64_t> chosen);

// The working list of one permission check list ("ReportsPermission", "FacilityPermissions"
// or "GroupMembership") of the form's record controller. It starts as a copy of the field's
// items once the form's description has loaded (none for a field without a value or not on
// the form), takes them again whenever the
// field has no pending change (a save, a reload, an undo), and writes the whole message of the
// field's kind after every toggle, the other items unchanged and in order.
class PermissionCheckList final : public QObject {
    Q_OBJECT
public:
    PermissionCheckList(std::shared_ptr<meta::RecordController> controller, std::string fieldName,
                        QObject *parent = nullptr);
    ~PermissionCheckList() override;

    const std::string &fieldName() const { return m_fieldName; }
    const std::vector<miravolt_api::PermissionData> &items() const { return m_items; }
    // The record's lock lists "Read Only" (in any letter case, as part of a status).
    bool readOnly() const;

    // Checking sets the item's Value, unchecking clears it, and the whole list is written.
    // Ignored (false) while read-only, for no value, or for an index outside the list.
    bool setChecked(std::size_t index, std::optional<bool> checked);

Q_SIGNALS:
    // The items, or the lock, may have changed: the rows show them again.
    void changed();

public:
    // How the list reads and writes the message of its field's kind.
    struct Access;

private:
    void takeItemsFromField();

    std::shared_ptr<meta::RecordController> m_controller;
    std::string m_fieldName;
    std::unique_ptr<Access> m_access;
    std::vector<miravolt_api::PermissionData> m_items;
    int m_listener = -1;
};

} // namespace custom_fields
