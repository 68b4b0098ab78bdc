#pragma once

// The device preferences that remember, per group of related-list contexts, whether the
// server's default criteria (which hide completed or disposed objects) are dropped.

#include <QCoroTask>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lists {

// Preference key -> the contexts whose default criteria it controls.
const std::map<std::string, std::vector<std::string>> &groupedContextKeys();
// Context -> its preference key.
const std::map<std::string, std::string> &contextKeyMap();
// The preference key of `context`; none for a context in no group.
std::optional<std::string> preferenceKeyForContext(const std::string &context);

// The stored flag of the context's group: a boolean as it is stored, anything else (also a
// context in no group, read under "") false. A failing read prints "Error reading from
// preferences: " and the error.
QCoro::Task<bool> checkUserSettingsForFilter(std::string context);
// Stores the flag of the last query of a context in a group; nothing for other contexts.
QCoro::Task<void> storeUserSettingsForFilter(std::string context, bool withoutDefaultCriteria);

} // namespace lists
