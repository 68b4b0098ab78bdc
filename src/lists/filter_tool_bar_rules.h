#pragma once

// The rules of the filter and search tool bar, free of widgets: the field criteria an apply
// builds from the bar's conditions, the query it hands the list, the conditions that count in
// the badge, and when the conditions editor opens by itself.

#include "query/context_query.h"
#include "query/field_criterion_model_state.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lists {

// One pass over the conditions in order: a condition without a path or with
// CompareOperator_None is skipped; CompareOperator_NotSet always gives a criterion with its
// values as they are; otherwise a value with a kind keeps both values, an end value alone
// becomes the value (the end value empty), and neither skips the condition. Not is never set.
std::vector<miravolt_api::FieldCriterion> criteriaOfConditions(const std::vector<query::FieldCriterionModelState> &conditions);

// A copy of `query` made through its JSON form, its criteria items removed and, with any
// criteria, those set as its all-of field list; the list's own query stays unchanged.
query::ContextQuery appliedQuery(const query::ContextQuery &query, const std::vector<miravolt_api::FieldCriterion> &criteria);

// The conditions that count as active (badge and filtered count): those with a path or a
// chosen view field, whatever their operator.
int activeConditionCount(const std::vector<query::FieldCriterionModelState> &conditions);

// A text with content once trimmed, or an integer (32 or 64 bits), number or boolean (plain or
// nullable); dates, codes, keys and the rest count as no content. A find by an identifier (a
// 32-bit integer) therefore lists its rows without opening the conditions editor.
bool criterionValueHasContent(const miravolt_api::AnyValue &value);
// No criteria item holds a field criterion whose value has content, and no saved filter id.
bool opensConditionsByItself(const query::ContextQuery &query);

struct ToolBarCountInputs {
    std::int64_t totalCount = 0;
    std::int64_t count = 0;
    bool showTotalCount = true;
    bool api442OrNewer = false;
    int activeConditions = 0;
    // Distinct keys in the multiple selection.
    int selected = 0;
};
// "Total: n" (with showTotalCount from API 4.4.2), "Filtered: n" (a condition active or the
// counts differ), "Selected: n" (above 0), in that order.
std::vector<QString> toolBarCounts(const ToolBarCountInputs &in);

// The note a list shows while its rows' texts are read into its filter index: "Indexing n%"
// of the rows read, rounded down; empty once every row is read (or there is none).
QString indexingText(std::size_t read, std::size_t total);

// The key under which a run remembers that lists of `type` have been shown:
// "filter_ObjectType_Asset".
std::string filterViewKey(miravolt_api::ObjectType type);
enum class FirstShow { Clear, Restore };
// The first list of a view key in a run (outside filter mode) clears the remembered
// conditions and marks the key; later lists, and any list in filter mode, restore them.
FirstShow firstShowOf(const std::string &viewKey, bool filterMode);
// Forgets the marked keys (tests).
void resetInitializedViews();

} // namespace lists
