#include "api/http/role.h"

#include <array>

namespace api {

namespace {

constexpr std::array<const char *, 7> names = {
    "Unknown", "Miravolt_Services_Administrator", "Miravolt_Staff", "Customer_IT_Administrator",
    "Customer_Administrator", "Customer", "Contact",
};

} // namespace

Role parseRole(long long index)
{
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

} // namespace api
