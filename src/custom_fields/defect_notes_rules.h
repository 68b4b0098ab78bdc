#pragma once

// The notes of the defects related to an action, without widgets: when the action form reads
// them, the query it reads them with, and the entries its panel shows of the answer.

#include <QString>

#include <optional>
#include <vector>

namespace miravolt_api {
class FindResult;
class ObjectKey;
} // namespace miravolt_api
namespace query {
class ContextQuery;
}

namespace custom_fields {

inline constexpr const char *defectNotesContext = "DefectsDetailsRelatedToAction";

// Whether the panel is read for the record of `key`: a loaded, saved action, on API 4.2.6 or
// newer.
bool defectNotesWanted(const miravolt_api::ObjectKey &key, bool loaded);

// One page of the context for the action, without the server's default criteria.
query::ContextQuery defectNotesQuery(const miravolt_api::ObjectKey &action);

// One entry of the panel.
struct DefectNotesEntry {
    QString notes;
    QString description;
    QString id;
    // "Defect ID : <id>".
    QString tooltip() const { return QStringLiteral("Defect ID : ") + id; }
};

// The panel's entries, in the rows' order; rows whose notes are empty have none. None (no
// panel) for a result without rows or without one of the columns "Defect ID", "Defect
// Description" and "Defect Notes".
std::optional<std::vector<DefectNotesEntry>> defectNotesEntries(const miravolt_api::FindResult &result);

} // namespace custom_fields
