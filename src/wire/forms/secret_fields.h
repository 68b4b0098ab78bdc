#pragma once

// The fields whose values are secrets (passwords, access tokens, access keys). The text
// form, which the client prints, logs and shows, writes them as "***"; the numbered JSON
// form and the binary encoding keep them exact. The masking of logged results (meta) masks
// the same fields; a test keeps this list and that masking's name rule in agreement.

#include <google/protobuf/descriptor.h>

#include <span>
#include <string_view>

namespace wire {

// The full names of the secret fields ("miravolt_api.SendTrimCredentialsQuery.Password").
std::span<const std::string_view> secretFieldNames();

bool isSecretField(const google::protobuf::FieldDescriptor *field);

// What the text form writes in place of a secret field's value.
inline constexpr std::string_view kSecretMask = "***";

} // namespace wire
