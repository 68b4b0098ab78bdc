#pragma once

// The rules of the filter and search tool bar, free of widgets: the field criteria an apply
// builds from the bar's conditions, the query it hands the list, the conditions that count in
// the badge, and when the conditions editor opens by itself.

#include "query/context_query.h"
#include "query/field_criterion_model_state.h"

#include "miravolt_software/api_v4/value.pb.h"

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

// A text with content once trimmed, or a 64-bit integer, number or boolean (plain or nullable);
// dates, codes, keys and the rest count as no content.
bool criterionValueHasContent(const miravolt_api::AnyValue &value);
// No criteria item holds a field criterion whose value has content, and no saved filter id.
bool opensConditionsByItself(const query::ContextQuery &query);

} // namespace lists
