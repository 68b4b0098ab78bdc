/*
 * Turns a value type into an ordered list of criterion operators. forValueType maps the type to
 * six group flags, and operators() joins the flagged groups in a fixed order and then drops what
 * disabledRangePrefixes names for the type. defaultOperator takes the head of that list, so the
 * order of the groups, and of the entries within them, decides what is preselected.
 */
#include "meta/metadata/compare_operator_type.h"

#include <algorithm>

namespace meta {

using namespace miravolt_api;

// These vectors are filled during static initialisation, so a static initialiser in another source
// file may run before them and see empty lists.
const CompareOperatorType::Operators CompareOperatorType::valueOperators{
    CompareOperator_EqualTo, CompareOperator_NotEqualTo, CompareOperator_NotSet, CompareOperator_NotEmpty};
const CompareOperatorType::Operators CompareOperatorType::rangeOperators{
    CompareOperator_RangeInclusive, CompareOperator_GreaterThan, CompareOperator_GreaterThanOrEqualTo,
    CompareOperator_LessThan, CompareOperator_LessThanOrEqualTo};
const CompareOperatorType::Operators CompareOperatorType::setOperators{CompareOperator_Contains};
const CompareOperatorType::Operators CompareOperatorType::spatialOperators{CompareOperator_InSpatialSelection};
const CompareOperatorType::Operators CompareOperatorType::hierarchyOperators{
    CompareOperator_DescendentOf, CompareOperator_NotDescendentOf, CompareOperator_RangeInclusive,
    CompareOperator_RangeInclusive};
const CompareOperatorType::Operators CompareOperatorType::stringLikeOperators{
    CompareOperator_StringContains, CompareOperator_NotLike, CompareOperator_StringStartsWith,
    CompareOperator_StringEndsWith, CompareOperator_RangeInclusive};

CompareOperatorType::CompareOperatorType(ValueType valueType, bool value, bool range, bool set, bool hierarchy,
                                         bool stringLike, bool spatial)
    : m_valueType(valueType), m_value(value), m_range(range), m_set(set), m_hierarchy(hierarchy),
      m_stringLike(stringLike), m_spatial(spatial)
{
}

CompareOperatorType CompareOperatorType::forValueType(ValueType t, bool fromFilter)
{
    // The filter builder keeps t even for types the switch below does not list; value, range and
    // set are on for all of them, and only the last three flags depend on the type.
    if (fromFilter) {
        const bool spatial = t == ValueType_Int32 || t == ValueType_Int64 || t == ValueType_Decimal || t == ValueType_Number;
        return CompareOperatorType(t, true, true, true, t == ValueType_Hierarchy,
                                   t == ValueType_Hierarchy || t == ValueType_String, spatial);
    }
    switch (t) {
    case ValueType_Int32:
    case ValueType_Int64:
    case ValueType_Decimal:
    case ValueType_Number:
    case ValueType_Date:
    case ValueType_DateTime:
        return CompareOperatorType(t, true, true, false, false, false, false);
    case ValueType_String:
    case ValueType_Style:
    case ValueType_Enumeration:
        // Here stringLike also brings in RangeInclusive; String keeps it, while operators()
        // removes it again for Style and Enumeration.
        return CompareOperatorType(t, true, false, false, false, true, false);
    case ValueType_Boolean:
    case ValueType_Code:
    case ValueType_ObjectKey:
        return CompareOperatorType(t, true, false, false, false, false, false);
    // Without the value group the list starts with DescendentOf, which becomes the default; the
    // filter builder's variant has that group and starts with EqualTo.
    case ValueType_Hierarchy:
        return CompareOperatorType(t, false, false, false, true, false, false);
    default:
        // The given type is replaced by ValueType_Unknown, so valueType() of the result does not
        // return t, and operators() answers with its fixed pair.
        return CompareOperatorType(ValueType_Unknown, false, false, false, false, false, false);
    }
}

CompareOperatorType::Operators CompareOperatorType::disabledRangePrefixes(ValueType t)
{
    switch (t) {
    case ValueType_Int32:
    case ValueType_Int64:
    case ValueType_Date:
    case ValueType_DateTime:
    case ValueType_Number:
    case ValueType_String:
    case ValueType_Hierarchy:
    case ValueType_Code:
        return {};
    // Decimal lands here although it has the range group: it keeps GreaterThan, LessThan and their
    // OrEqualTo forms but loses RangeInclusive.
    default:
        return {CompareOperator_RangeInclusive};
    }
}

CompareOperatorType::Operators CompareOperatorType::operators() const
{
    // Unknown is settled before the flags are read, so even a filter builder instance with value,
    // range and set on offers just these two, with NotSet as the default.
    if (m_valueType == ValueType_Unknown)
        return {CompareOperator_NotSet, CompareOperator_NotEmpty};
    // For an Int32 criterion this gives the four value operators, then the five range operators:
    // nine entries, EqualTo first. Decimal ends with eight, as RangeInclusive is taken out at the
    // end.
    Operators out;
    const auto add = [&out](const Operators &group) { out.insert(out.end(), group.begin(), group.end()); };
    if (m_value)
        add(valueOperators);
    if (m_range)
        add(rangeOperators);
    if (m_set)
        add(setOperators);
    if (m_spatial)
        add(spatialOperators);
    // A hierarchy gets the range group here even when m_range is false, as it is for the criterion
    // inputs.
    if (m_hierarchy) {
        add(hierarchyOperators);
        add(rangeOperators);
    }
    if (m_stringLike)
        add(stringLikeOperators);
    // Runs after all groups are joined because RangeInclusive can come from the range, hierarchy
    // or string group; erase-remove takes out every copy and keeps the order of the rest.
    for (const CompareOperator disabled : disabledRangePrefixes(m_valueType))
        out.erase(std::remove(out.begin(), out.end(), disabled), out.end());
    return out;
}

CompareOperator CompareOperatorType::defaultOperator() const
{
    // The list is empty only for an instance built directly with every flag off and a type other
    // than Unknown; forValueType yields no such instance.
    const Operators offered = operators();
    return offered.empty() ? CompareOperator_None : offered.front();
}

std::string CompareOperatorType::getOperatorSQL(CompareOperator op)
{
    switch (op) {
    case CompareOperator_EqualTo:
        return "=";
    case CompareOperator_NotEqualTo:
        return "<>";
    // Several operators share one word, so the word cannot be turned back into its operator.
    case CompareOperator_Contains:
    case CompareOperator_StringContains:
    case CompareOperator_DescendentOf:
        return "Like";
    case CompareOperator_NotLike:
    case CompareOperator_NotDescendentOf:
        return "Not Like";
    case CompareOperator_GreaterThan:
        return ">";
    case CompareOperator_GreaterThanOrEqualTo:
        return ">=";
    case CompareOperator_LessThan:
        return "<";
    case CompareOperator_LessThanOrEqualTo:
        return "<=";
    case CompareOperator_RangeInclusive:
        return "Between";
    case CompareOperator_NotSet:
        return "Is Null";
    case CompareOperator_NotEmpty:
        return "Is Not Null";
    case CompareOperator_InSpatialSelection:
        return "IN";
    default:
        return "";
    }
}

} // namespace meta
