#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <string>
#include <vector>

namespace meta {

// Which criterion operators a field of a value type offers, in order (the first is the
// default), and the operator words the filter builder shows.
class CompareOperatorType {
public:
    using Operators = std::vector<miravolt_api::CompareOperator>;

    CompareOperatorType(miravolt_api::ValueType valueType, bool value, bool range, bool set, bool hierarchy,
                        bool stringLike, bool spatial);

    // For the criterion inputs, or with `fromFilter` for the filter builder's wider set.
    static CompareOperatorType forValueType(miravolt_api::ValueType valueType, bool fromFilter = false);

    static const Operators valueOperators;
    static const Operators rangeOperators;
    static const Operators setOperators;
    static const Operators spatialOperators;
    static const Operators hierarchyOperators;
    static const Operators stringLikeOperators;
    // What a value type does not offer: RangeInclusive, except for the types whose range
    // prefix stays enabled (Int32, Int64, Date, DateTime, Number, String, Hierarchy, Code).
    static Operators disabledRangePrefixes(miravolt_api::ValueType valueType);

    // The operator word ("=", "Between", "Is Null", …); empty text for operators without one.
    static std::string getOperatorSQL(miravolt_api::CompareOperator op);

    miravolt_api::ValueType valueType() const { return m_valueType; }
    bool value() const { return m_value; }
    bool range() const { return m_range; }
    bool set() const { return m_set; }
    bool hierarchy() const { return m_hierarchy; }
    bool stringLike() const { return m_stringLike; }
    bool spatial() const { return m_spatial; }

    // The operators offered, in order; an operator may occur more than once.
    Operators operators() const;
    // The first operator, CompareOperator_None when none is offered.
    miravolt_api::CompareOperator defaultOperator() const;

private:
    const miravolt_api::ValueType m_valueType;
    const bool m_value;
    const bool m_range;
    const bool m_set;
    const bool m_hierarchy;
    const bool m_stringLike;
    const bool m_spatial;
};

} // namespace meta
