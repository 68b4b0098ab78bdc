/*
 * Checks which compare operators each value type offers, which of them is the default and which
 * SQL word an operator turns into. The expected lists are sums of small shared groups such as
 * value, range and like, so a table row reads as a list of groups. Each type in the table is tried
 * twice, once as a criterion and once with the from-filter flag set, because the two calls can
 * give different lists. Order counts there: the lists are compared as sequences, and the first
 * expected operator is also the expected default.
 */
#include "meta/metadata/compare_operator_type.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace miravolt_api;

namespace {

using Ops = std::vector<CompareOperator>;

// Keeps the first occurrence of each operator and the order of those first occurrences, so {A, B,
// A, C} gives {A, B, C}. The front entry is therefore the same before and after the call.
Ops distinct(const Ops &ops)
{
    Ops out;
    for (const CompareOperator op : ops)
        if (std::find(out.begin(), out.end(), op) == out.end())
            out.push_back(op);
    return out;
}

// Joins the parts in order and keeps repeats. Groups that share an operator must not be combined
// on the expected side: value with nulls would hold NotSet twice and could never equal a list that
// went through distinct.
Ops concat(std::initializer_list<Ops> parts)
{
    Ops out;
    for (const Ops &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// EqualTo stands first on purpose, as rows that begin with this group expect it as their default.
const Ops value{CompareOperator_EqualTo, CompareOperator_NotEqualTo, CompareOperator_NotSet, CompareOperator_NotEmpty};
const Ops compare{CompareOperator_GreaterThan, CompareOperator_GreaterThanOrEqualTo, CompareOperator_LessThan,
                  CompareOperator_LessThanOrEqualTo};
// Built from compare, which has to stay above it: these constants are initialised in the order
// they are defined, so moving this line up would read a vector that does not exist yet.
const Ops range = concat({{CompareOperator_RangeInclusive}, compare});
const Ops like{CompareOperator_StringContains, CompareOperator_NotLike, CompareOperator_StringStartsWith,
               CompareOperator_StringEndsWith};
const Ops nulls{CompareOperator_NotSet, CompareOperator_NotEmpty};
const Ops contains{CompareOperator_Contains};
const Ops spatial{CompareOperator_InSpatialSelection};
const Ops descendent{CompareOperator_DescendentOf, CompareOperator_NotDescendentOf};

// One expectation shared by several value types. Neither list may be empty, since the test calls
// front() on both to get the default.
struct Row {
    std::vector<ValueType> types;
    Ops criterion;
    Ops filter;
};

} // namespace

TEST(CompareOperatorType, OperatorSetsPerValueType)
{
    // Nine operators: four from value, four from compare and one from contains. Three rows use the
    // sum as their filter list.
    const Ops asBoolean = concat({value, compare, contains});
    // Decimal has its own row because it takes compare where the other numbers take range, and so
    // has no RangeInclusive in either list. In the String row RangeInclusive comes after the like
    // group for a criterion but before it for a filter, and the comparison would notice a swap.
    const std::vector<Row> rows{
        {{ValueType_Int32, ValueType_Int64, ValueType_Number}, concat({value, range}),
         concat({value, range, contains, spatial})},
        {{ValueType_Decimal}, concat({value, compare}), concat({value, compare, contains, spatial})},
        {{ValueType_Date, ValueType_DateTime}, concat({value, range}), concat({value, range, contains})},
        {{ValueType_String}, concat({value, like, {CompareOperator_RangeInclusive}}),
         concat({value, range, contains, like})},
        {{ValueType_Style, ValueType_Enumeration}, concat({value, like}), asBoolean},
        {{ValueType_Boolean, ValueType_ObjectKey}, value, asBoolean},
        {{ValueType_Code}, value, concat({value, range, contains})},
        {{ValueType_Hierarchy}, concat({descendent, range}), concat({value, range, contains, descendent, like})},
        {{ValueType_Unknown}, nulls, nulls},
        {{ValueType_GeographyData, ValueType_GeometryData, ValueType_Duration, ValueType_CodeList,
          ValueType_FormConfig, ValueType_AttributeSet, ValueType_HashMap, ValueType_ExtensionConfiguration},
         nulls, asBoolean},
    };
    for (const Row &row : rows)
        for (const ValueType type : row.types) {
            const auto criterion = meta::CompareOperatorType::forValueType(type);
            const auto filter = meta::CompareOperatorType::forValueType(type, true);
            // Repeats are dropped from the actual list only, because operators() may name an
            // operator more than once when two of its groups share it.
            EXPECT_EQ(distinct(criterion.operators()), row.criterion) << ValueType_Name(type);
            EXPECT_EQ(distinct(filter.operators()), row.filter) << ValueType_Name(type) << " from filter";
            EXPECT_EQ(criterion.defaultOperator(), row.criterion.front()) << ValueType_Name(type);
            EXPECT_EQ(filter.defaultOperator(), row.filter.front()) << ValueType_Name(type);
        }
}

TEST(CompareOperatorType, GroupsAndDefaults)
{
    // Gives a count and not a yes or no, so that the checks below can ask for none, at least one
    // or more than two.
    const auto has = [](const Ops &ops, CompareOperator op) { return std::count(ops.begin(), ops.end(), op); };
    for (const bool fromFilter : {false, true}) {
        EXPECT_EQ(has(meta::CompareOperatorType::forValueType(ValueType_Decimal, fromFilter).operators(),
                      CompareOperator_RangeInclusive),
                  0);
        EXPECT_GE(has(meta::CompareOperatorType::forValueType(ValueType_Int32, fromFilter).operators(),
                      CompareOperator_RangeInclusive),
                  1);
    }
    // The hierarchy group and the range group that follows it both hold RangeInclusive.
    EXPECT_GT(has(meta::CompareOperatorType::forValueType(ValueType_Hierarchy, true).operators(),
                  CompareOperator_RangeInclusive),
              2);
    // The default comes from the hierarchy group, not from value, so it is not EqualTo here.
    EXPECT_EQ(meta::CompareOperatorType::forValueType(ValueType_Hierarchy).defaultOperator(),
              CompareOperator_DescendentOf);

    // Types outside the criterion table become Unknown; the filter builder keeps them.
    EXPECT_EQ(meta::CompareOperatorType::forValueType(ValueType_GeographyData).valueType(), ValueType_Unknown);
    EXPECT_EQ(meta::CompareOperatorType::forValueType(ValueType_GeographyData, true).valueType(),
              ValueType_GeographyData);

    // With all six flags false the default falls back to None, although forValueType gives EqualTo
    // for the same Boolean type.
    EXPECT_EQ(meta::CompareOperatorType(ValueType_Boolean, false, false, false, false, false, false).defaultOperator(),
              CompareOperator_None);
    // Names exactly the operator that both Decimal lists leave out.
    EXPECT_EQ(meta::CompareOperatorType::disabledRangePrefixes(ValueType_Decimal), Ops{CompareOperator_RangeInclusive});
    EXPECT_TRUE(meta::CompareOperatorType::disabledRangePrefixes(ValueType_Code).empty());
    // Compared without distinct, so the double RangeInclusive is part of the expectation. Together
    // with the one from the range group it makes the three or more counted above for a hierarchy
    // filter.
    EXPECT_EQ(meta::CompareOperatorType::hierarchyOperators,
              (Ops{CompareOperator_DescendentOf, CompareOperator_NotDescendentOf, CompareOperator_RangeInclusive,
                   CompareOperator_RangeInclusive}));
}

TEST(CompareOperatorType, OperatorWords)
{
    // Several operators share a word, for example Contains, StringContains and DescendentOf all
    // give "Like", so a word cannot be mapped back to one operator.
    const std::vector<std::pair<CompareOperator, std::string>> words{
        {CompareOperator_EqualTo, "="},
        {CompareOperator_NotEqualTo, "<>"},
        {CompareOperator_Contains, "Like"},
        {CompareOperator_StringContains, "Like"},
        {CompareOperator_NotLike, "Not Like"},
        {CompareOperator_DescendentOf, "Like"},
        {CompareOperator_NotDescendentOf, "Not Like"},
        {CompareOperator_GreaterThan, ">"},
        {CompareOperator_GreaterThanOrEqualTo, ">="},
        {CompareOperator_LessThan, "<"},
        {CompareOperator_LessThanOrEqualTo, "<="},
        {CompareOperator_RangeInclusive, "Between"},
        {CompareOperator_NotSet, "Is Null"},
        {CompareOperator_NotEmpty, "Is Not Null"},
        {CompareOperator_InSpatialSelection, "IN"},
        {CompareOperator_StringStartsWith, ""},
        {CompareOperator_StringEndsWith, ""},
        {CompareOperator_AncestorOf, ""},
        {CompareOperator_ChildrenOf, ""},
        {CompareOperator_ContainsAnyOf, ""},
        {CompareOperator_None, ""},
    };
    for (const auto &[op, word] : words)
        EXPECT_EQ(meta::CompareOperatorType::getOperatorSQL(op), word) << CompareOperator_Name(op);
}
