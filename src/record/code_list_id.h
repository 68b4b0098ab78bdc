#pragma once

// The name of the code list a code or code-list field offers, taken from the field's
// attribute parameter.

#include "meta/values/value.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <cstdint>
#include <optional>
#include <string>

namespace record {

class CodeListId {
public:
    CodeListId() = default;

    static CodeListId named(std::string name);
    static CodeListId withListId(std::int32_t listId);
    static CodeListId withCodeId(std::int32_t codeId);

    // From an attribute's parameter type and text and the field's current value. The text
    // "this" takes the list id, name or code id from the value (nothing when it is unset);
    // any other text is the name, or is parsed as the id (unset when it is no integer).
    // Nothing for a parameter type that names no list.
    static std::optional<CodeListId> fromParameter(miravolt_api::ObjectAttributeParameterType type,
                                                   const std::string &parameter, const meta::ValuePtr &value);

    const std::optional<std::string> &name() const { return m_name; }
    const std::optional<std::int32_t> &listId() const { return m_listId; }
    const std::optional<std::int32_t> &codeId() const { return m_codeId; }

    // "CodeListId(12)" by list id, else "CodeListId(Condition)" by name, else
    // "CodeListId(Code(5))" by code id; "CodeListId(null)" with none of them.
    std::string toString() const;

    // All three members equal, names compared without case.
    friend bool operator==(const CodeListId &a, const CodeListId &b);

private:
    std::optional<std::string> m_name;
    std::optional<std::int32_t> m_listId;
    std::optional<std::int32_t> m_codeId;
};

// The lower-case form under which list names are compared and kept.
std::string lowerCaseName(const std::string &name);

} // namespace record
