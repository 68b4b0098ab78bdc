#pragma once

// Helpers the field menu commands share: the path tests, the owner type and the field
// updates made by name.

#include "commands/field_command.h"

#include "meta/records/change_map.h"
#include "meta/values/loose_value.h"
#include "meta/values/value.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {
class FieldState;
class MiravoltAttribute;
} // namespace meta

namespace miravolt_api {
class ObjectKey;
}

namespace commands::field_menu {

// The path of the field's attribute.
const std::string &pathOf(const meta::FieldState &state);
bool pathContains(const meta::FieldState &state, std::string_view text);
// The object type of the record the field belongs to.
miravolt_api::ObjectType ownerType(const meta::FieldState &state);
// The object type of the open record.
miravolt_api::ObjectType openRecordType(const meta::FieldState &state);
// The connected server's API is older than 4.3.4.
bool olderThan434();

// A menu command: no intent-to-change, no capture, always enabled once available.
FieldCommand menuCommand(std::string id, std::string caption, std::vector<AttributePtr> attributes,
    std::function<bool(const meta::FieldState &)> available, std::function<void(QObject *, meta::FieldState &)> run);

// An attribute reference of `type` and `path`, for a command's applicable attributes.
std::shared_ptr<const meta::MiravoltAttribute> attributeOf(miravolt_api::ObjectType type, std::string path);
// The object key a key or hierarchy value holds; none for another value or an unset one.
std::optional<miravolt_api::ObjectKey> objectKeyOf(const meta::ValuePtr &value);
// The field gets its current value coerced from `payload`, as an update.
void updateFieldWith(meta::FieldState &state, const meta::LooseValue &payload);

// The field's change followed by `change` for each of `others`.
meta::ChangeMap changesOf(
    const meta::FieldState &state, const meta::ChangePtr &change, const std::vector<const char *> &others);

} // namespace commands::field_menu
