/*
 * Wraps the state of one field criterion so that several owners can share it and hear of its
 * changes, and turns lists of such conditions into plain states or builds them from a stored find
 * query. The state itself lives in a child holder object, whose change signal is passed on as the
 * condition's own until the condition is disposed. Disposing is final, but leaves the state
 * readable and settable.
 */
#include "lists/simple_condition.h"

#include "meta/log/console.h"

namespace lists {

SimpleCondition::SimpleCondition(miravolt_api::ObjectType objectType)
    : SimpleCondition(query::FieldCriterionModelState::empty(0, objectType))
{
}

SimpleCondition::SimpleCondition(query::FieldCriterionModelState state)
    : m_holder(new query::FieldCriterionHolder(std::move(state), this))
{
    connect(m_holder, &query::FieldCriterionHolder::changed, this, [this] {
        if (!m_disposed)
            Q_EMIT changed();
    });
}

void SimpleCondition::setState(query::FieldCriterionModelState state)
{
    m_holder->setState(std::move(state));
}

void SimpleCondition::dispose()
{
    // The flag keeps listeners that connect later from being told; the disconnect drops those
    // connected now.
    m_disposed = true;
    disconnect(this, &SimpleCondition::changed, nullptr, nullptr);
}

// Each pointer is dereferenced, so the list must hold no null.
std::vector<query::FieldCriterionModelState> statesOf(const std::vector<SimpleConditionPtr> &conditions)
{
    std::vector<query::FieldCriterionModelState> states;
    states.reserve(conditions.size());
    for (const SimpleConditionPtr &condition : conditions)
        states.push_back(condition->state());
    return states;
}

std::vector<SimpleConditionPtr> conditionsFromLastFindQuery(const std::optional<nlohmann::ordered_json> &stored,
                                                            miravolt_api::ObjectType objectType)
{
    std::vector<SimpleConditionPtr> conditions;
    if (!stored || !stored->is_object())
        return conditions;
    std::optional<std::vector<miravolt_api::FieldCriterion>> fields;
    try {
        fields = query::ContextQuery::fromJson(*stored).fields();
    } catch (const std::exception &error) {
        // A stored query this client cannot read restores nothing.
        meta::consolePrint(std::string("last_find_query: ") + error.what());
        return conditions;
    }
    if (!fields)
        return conditions;
    // The position becomes the state's index: three criteria give 0, 1 and 2, in the query's
    // order.
    for (std::size_t i = 0; i < fields->size(); ++i)
        conditions.push_back(std::make_shared<SimpleCondition>(
            query::FieldCriterionModelState::fromCriterion(int(i), objectType, (*fields)[i])));
    return conditions;
}

} // namespace lists

#include "moc_simple_condition.cpp"
