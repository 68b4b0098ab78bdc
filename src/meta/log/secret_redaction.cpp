/*
 * Masks secrets in JSON values, in plain text that contains JSON, and in protobuf messages. The
 * JSON and message versions walk the whole tree and go by member or field name; a JSON string that
 * may hold JSON of its own is handed to the text version, which works by pattern. The JSON and
 * message versions change their argument in place, so a caller that needs the original passes a
 * copy.
 */
#include "meta/log/secret_redaction.h"

#include "wire/forms/secret_fields.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>

namespace meta {

namespace {

// secretMemberPattern spells out the same ten names, so a new name belongs in both. The array size
// has to match too: a spare element would be an empty name, and an empty member name would then
// count as secret.
constexpr std::array<std::string_view, 10> secretNames = {
    "password", "accessToken", "access_token", "refreshToken", "refresh_token",
    "idToken", "id_token", "authCode", "client_secret", "authorization",
};

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed since std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Group 1 keeps the name and colon, group 2 is the value to replace. An escaped quote does not end
// a text, and a text cut off before its closing quote is taken to the end:
// {"password":"a\"b","x":1} becomes {"password":"***","x":1}.
const QRegularExpression &secretMemberPattern()
{
    // A quoted member name, its colon, and the value: a text (possibly cut off) or a scalar.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(("(?:password|accessToken|access_token|refreshToken|refresh_token|idToken|id_token|)re"
                       R"re(authCode|client_secret|authorization)"\s*:\s*)("(?:[^"\\]|\\.)*(?:"|$)|[^,}\]\s]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

bool isSecretName(std::string_view name)
{
    return std::any_of(secretNames.begin(), secretNames.end(),
                       [&](std::string_view secret) { return equalIgnoringCase(name, secret); });
}

void redactSecrets(nlohmann::ordered_json &json)
{
    if (json.is_object()) {
        // A member with a secret name is replaced whole, whatever type its value has; other
        // members are searched further down.
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (isSecretName(it.key()))
                it.value() = secretMask;
            else
                redactSecrets(it.value());
        }
    } else if (json.is_array()) {
        for (auto &element : json)
            redactSecrets(element);
    } else if (json.is_string()) {
        const std::string &text = json.get_ref<const std::string &>();
        // Member names in embedded JSON are quoted, so a string without a quote needs no search.
        // The masked copy is complete before it overwrites the string that text refers to.
        if (text.find('"') != std::string::npos)
            json = redactSecretsInText(text);
    }
}

std::string redactSecretsInText(std::string_view text)
{
    // Returning early also keeps the bytes exactly as they are; the conversion to QString below
    // would replace invalid UTF-8.
    if (text.find('"') == std::string_view::npos)
        return std::string(text);
    QString masked = QString::fromUtf8(text.data(), qsizetype(text.size()));
    masked.replace(secretMemberPattern(), QStringLiteral("\\1\"***\""));
    return masked.toStdString();
}

void redactSecrets(google::protobuf::Message &message)
{
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection *reflection = message.GetReflection();
    const google::protobuf::Descriptor *descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        // CPPTYPE_STRING covers both string and bytes fields. Either the name or
        // wire::isSecretField is enough to mask one.
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
            (isSecretName(field->name()) || wire::isSecretField(field))) {
            if (field->is_repeated()) {
                for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                    reflection->SetRepeatedString(&message, field, j, std::string(secretMask));
            } else if (reflection->HasField(message, field) || !reflection->GetString(message, field).empty()) {
                // Reached only for a field that is set or not empty, so an unset empty secret does
                // not come out looking as if it had a value.
                reflection->SetString(&message, field, std::string(secretMask));
            }
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                    redactSecrets(*reflection->MutableRepeatedMessage(&message, field, j));
            } else if (reflection->HasField(message, field)) {
                // MutableMessage would create an unset submessage, so the HasField test keeps the
                // message's shape and stops the recursion in types that contain themselves.
                redactSecrets(*reflection->MutableMessage(&message, field));
            }
        }
    }
}

} // namespace meta
