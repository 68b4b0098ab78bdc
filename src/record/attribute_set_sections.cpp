#include "record/attribute_set_sections.h"

namespace record {

std::vector<Section> getSections(miravolt_api::ObjectType objectType)
{
    std::vector<Section> sections;
    if (objectType == miravolt_api::ObjectType_Asset)
        sections = {{"Condition Attributes", "Attribute", "Condition Attribute"},
            {"Dimension Attributes", "Dimension", "Dimension"},
            {"Environment Attributes", "Environment", "Environment"}};
    sections.insert(sections.end(),
        {{"User Text Fields", "UserText", "User Text"}, {"User Number Fields", "UserNumber", "User Number"},
            {"User Date Fields", "UserDate", "User Date"}, {"User Check Fields", "UserCheck", "User Check"},
            {"User List Fields", "UserList", "User List"}, {"Other Fields", "UserOther", "User Other"}});
    return sections;
}

} // namespace record
