#include "record/form_hidden_groups.h"

#include "meta/log/console.h"
#include "meta/metadata/object_type_names.h"
#include "meta/settings/preference_store.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace record {

std::string formHiddenGroupsKey(miravolt_api::ObjectType type)
{
    return meta::objectTypeName(type) + "_form_hidden_groups";
}

QCoro::Task<std::optional<std::set<std::string>>> readFormHiddenGroups(miravolt_api::ObjectType type)
{
    const std::string key = formHiddenGroupsKey(type);
    const std::optional<nlohmann::ordered_json> stored = co_await meta::preferencesStore().read(key);
    std::set<std::string> groups;
    if (!stored)
        co_return groups;
    bool texts = stored->is_array();
    if (texts) {
        for (const auto &name : *stored) {
            if (!name.is_string()) {
                texts = false;
                break;
            }
            groups.insert(name.get<std::string>());
        }
    }
    if (!texts) {
        meta::consolePrint("could not read the collapsed groups " + key + ": not a list of texts");
        co_return std::nullopt;
    }
    co_return groups;
}

} // namespace record
