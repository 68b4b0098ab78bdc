// The captions of the user fields of locations, organisation units and functions, named by
// the organisation's system settings, and the fields of the two kinds of hierarchy record:
// code field hierarchies and user hierarchies share one form.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "meta/metadata/object_attribute.h"
#include "meta/records/record.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"

namespace custom_fields {

using namespace miravolt_api;

namespace {

using TextSetting = meta::SettingPtr<std::string> (*)();

// Captions from two settings for the two user fields of one kind of loaded object.
template <typename Entity>
Configuration userFieldCaptions(std::string id, ObjectType type, std::string first, TextSetting firstSetting,
    std::string second, TextSetting secondSetting)
{
    auto rewrite = [first, firstSetting, second, secondSetting](const google::protobuf::Message &source,
                       const meta::Field &field) -> std::optional<std::string> {
        if (!dynamic_cast<const Entity *>(&source))
            return std::nullopt;
        const auto object = field.objectAttribute();
        if (!object)
            return std::nullopt;
        if (object->path() == first)
            return meta::getSetting(firstSetting);
        if (object->path() == second)
            return meta::getSetting(secondSetting);
        return std::nullopt;
    };
    return {.id = std::move(id),
        .captionRewrite = std::move(rewrite),
        .attributes = {attribute(type, first), attribute(type, second)}};
}

// A hierarchy record is of a code field hierarchy when its key has no parent key with an id.
bool isCodeField(const meta::Record *record)
{
    if (!record)
        return true;
    const std::optional<ObjectKey> &parent = record->recordKey().parentObjectKey();
    return !parent || !parent->has_int32value();
}

bool fieldIsEmptyOrNull(const meta::Record *record)
{
    const std::optional<std::string> label = storedText(record, "UserFieldLabel");
    return !label || label->empty();
}

} // namespace

// A user hierarchy's user field, shown under its stored label once it has one.
Configuration userHierarchyUserInput()
{
    return {.id = "user_input",
        .hidden = [](const meta::Record *record) { return isCodeField(record) || fieldIsEmptyOrNull(record); },
        .captionRewrite = [](const google::protobuf::Message &source,
                              const meta::Field &) -> std::optional<std::string> {
            const auto *hierarchy = dynamic_cast<const UserHierarchyEntity *>(&source);
            if (!hierarchy || hierarchy->record().userfieldlabel().empty())
                return std::nullopt;
            return hierarchy->record().userfieldlabel();
        },
        .attributes = {attribute(ObjectType_Hierarchy, "UserField")}};
}

Configuration userHierarchyIsUserHierarchy()
{
    return {.id = "is_user_hierarchy",
        .hidden = &isCodeField,
        .attributes = {attribute(ObjectType_Hierarchy, "HierarchyDescription")}};
}

Configuration userHierarchyIsCodeFieldHierarchy()
{
    return {.id = "hierarchy_description_field",
        .hidden = [](const meta::Record *record) { return !isCodeField(record); },
        .attributes = {attribute(ObjectType_Hierarchy, "CodeFieldDescription"),
            attribute(ObjectType_Hierarchy, "UserFieldLabel")}};
}

Configuration locationInput()
{
    return userFieldCaptions<LocationSetEntity>("LocationUserField", ObjectType_Location, "LocationUserText1",
        &meta::SystemPreference::LocationUserField1, "LocationUserText2", &meta::SystemPreference::LocationUserField2);
}

Configuration organisationUnitInput()
{
    return userFieldCaptions<OrganisationUnitEntity>("OrganisationUnitUserField", ObjectType_OrganisationUnit,
        "UserField1", &meta::SystemPreference::OBSUserField1, "UserField2", &meta::SystemPreference::OBSUserField2);
}

Configuration functionInput()
{
    return userFieldCaptions<FunctionEntity>("FunctionUserField", ObjectType_Function, "UserField1",
        &meta::SystemPreference::FunctionUserField1, "UserField2", &meta::SystemPreference::FunctionUserField2);
}

} // namespace custom_fields
