#pragma once

// The record tasks of the server extensions of hook type Record_Task: a command per
// configuration, offered on assets, actions, asset inspections, requests and defects the
// configuration applies to, that posts the record's current and original values as JSON to the
// hook and shows the hook's answer. Nothing goes through the command framework's send and no
// command record is kept. Free of widgets.

#include "commands/record_command.h"

#include "meta/records/change_map.h"
#include "meta/values/record_field_map.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace meta {
class Value;
}

namespace miravolt_api {
class ExtensionConfiguration;
}

namespace commands {

// The configuration when it applies to the caller's record: its object type is the record's;
// then without an action category or asset type id above 0 it applies to every record, else
// the record's "CategoryID" (or "TypeID") holds that key, or holds another one while the
// controller's header code starts with the configuration's code and "." and CopyDown is set.
// An absent field never matches.
std::optional<miravolt_api::ExtensionConfiguration>
getExtensionConfigurationsForObjectType(const CallerParameters &caller,
                                        const miravolt_api::ExtensionConfiguration &configuration);

// A value as the record task sends it; none: the member is left out (a key or hierarchy value
// without a key, a place without data). Throws for a value without a plain form.
std::optional<nlohmann::ordered_json> recordTaskJsonValue(const meta::Value *value);
// Field name to value in the record's order; a value that fails to convert is printed and
// left out.
nlohmann::ordered_json recordTaskValues(const meta::RecordFieldMap &values);
// recordTaskValues of `values` with each pending change's value put in ("" for a clear) for
// the fields `values` holds.
nlohmann::ordered_json recordTaskCurrentValues(const meta::ChangeMap &changes, const meta::RecordFieldMap &values);
// The request body {"username", "id", "current", "original"} as JSON text; none without a
// services profile or for a record whose id is 0 or less.
std::optional<std::string> recordTaskBody(const CallerParameters &caller);

// Posts the body to the hook's address and has the reply shown (api::callHookURL); nothing
// without a body.
QCoro::Task<void> callRecordTaskHook(CallerParameters caller, miravolt_api::ExtensionConfiguration configuration);

} // namespace commands
