/*
 * Holds the list of fields whose values are secret and tells whether a given field is on it by
 * comparing full names exactly, including case.
 */
#include "wire/forms/secret_fields.h"

#include <algorithm>
#include <array>

namespace wire {

namespace {

// The size must follow the list: a surplus name does not compile, and a missing one leaves an
// empty entry.
constexpr std::array<std::string_view, 7> kSecretFields = {
    "miravolt_api.SendTrimCredentialsQuery.Password",
    "miravolt_api.PreviewWorkOrderEmbededResult.AccessToken",
    "miravolt_api.ReportDataResult.PbiEmbededToken",
    "miravolt_api.ReportDataResult.PowerBiAccessToken",
    "miravolt_api.BaseLayerConfiguration.accessKey",
    "miravolt_api.GetAzureSearchForAddressApiEndPointResult.accessKey",
    "miravolt_api.GooglePlacesSearchConfiguration.access_key",
};

} // namespace

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const std::string_view> secretFieldNames()
{
    return kSecretFields;
}

bool isSecretField(const google::protobuf::FieldDescriptor *field)
{
    // Every secret is a string; testing the type first spares most fields the name comparison.
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_STRING)
        return false;
    const std::string &name = field->full_name();
    return std::find(kSecretFields.begin(), kSecretFields.end(), name) != kSecretFields.end();
}

} // namespace wire
