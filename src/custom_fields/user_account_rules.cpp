// The permission levels and permission check lists of users and groups, without a display.
#include "custom_fields/user_account_rules.h"

#include "custom_fields/rule_reading.h"

#include "meta/records/field_state.h"
#include "meta/records/object_field_accessor.h"
#include "meta/values/enumeration_value.h"
#include "record/lock_helper.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <stdexcept>

namespace custom_fields {

namespace {

// These two names serve both as the text compared with the field's path and as the keys of the
// change map, so they have to match the record's field names exactly.
constexpr const char *assetsPermissionName = "AssetsPermission";
constexpr const char *valuationPermissionName = "AssetValuationPermission";

meta::ValuePtr permissionLevelValue(std::int64_t permission)
{
    return std::make_shared<const meta::EnumerationValue>(permission);
}

// The record's current level of `name`; unset, and a value of another kind (logged), read
// as unset.
std::optional<std::int64_t> currentPermissionLevel(const meta::FieldState &state, const std::string &name)
{
    try {
        return currentInteger(&state.record(), name);
    } catch (const std::invalid_argument &) {
        logRuleFailure(std::current_exception());
        return std::nullopt;
    }
}

} // namespace

// Levels are compared by this rank and not by their enumeration numbers, so the comparisons in
// cappedPermissionLevels don't depend on how the enumeration is numbered. Unset is first turned
// into NotSet, which falls to the default branch with the unknown values.
int permissionRank(std::optional<std::int64_t> permission)
{
    switch (permission.value_or(miravolt_api::Permission_NotSet)) {
    case miravolt_api::Permission_NoAccess:
        return 1;
    case miravolt_api::Permission_ReadOnly:
        return 2;
    case miravolt_api::Permission_Edit:
        return 3;
    default:
        return 0;
    }
}

// Picks the lower of the two levels for the valuation and leaves the asset level as chosen or as
// it stands. With assets chosen as ReadOnly (2) and valuation at Edit (3), both become ReadOnly;
// with assets chosen as Edit and valuation at ReadOnly, the valuation stays ReadOnly, since
// raising the asset level raises nothing else.
PermissionLevels cappedPermissionLevels(const std::string &field, std::int64_t chosen,
                                        std::optional<std::int64_t> other)
{
    const std::int64_t otherLevel = other.value_or(miravolt_api::Permission_NotSet);
    if (field == assetsPermissionName)
        return {.assets = chosen,
            .valuation = permissionRank(chosen) < permissionRank(otherLevel) ? chosen : otherLevel};
    // Any name other than AssetsPermission is handled as the valuation level. Choosing Edit while
    // assets are at ReadOnly yields ReadOnly, and while the asset level is unset (rank 0) any of
    // the three ranked levels yields NotSet.
    return {.assets = otherLevel,
        .valuation = permissionRank(otherLevel) < permissionRank(chosen) ? otherLevel : chosen};
}

void choosePermissionLevel(meta::FieldState &state, std::optional<std::int64_t> chosen)
{
    if (!chosen)
        return;
    // The attribute path is preferred because the rules compare against it; the plain field name
    // stands in for a field without an object attribute.
    const auto object = state.field().objectAttribute();
    const std::string field = object ? object->path() : state.field().name();
    if (field == assetsPermissionName) {
        state.performUpdate(meta::makeUpdate(permissionLevelValue(*chosen)));
        const PermissionLevels levels =
            cappedPermissionLevels(field, *chosen, currentPermissionLevel(state, valuationPermissionName));
        // Both levels travel in one change map, so the lowered valuation level is applied together
        // with the asset level that caused it.
        state.performUpdates(meta::ChangeMap{{assetsPermissionName, meta::makeUpdate(permissionLevelValue(levels.assets))},
            {valuationPermissionName, meta::makeUpdate(permissionLevelValue(levels.valuation))}});
        return;
    }
    // The valuation branch only reads the asset level to find the cap. It writes its own field
    // alone, so levels.assets goes unused here.
    const PermissionLevels levels =
        cappedPermissionLevels(field, *chosen, currentPermissionLevel(state, assetsPermissionName));
    state.performUpdate(meta::makeUpdate(permissionLevelValue(levels.valuation)));
}

// Reads and writes the field's message of one of the three kinds through its accessor.
struct PermissionCheckList::Access {
    // Needed because the list owns its access through a unique_ptr to this base type and deletes
    // the derived object through it.
    virtual ~Access() = default;
    virtual meta::FieldState &fieldState() = 0;
    virtual std::vector<miravolt_api::PermissionData> read() const = 0;
    virtual void write(const std::vector<miravolt_api::PermissionData> &items) = 0;
};

namespace {

using PermissionDataItems = google::protobuf::RepeatedPtrField<miravolt_api::PermissionData>;

// One body for the three message kinds: the two member pointers name the generated getter and
// mutable getter of the message's repeated field. A further kind needs an alias with its pair and
// a branch in permissionListAccess.
template <typename M, const PermissionDataItems &(M::*List)() const, PermissionDataItems *(M::*MutableList)()>
struct PermissionListAccess final : PermissionCheckList::Access {
    PermissionListAccess(const std::shared_ptr<meta::RecordController> &controller, const std::string &fieldName)
        : accessor(controller, fieldName)
    {
    }
    meta::FieldState &fieldState() override { return accessor.fieldState(); }
    std::vector<miravolt_api::PermissionData> read() const override
    {
        const std::shared_ptr<const M> message = accessor.value();
        // A field without a value reads as an empty list, which the caller can't tell from a
        // message with no items.
        if (!message)
            return {};
        const PermissionDataItems &items = ((*message).*List)();
        return {items.begin(), items.end()};
    }
    void write(const std::vector<miravolt_api::PermissionData> &items) override
    {
        // The accessor hands out a const message, so a new one is built from the items alone and
        // passed on; the message that was read stays as it was.
        auto message = std::make_shared<M>();
        PermissionDataItems *list = ((*message).*MutableList)();
        for (const miravolt_api::PermissionData &item : items)
            *list->Add() = item;
        accessor.update(std::move(message));
    }

