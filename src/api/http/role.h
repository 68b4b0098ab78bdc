#pragma once

#include <string>
#include <vector>

namespace api {

// The user roles of the services tier; a record's "Role" integer is the index.
enum class Role {
    Unknown,
    Miravolt_Services_Administrator,
    Miravolt_Staff,
    Customer_IT_Administrator,
    Customer_Administrator,
    Customer,
    Contact,
};

// The role with index `index`; Unknown when there is none.
Role parseRole(long long index);
int roleIndex(Role role);
// "Role." followed by the value's name.
std::string toString(Role role);

// The staff test of the organisation user list: the two staff roles, and every role while the
// connected database belongs to the maker's own organisation.
bool isStaffRole(Role role, bool inMakerOrganisation = false);
// Whether a role can be chosen in the organisation user list ("IT Administrator",
// "Administrator", "User", "User without access").
bool canModifyRole(Role role);
// The roles that can be chosen, in the order the drop-down offers them.
const std::vector<Role> &modifiableRoles();
// The role's text: the four modifiable roles by name, "Miravolt Staff" where the staff test
// holds, else the empty text.
std::string roleDisplayName(Role role, bool inMakerOrganisation = false);

} // namespace api
