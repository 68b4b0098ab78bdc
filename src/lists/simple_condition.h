#pragma once

// One find condition of the filter and search tool bar: the state of one field criterion,
// shared (by std::shared_ptr) between the bar, its popup and its bottom sheet, telling its
// listeners when it changes.

#include "query/field_criterion_holder.h"

#include <nlohmann/json.hpp>

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace lists {

class SimpleCondition final : public QObject {
    Q_OBJECT

public:
    // The empty state for index 0 of `objectType`.
    explicit SimpleCondition(miravolt_api::ObjectType objectType);
    explicit SimpleCondition(query::FieldCriterionModelState state);

    const query::FieldCriterionModelState &state() const { return m_holder->state(); }
    void setState(query::FieldCriterionModelState state);
    // The holder the condition editors bind to; its changes reach this condition's listeners.
    query::FieldCriterionHolder *holder() const { return m_holder; }
    bool disposed() const { return m_disposed; }
    // Stops telling listeners; the condition stays readable by the lists that still hold it.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    query::FieldCriterionHolder *m_holder;
    bool m_disposed = false;
};

using SimpleConditionPtr = std::shared_ptr<SimpleCondition>;

// The states of `conditions`, in order.
std::vector<query::FieldCriterionModelState> statesOf(const std::vector<SimpleConditionPtr> &conditions);

// The conditions a stored "last_find_query" restores for lists of `objectType`: one per
// criterion of the query's first non-empty field list, made with its position as index; none
// when nothing is stored, the value is not a JSON map or holds no field list.
std::vector<SimpleConditionPtr> conditionsFromLastFindQuery(const std::optional<nlohmann::ordered_json> &stored,
                                                            miravolt_api::ObjectType objectType);

} // namespace lists
