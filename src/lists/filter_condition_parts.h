#pragma once

// The parts of one find condition in the filter bar's editors (the popup's rows and the
// sheet's cards): the field selector, the operator drop-down and the value input, each bound
// to the condition's holder.

#include "lists/simple_condition.h"

#include <functional>
#include <string>

class QObject;
class QWidget;

namespace lists {

// The value part shows only with a path and an operator other than none or not-set.
bool showsValuePart(const query::FieldCriterionModelState &state);

// "Select a Field" with live search, showing the condition's path. A chosen field replaces the
// condition's state (`updateViewField`) after the frame, then `onChanged` runs.
QWidget *conditionFieldSelector(const SimpleConditionPtr &condition, const std::string &context,
                                std::function<void()> onChanged, QWidget *parent);
// The operators of the chosen field's value type (unknown without a field); a choice replaces
// the state (`updateCompareOperator`), then `onChanged` runs.
QWidget *conditionOperatorDropdown(const SimpleConditionPtr &condition, std::function<void()> onChanged,
                                   QWidget *parent);
// The value input of the condition, made afresh for each field and position.
QWidget *conditionValueInput(const SimpleConditionPtr &condition, QWidget *parent);

// Runs `step` after the current frame, once however often it is asked for before then;
// `pending` (a member of `context`) holds the request. Nothing runs once `context` is gone.
void runOnceAfterFrame(QObject *context, bool &pending, std::function<void()> step);

} // namespace lists