    meta::ObjectFieldAccessor<M> accessor;
};

using ReportsPermissionAccess = PermissionListAccess<miravolt_api::ReportsPermission, &miravolt_api::ReportsPermission::reportdata,
                                           &miravolt_api::ReportsPermission::mutable_reportdata>;
using FacilityPermissionsAccess =
    PermissionListAccess<miravolt_api::FacilityPermissions, &miravolt_api::FacilityPermissions::facilitydata,
                         &miravolt_api::FacilityPermissions::mutable_facilitydata>;
using GroupMembershipAccess =
    PermissionListAccess<miravolt_api::GroupMembership, &miravolt_api::GroupMembership::groupmembershipdata,
                         &miravolt_api::GroupMembership::mutable_groupmembershipdata>;

// The accessor of the field's kind; null for another name, while the form's description has not
// loaded, or for a field the form does not hold.
std::unique_ptr<PermissionCheckList::Access> permissionListAccess(
    const std::shared_ptr<meta::RecordController> &controller, const std::string &fieldName)
{
    // Without the form's description the field can't be looked up yet. Null tells the
    // PermissionCheckList to try again at the next change of the record.
    if (!controller || !controller->formItems())
        return nullptr;
    try {
        if (fieldName == "ReportsPermission")
            return std::make_unique<ReportsPermissionAccess>(controller, fieldName);
        if (fieldName == "FacilityPermissions")
            return std::make_unique<FacilityPermissionsAccess>(controller, fieldName);
        if (fieldName == "GroupMembership")
            return std::make_unique<GroupMembershipAccess>(controller, fieldName);
    } catch (const std::invalid_argument &) {
        // Not on this form (or not holding a list of the field's kind): an empty list.
    }
    // Reached for an unknown name and also after the exception above, so callers have a single "no
    // access" case to handle.
    return nullptr;
}

} // namespace

// Tries the lookup once at once and then listens for changes. The first filling emits no signal,
// so a user of the list has to read items() itself after construction. Without a controller there
// is no listener and the list stays empty.
PermissionCheckList::PermissionCheckList(std::shared_ptr<meta::RecordController> controller, std::string fieldName,
                                         QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_fieldName(std::move(fieldName))
{
    if (!m_controller)
        return;
    // The form's description may load after the input is made: the field is looked up again
    // on each change of the record until it is found.
    m_access = permissionListAccess(m_controller, m_fieldName);
    if (m_access)
        takeItemsFromField();
    // The callback captures this, so the subscription must not outlive the object; the destructor
    // ends it by the number kept in m_listener.
    m_listener = m_controller->subscribe([this] {
        if (!m_access) {
            m_access = permissionListAccess(m_controller, m_fieldName);
            if (m_access)
                takeItemsFromField();
        } else if (m_access->fieldState().change()->type() == meta::ChangeType::none) {
            // An edit of the list leaves its working copy; a save, a reload or an undo gives
            // the field's items back.
            takeItemsFromField();
        }
        // Emitted on every notification, even when the items are the same, because the lock may be
        // what changed.
        Q_EMIT changed();
    });
}

// A negative m_listener means that nothing was subscribed, as when the controller is null.
PermissionCheckList::~PermissionCheckList()
{
    if (m_controller && m_listener >= 0)
        m_controller->unsubscribe(m_listener);
}

// The lock is read from the controller's present state at each call and not kept, so a lock that
// arrives later takes effect at once. With no state the list counts as editable.
bool PermissionCheckList::readOnly() const
{
    const auto state = m_controller ? m_controller->currentState() : nullptr;
    return state && record::LockHelper(state->lock()).readOnly();
}

bool PermissionCheckList::setChecked(std::size_t index, std::optional<bool> checked)
{
    if (!m_access || !checked || index >= m_items.size() || readOnly())
        return false;
    // An unchecked item carries no Value at all, which is different from a Value of false.
    if (*checked)
        m_items[index].set_value(true);
    else
        m_items[index].clear_value();
    // The working copy is changed before the write, so whoever reads items() as a result of the
    // write already sees the toggle.
    m_access->write(m_items);
    return true;
}

// Replaces the whole working copy, so toggles not held by the field are lost. The caller must have
// made sure that m_access is set.
void PermissionCheckList::takeItemsFromField()
{
    m_items = m_access->read();
}

} // namespace custom_fields

#include "moc_user_account_rules.cpp"
