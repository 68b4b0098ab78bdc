#pragma once

// The collapsed groups of an object type's record forms, kept in the device preference store
// under "<type name>_form_hidden_groups" as a JSON list of group names.

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>

#include <optional>
#include <set>
#include <string>

namespace record {

// "Asset_form_hidden_groups" for assets.
std::string formHiddenGroupsKey(miravolt_api::ObjectType type);

// The stored group names; the empty set when nothing is stored. A stored value that is not a
// list of texts is printed and answers none, so the caller keeps what it has.
QCoro::Task<std::optional<std::set<std::string>>> readFormHiddenGroups(miravolt_api::ObjectType type);

} // namespace record
