/*
 * Keeps the installed builders in one map shared by the whole program, keyed by position.
 */
#include "form/custom_input_builders.h"

#include <map>

namespace form {

namespace {

std::map<std::size_t, CustomInputBuilder> &builders()
{
    static std::map<std::size_t, CustomInputBuilder> installed;
    return installed;
}

} // namespace

void setCustomInputBuilder(std::size_t position, CustomInputBuilder builder)
{
    if (builder)
        builders()[position] = std::move(builder);
    else
        builders().erase(position);
}

const CustomInputBuilder *customInputBuilder(std::size_t position)
{
    const auto found = builders().find(position);
    // The pointer looks into the map, so it holds only until this position is erased.
    return found == builders().end() ? nullptr : &found->second;
}

} // namespace form
