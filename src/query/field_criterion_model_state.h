#pragma once

// One editable condition on one field of a list context: the view field, the operator, a
// start and an end value, and a negation flag. The find tool keeps one in a holder, the list
// filter bars one per row, the filter builder one per condition. A state is never changed:
// every update gives a new state that shares the view field and the value objects it did
// not replace (the value editors write into the held values in place in a few cases).

#include "query/context_query.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace query {

using ViewFieldPtr = std::shared_ptr<const miravolt_api::ViewField>;
using AnyValuePtr = std::shared_ptr<miravolt_api::AnyValue>;

// The value type that decides a field's operators and value input: the wire type for the
// listed identifier paths and for fields the metadata does not know; String for style
// attributes; Hierarchy for primary keys of hierarchy types and hierarchy fields; else the
// type of a form field on the metadata attribute. Reads the application's metadata registry.
miravolt_api::ValueType chooseSpecializedType(const miravolt_api::ViewField &viewField);

class FieldCriterionModelState {
public:
    // Operator None, the value unknownValue, an empty end value, no field.
    static FieldCriterionModelState empty(int index, miravolt_api::ObjectType objectType);
    // A condition restored from a sent criterion: its path, operator and values, no field yet.
    static FieldCriterionModelState fromCriterion(int index, miravolt_api::ObjectType objectType,
                                                  const miravolt_api::FieldCriterion &criterion);

    int fieldCriterionIndex() const { return m_index; }
    miravolt_api::ObjectType objectType() const { return m_objectType; }
    miravolt_api::CompareOperator compareOperator() const { return m_compareOperator; }
    const ViewFieldPtr &viewField() const { return m_viewField; }
    const AnyValuePtr &value() const { return m_value; }
    const AnyValuePtr &endValue() const { return m_endValue; }
    bool isNot() const { return m_not; }

    // Unknown without a field, else chooseSpecializedType of the field.
    miravolt_api::ValueType valueType() const;
    // The restored path, else the field's path, else none.
    std::optional<std::string> contextPath() const;
    // Whether the start value counts as not filled in.
    bool isFieldEmpty() const;
    // A path, a known value, a field of a known type, and a filled value unless the operator
    // is NotSet.
    bool isFindEnabled() const;
    // The criterion to send; none unless findable.
    std::optional<miravolt_api::FieldCriterion> criterion() const;

    // The field chosen: its type's operator (the current one when offered, else the first),
    // the value kept unless the type changed (then the type's default, nullable when the
    // field is), the restored path dropped.
    FieldCriterionModelState updateViewField(ViewFieldPtr viewField) const;
    // The start value (or with `isEndValue` the end value) replaced; the restored path dropped.
    FieldCriterionModelState updateValue(miravolt_api::AnyValue value, bool isEndValue) const;
    // The operator replaced; the path kept.
    FieldCriterionModelState updateCompareOperator(miravolt_api::CompareOperator op) const;
    // An empty condition of `objectType` at the same index.
    FieldCriterionModelState updateObjectType(miravolt_api::ObjectType objectType) const;

    nlohmann::ordered_json toJson() const;

    static bool canCreateFromCriterion(const miravolt_api::FieldCriterion &criterion);
    // Whether a search on this field must not be narrowed by the context's default criteria
    // (identifiers and references).
    static bool turnOffTheDefaultCriteria(const miravolt_api::FieldCriterion &criterion);
    // Stores the query as the session preference "last_find_query"; never fails.
    static QCoro::Task<void> saveCriterion(ContextQuery query);

    static const std::vector<miravolt_api::ObjectType> &oldObjectTypesForFindTool();
    static const std::vector<miravolt_api::ObjectType> &allObjectTypesForFindTool();
    // The types the find tool offers: only Request in request-only mode, else only the fixed
    // type when one is given, else all of them from API 4.1.22 and the old four before.
    static std::vector<miravolt_api::ObjectType>
    findToolObjectTypes(std::optional<miravolt_api::ObjectType> fixedType = std::nullopt);

private:
    FieldCriterionModelState() = default;

    int m_index = 0;
    miravolt_api::ObjectType m_objectType = miravolt_api::ObjectType_None;
    miravolt_api::CompareOperator m_compareOperator = miravolt_api::CompareOperator_None;
    std::optional<std::string> m_explicitPath;
    ViewFieldPtr m_viewField;
    AnyValuePtr m_value;
    AnyValuePtr m_endValue;
    bool m_not = false;
};

// The preference under which the find tool keeps its last query.
inline constexpr const char *lastFindQueryKey = "last_find_query";

} // namespace query
