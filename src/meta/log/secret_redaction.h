#pragma once

// Masks secrets (passwords, tokens, authorization codes and headers) before text reaches a
// message or the console.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}

namespace meta {

// The mask written in place of a secret.
inline constexpr std::string_view secretMask = "***";

// Whether a JSON member or message field of this name holds a secret (case is ignored).
bool isSecretName(std::string_view name);

// Replaces the value of every secret member, at any depth; texts that hold JSON are masked
// by redactSecretsInText.
void redactSecrets(nlohmann::ordered_json &json);

// The same for JSON text, also for text that is cut off or is not valid JSON.
std::string redactSecretsInText(std::string_view text);

// Sets every secret text field of the message, at any depth, to the mask: a field of a secret
// name, and every field of the wire's list of secret fields (wire::isSecretField). Unset
// fields stay unset.
void redactSecrets(google::protobuf::Message &message);

} // namespace meta
