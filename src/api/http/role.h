#pragma once

#include <string>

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

} // namespace api
