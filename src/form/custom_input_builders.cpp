#include "form/custom_input_builders.h"

#include <map>

namespace form {

namespace {

std::map<std::string, CustomInputBuilder> &builders()
{
    static std::map<std::string, CustomInputBuilder> installed;
    return installed;
}

} // namespace

void setCustomInputBuilder(const std::string &configurationId, CustomInputBuilder builder)
{
    if (builder)
        builders()[configurationId] = std::move(builder);
    else
        builders().erase(configurationId);
}

const CustomInputBuilder *customInputBuilder(const std::string &configurationId)
{
    const auto found = builders().find(configurationId);
    return found == builders().end() ? nullptr : &found->second;
}

} // namespace form
