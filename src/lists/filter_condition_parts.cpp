/*
 * Builds the controls that edit one condition and tells when its value input has a place. The two
 * choosers share one path: a choice is held until after the frame, the condition's state is
 * replaced by an updated copy, and the caller's callback runs, which in the popup rebuilds the
 * rows. `runOnceAfterFrame` serves the redraws that callers ask for themselves.
 */
#include "lists/filter_condition_parts.h"

#include "meta/runtime/async.h"
#include "query/views/compare_operator_dropdown.h"
#include "query/views/criterion_input.h"
#include "query/views/view_field_selector.h"

namespace lists {

bool showsValuePart(const query::FieldCriterionModelState &state)
{
    const std::optional<std::string> path = state.contextPath();
    return path && !path->empty() && state.compareOperator() != miravolt_api::CompareOperator_None &&
           state.compareOperator() != miravolt_api::CompareOperator_NotSet;
}

QWidget *conditionFieldSelector(const SimpleConditionPtr &condition, const std::string &context,
                                std::function<void()> onChanged, QWidget *parent)
{
    // Held weakly, so a pending choice does not keep a removed condition alive. If the condition
    // is gone by then, the choice is dropped and `onChanged` does not run.
    std::weak_ptr<SimpleCondition> weak = condition;
    auto *selector = new query::ViewFieldSelector(
        condition->holder(),
        [weak, onChanged, parent = QPointer<QWidget>(parent)](const miravolt_api::ViewField &field) {
            // The deferred step runs after this callback has returned, so it owns a copy of the
            // field rather than the reference.
            auto chosen = std::make_shared<const miravolt_api::ViewField>(field);
            // After the frame: the selector reporting the choice may be replaced by it.
            meta::afterFrame(parent, [weak, chosen, onChanged] {
                if (SimpleConditionPtr held = weak.lock()) {
                    held->setState(held->state().updateViewField(chosen));
                    if (onChanged)
                        onChanged();
                }
            });
        },
        condition->state().contextPath(), context,
        {.hint = QStringLiteral("Select a Field"), .isLiveSearch = true, .decorated = true}, parent);
    return selector;
}

QWidget *conditionOperatorDropdown(const SimpleConditionPtr &condition, std::function<void()> onChanged,
                                   QWidget *parent)
{
    std::weak_ptr<SimpleCondition> weak = condition;
    const query::FieldCriterionModelState &state = condition->state();
    auto *dropdown = new query::CompareOperatorDropdown(
        [weak, onChanged, parent = QPointer<QWidget>(parent)](miravolt_api::CompareOperator op) {
            meta::afterFrame(parent, [weak, op, onChanged] {
                if (SimpleConditionPtr held = weak.lock()) {
                    held->setState(held->state().updateCompareOperator(op));
                    if (onChanged)
                        onChanged();
                }
            });
        },
        state.compareOperator(), state.valueType(), query::OperatorMode::ListFilterBar, parent);
    return dropdown;
}

QWidget *conditionValueInput(const SimpleConditionPtr &condition, QWidget *parent)
{
    return new query::CriterionInput(condition->holder(), {.valueIndex = 0, .singleLine = true}, parent);
}

void runOnceAfterFrame(QObject *context, bool &pending, std::function<void()> step)
{
    if (pending)
        return;
    pending = true;
    // The flag is cleared before `step` runs, so a request made inside `step` is queued for
    // another frame instead of being swallowed. `flag` points into `context`, which is why
    // `pending` must be its member.
    meta::afterFrame(context, [flag = &pending, step = std::move(step)] {
        *flag = false;
        step();
    });
}

} // namespace lists
