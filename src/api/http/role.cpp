/*
 * Maps roles to and from their integer index and decides how the user list names them and which
 * can be chosen.
 */
#include "api/http/role.h"

#include <array>

namespace api {

namespace {

// Must keep the order and length of the Role enum: toString indexes it by role, and parseRole
// takes its size as the upper bound.
constexpr std::array<const char *, 7> names = {
    "Unknown", "Miravolt_Services_Administrator", "Miravolt_Staff", "Customer_IT_Administrator",
    "Customer_Administrator", "Customer", "Contact",
};

} // namespace

Role parseRole(long long index)
{
    // Compared as signed numbers, so -1 is caught as well as 7; 6 is the last valid index and
    // gives Contact.
    if (index < 0 || index >= static_cast<long long>(names.size()))
        return Role::Unknown;
    return static_cast<Role>(index);
}

int roleIndex(Role role)
{
    return static_cast<int>(role);
}

std::string toString(Role role)
{
    return std::string("Role.") + names[static_cast<std::size_t>(role)];
}

bool isStaffRole(Role role, bool inMakerOrganisation)
{
    return inMakerOrganisation || role == Role::Miravolt_Services_Administrator || role == Role::Miravolt_Staff;
}

bool canModifyRole(Role role)
{
    return role == Role::Customer_IT_Administrator || role == Role::Customer_Administrator ||
           role == Role::Customer || role == Role::Contact;
}

// Built on the first call and kept, so the reference stays valid. A change here belongs in
// canModifyRole and roleDisplayName too.
const std::vector<Role> &modifiableRoles()
{
    static const std::vector<Role> roles{Role::Customer_IT_Administrator, Role::Customer_Administrator, Role::Customer,
                                         Role::Contact};
    return roles;
}

std::string roleDisplayName(Role role, bool inMakerOrganisation)
{
    switch (role) {
    case Role::Customer_IT_Administrator:
        return "IT Administrator";
    case Role::Customer_Administrator:
        return "Administrator";
    case Role::Customer:
        return "User";
    case Role::Contact:
        return "User without access";
    default:
        // The four cases above come first, so a Customer in the maker's organisation is still
        // "User"; Unknown becomes "Miravolt Staff" there and empty elsewhere.
        return isStaffRole(role, inMakerOrganisation) ? "Miravolt Staff" : std::string();
    }
}

} // namespace api
