#include "record/record_input_configurations.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace record {

namespace {

bool isWildcard(const meta::MiravoltAttribute &attribute)
{
    return attribute.objectType() == miravolt_api::ObjectType_None && attribute.path() == "_._";
}

RecordInputConfigurationsPtr &installed()
{
    static RecordInputConfigurationsPtr registry = std::make_shared<const RecordInputConfigurations>();
    return registry;
}

} // namespace

bool RecordInputConfiguration::appliesTo(const meta::MiravoltAttribute &attribute) const
{
    for (const auto &candidate : attributes) {
        if (!candidate)
            continue;
        if (isWildcard(*candidate) || *candidate == attribute)
            return true;
    }
    return false;
}

const RecordInputConfiguration *selectRecordInputConfiguration(const std::vector<RecordInputConfiguration> &all,
                                                               const meta::MiravoltAttribute &attribute)
{
    for (const RecordInputConfiguration &configuration : all) {
        if (configuration.appliesTo(attribute))
            return &configuration;
    }
    return nullptr;
}

RecordInputConfigurations::RecordInputConfigurations(std::vector<RecordInputConfiguration> entries)
    : m_entries(std::move(entries))
{
    for (std::size_t position = 0; position < m_entries.size(); ++position) {
        for (const auto &attribute : m_entries[position].attributes) {
            if (!attribute)
                continue;
            if (isWildcard(*attribute)) {
                if (!m_firstWildcard)
                    m_firstWildcard = position;
                continue;
            }
            // An attribute named again later keeps its first position.
            m_first.emplace(attribute.get(), position);
        }
    }
}

std::optional<std::size_t> RecordInputConfigurations::firstPosition(const meta::MiravoltAttribute &attribute) const
{
    std::optional<std::size_t> position = m_firstWildcard;
    const auto found = m_first.find(attribute);
    if (found != m_first.end() && (!position || found->second < *position))
        position = found->second;
    return position;
}

const RecordInputConfiguration *RecordInputConfigurations::select(const meta::MiravoltAttribute &attribute) const
{
    const std::optional<std::size_t> position = firstPosition(attribute);
    return position ? &m_entries[*position] : nullptr;
}

RecordInputConfigurationsPtr recordInputConfigurations()
{
    return installed();
}

RecordInputConfigurationsPtr installRecordInputConfigurations(RecordInputConfigurationsPtr registry)
{
    RecordInputConfigurationsPtr previous = std::move(installed());
    installed() = registry ? std::move(registry) : std::make_shared<const RecordInputConfigurations>();
    return previous;
}

} // namespace record
