#include "record/record_command_registry.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <algorithm>

namespace record {

RecordCommandRegistry &recordCommandRegistry()
{
    static RecordCommandRegistry registry;
    return registry;
}

std::vector<RecordCommandEntry> getRecordCommands(const RecordCommandRegistry &registry, miravolt_api::ObjectType type)
{
    std::vector<RecordCommandEntry> out;
    for (const RecordCommandEntry &entry : registry.entries()) {
        const auto &types = entry.objectTypes;
        if (std::find(types.begin(), types.end(), miravolt_api::ObjectType_None) != types.end() ||
            std::find(types.begin(), types.end(), type) != types.end())
            out.push_back(entry);
    }
    return out;
}

} // namespace record
