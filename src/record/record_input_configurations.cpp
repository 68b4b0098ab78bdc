#include "record/record_input_configurations.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace record {

bool RecordInputConfiguration::appliesTo(const meta::MiravoltAttribute &attribute) const
{
    for (const auto &candidate : attributes) {
        if (!candidate)
            continue;
        const bool wildcard = candidate->objectType() == miravolt_api::ObjectType_None && candidate->path() == "_._";
        if (wildcard || *candidate == attribute)
            return true;
    }
    return false;
}

std::vector<RecordInputConfiguration> &recordInputConfigurations()
{
    static std::vector<RecordInputConfiguration> all;
    return all;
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

} // namespace record
