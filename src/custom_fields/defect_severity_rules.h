#pragma once

// The rules of a defect's severity fields and of a standard defect's default severity,
// without widgets: what the defect record says about them, the cached server values they
// show and the choice each field makes from them.

#include "meta/future/future_value.h"

#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class Record;
}

namespace custom_fields {

// How long the severities of a standard defect and a response date stay fresh.
inline constexpr meta::Duration defectSeverityMaxAge = std::chrono::seconds(30);

// What the severity fields read of a defect's current values (pending edits included); an
// unset value reads as 0.
struct DefectParameters {
    // The id of the defect's own object key; 0 for a defect not saved yet.
    std::int64_t defectId = 0;
    std::int64_t stdDefectId = 0;
    // The asset priority ("SysUserHierarchy1").
    std::int64_t assetPriority = 0;
    std::int64_t severityId = 0;

    // Saved, with a standard defect and an asset priority.
    bool configured() const { return defectId > 0 && stdDefectId > 0 && assetPriority != 0; }
};

DefectParameters defectParameters(const meta::Record *record);

// The hidden rule of the severity, its score and the response date.
bool defectSeverityFieldsHidden(const meta::Record *record);

using StandardDefectSeverities = std::vector<miravolt_api::StandardDefectSeverity>;

// The severities of a standard defect, read once per key: "StandardDefectResponses(<id>)"
// followed by `suffix`. A failed read is the value's failure.
meta::FutureValue<StandardDefectSeverities> standardDefectSeverities(std::int64_t stdDefectId,
                                                                      const std::string &suffix);

// The response date the server calculates for the defect and severity: the first result that
// answers exactly the question asked; empty when none does.
meta::FutureValue<miravolt_api::CalculateDefectResponseDateResult> defectResponseDate(std::int64_t defectId,
                                                                                      std::int64_t severityId);

// The severities by `Ordr`, lowest first (equal orders keep their places).
StandardDefectSeverities sortedByOrder(StandardDefectSeverities severities);
// The severity whose id is `severityId`; none when the list has none.
std::optional<miravolt_api::StandardDefectSeverity> severityWithId(const StandardDefectSeverities &severities,
                                                                   std::int64_t severityId);
// The response of severity `severityId` for the asset priority; none when the severity or
// its response is missing.
std::optional<miravolt_api::StandardDefectResponse> selectResponse(const StandardDefectSeverities &severities,
                                                                   std::int64_t assetPriority,
                                                                   std::int64_t severityId);

// What the score field shows: the response's score, or the dimmed "No severity set".
struct DefectSeverityScoreText {
    QString text;
    bool dimmed = false;
};
DefectSeverityScoreText severityScoreText(const std::optional<miravolt_api::StandardDefectResponse> &response);

// The entries of a standard defect's default-severity drop-down: "<Empty>" (id 0) in front of
// the severities of `list` (none counts as an empty list).
std::vector<miravolt_api::DefectSeverity> defaultSeverityItems(const miravolt_api::DefectSeverityList *list);
// The entry `current` selects; none for 0 (the "<Empty>" entry shows as no selection) and for
// an id the list lacks.
std::optional<miravolt_api::DefectSeverity> shownDefaultSeverity(const std::vector<miravolt_api::DefectSeverity> &items,
                                                                 std::optional<std::int64_t> current);

} // namespace custom_fields
