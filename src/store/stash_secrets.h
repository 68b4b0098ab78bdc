#pragma once

// What never goes into a stash row: the bearer tokens and the signed download address of a
// loaded report (ReportDataResult fields 4, 5 and 7). A reopened form loads its report again.

#include <nlohmann/json.hpp>

namespace store {

// Clears those fields in every wire message of a state's JSON (each {"runtimeType", "value"}
// object, however deep the report sits in its message). Messages that cannot hold a report
// are left as they are, unread.
void dropReportSecrets(nlohmann::ordered_json &stateJson);

} // namespace store
