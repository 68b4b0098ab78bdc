#pragma once

// What the rules of the custom input configurations read of a record: its current values
// (pending edits applied) and stored values by field name, and the lock its state holds in
// the record store. A missing field or a null record reads as unset; no reader reports to
// the user.

#include "meta/metadata/attribute_reference.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class Record;
}

namespace miravolt_api {
class Lock;
}

namespace custom_fields {

using AttributeRef = std::shared_ptr<const meta::MiravoltAttribute>;

// The attribute `path` of `type`.
AttributeRef attribute(miravolt_api::ObjectType type, std::string path);
// `type`'s `prefix`1 to `prefix``count`, in that order.
std::vector<AttributeRef> numberedAttributes(miravolt_api::ObjectType type, const std::string &prefix, int count);

// The current value of `name` as an integer (an integer or an enumeration member); none when
// unset. Throws std::invalid_argument when the value is of another kind.
std::optional<std::int64_t> currentInteger(const meta::Record *record, const std::string &name);
// Whether the current value of `name` is the integer `expected`; any other value (unset, or
// of another kind) is not.
bool currentEquals(const meta::Record *record, const std::string &name, std::int64_t expected);
// The integer id of the current value of `name`: an integer, or the id of an object key; none
// when unset or of another kind.
std::optional<std::int64_t> currentId(const meta::Record *record, const std::string &name);
// Whether the current, or the stored, value of `name` is the boolean true (unset is false).
bool currentTrue(const meta::Record *record, const std::string &name);
bool storedTrue(const meta::Record *record, const std::string &name);
// The stored text of `name`; none when unset or not a text.
std::optional<std::string> storedText(const meta::Record *record, const std::string &name);

// The lock of the record's state in the record store in force (the running operation's, else
// the server's); null without a state or a lock.
std::shared_ptr<const miravolt_api::Lock> lockOf(const meta::Record *record);

// Writes a rule's failure to the debug log as an error value with the exception and its stack.
void logRuleFailure(std::exception_ptr failure);

} // namespace custom_fields
