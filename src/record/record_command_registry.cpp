/*
 * Holds the record commands in lists that are replaced rather than altered, and reaches the
 * current registry through one provider shared by the whole process. Lookups filter that registry
 * by object type and return copies of the matching entries.
 */
#include "record/record_command_registry.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <algorithm>
#include <utility>

namespace record {

namespace {

RecordCommandRegistryProvider &installedProvider()
{
    static RecordCommandRegistryProvider provider;
    return provider;
}

} // namespace

void RecordCommandRegistry::add(RecordCommandEntry entry) &
{
    // The new entry goes into a fresh copy of the list, so registries that share the old one do
    // not see it. References from entries() stay valid only while some registry holds that list.
    auto next = m_entries ? std::make_shared<std::vector<RecordCommandEntry>>(*m_entries)
                          : std::make_shared<std::vector<RecordCommandEntry>>();
    next->push_back(std::move(entry));
    m_entries = std::move(next);
}

const std::vector<RecordCommandEntry> &RecordCommandRegistry::entries() const
{
    static const std::vector<RecordCommandEntry> none;
    return m_entries ? *m_entries : none;
}

RecordCommandRegistry recordCommandRegistry()
{
    const RecordCommandRegistryProvider &provider = installedProvider();
    return provider ? provider() : RecordCommandRegistry();
}

RecordCommandRegistryProvider setRecordCommandRegistryProvider(RecordCommandRegistryProvider provider)
{
    return std::exchange(installedProvider(), std::move(provider));
}

std::vector<RecordCommandEntry> getRecordCommands(const RecordCommandRegistry &registry, miravolt_api::ObjectType type)
{
    std::vector<RecordCommandEntry> out;
    for (const RecordCommandEntry &entry : registry.entries()) {
        const auto &types = entry.objectTypes;
        // An entry for both ObjectType_None and `type` is still added just once.
        if (std::find(types.begin(), types.end(), miravolt_api::ObjectType_None) != types.end() ||
            std::find(types.begin(), types.end(), type) != types.end())
            out.push_back(entry);
    }
    return out;
}

} // namespace record
