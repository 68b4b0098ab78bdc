/*
 * Holds the parts of Result that need no template: writing message values as JSON, masking,
 * shortening type names and choosing the failure for a call without a readable response. The JSON
 * writer and the connection test come from the result hooks, and either may be unset.
 */
#include "meta/results/result.h"

#include "meta/results/result_hooks.h"
#include "meta/log/secret_redaction.h"

#include <cxxabi.h>

#include <cstdlib>

namespace meta::detail {

nlohmann::ordered_json messageValueJson(const google::protobuf::Message &message, Secrets secrets)
{
    const MessageJsonWriter &writer = messageJsonWriter();
    if (!writer)
        return nullptr;
    try {
        if (secrets == Secrets::Mask) {
            // Masking changes the message, so it works on a copy and leaves the caller's object
            // alone. New() creates an empty message of the same concrete type for CopyFrom to
            // fill.
            std::unique_ptr<google::protobuf::Message> copy(message.New());
            copy->CopyFrom(message);
            redactSecrets(*copy);
            return writer(*copy);
        }
        // The writer returns a string, so the result is a JSON string holding the text, not a
        // nested object.
        return writer(message);
    } catch (const std::exception &e) {
        // The reason takes the value's place, so one unwritable value does not abort the
        // surrounding JSON.
        return unwritableValueJson(e.what());
    }
}

nlohmann::ordered_json unwritableValueJson(std::string_view reason)
{
    return "value not written as JSON: " + std::string(reason);
}

void maskJson(nlohmann::ordered_json &json)
{
    redactSecrets(json);
}

std::string bareTypeName(const std::type_info &type)
{
    int status = 0;
    // The returned buffer comes from malloc and must be freed once the name is copied; freeing
    // null is harmless. If demangling fails, the raw type name is used.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Drop the qualifiers at the outermost level: "a::(anonymous namespace)::FindResult"
    // gives "FindResult"; template arguments stay as written.
    int depth = 0;
    std::size_t start = 0;
    // Stops one short of the end so that name[i + 1] stays in range. "a::B<c::D>" gives "B<c::D>",
    // because the inner "::" lies at depth 1.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && c == ':' && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

FailurePtr unavailableOrDeserializationErr(const std::string &host, const std::string &typeName)
{
    // A connected host means the response itself was unreadable; otherwise the call is reported as
    // code 14, "unavailable".
    if (hostConnected(host)) {
        return std::make_shared<Err>(ErrStatusCode::unimplemented,
                                     "operation failed: no readable value was returned from the server (op=" +
                                         typeName + ", host=" + host + ")",
                                     FailurePtr{}, StackTrace::current());
    }
    return std::make_shared<GrpcServiceError>(14, "Could not complete the request: " + typeName, host);
}

} // namespace meta::detail
