// Building the criteria of a list.
#include "wire/forms/criteria_builder.h"
#include "wire/forms/numbered_json.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;

// In the numbered form this is {"2":field,"3":7,"4":{"7":value}}. The two sevens are unrelated:
// the first is the number of EqualTo, the second the field number of int32Value.
FieldCriterion condition(const char *field, int value)
{
    FieldCriterion c;
    c.set_fieldname(field);
    c.set_compareoperator(CompareOperator_EqualTo);
    c.mutable_value()->set_int32value(value);
    return c;
}

TEST(CriteriaBuilder, OneFieldsItemThenOneGroupPerPredefinedSet)
{
    Criteria predefined;
    predefined.set_and_(true);
    *predefined.add_items()->mutable_fields()->add_items() = condition("v_Assets.Status", 1);

    // Both conditions share the first item, under key 3 (fields). The predefined set follows as an
    // item of its own under key 2 (group) and keeps its and_ of true inside the outer false.
    const Criteria criteria =
        wire::buildCriteria({condition("v_Assets.AssetID", 4), condition("v_Assets.ParentID", 9)}, false, {predefined});
    EXPECT_EQ(wire::toNumberedJson(criteria), R"({"1":false,"2":[)"
                                              R"({"3":{"2":[{"2":"v_Assets.AssetID","3":7,"4":{"7":4}},)"
                                              R"({"2":"v_Assets.ParentID","3":7,"4":{"7":9}}]}},)"
                                              R"({"2":{"1":true,"2":[{"3":{"2":[{"2":"v_Assets.Status","3":7,"4":{"7":1}}]}}]}}]})");

    // With no conditions no empty fields item is added: key 2 is missing and only the flag
    // remains.
    EXPECT_EQ(wire::toNumberedJson(wire::buildCriteria({}, true)), R"({"1":true})");
}

TEST(CriteriaBuilder, GroupAndFieldsExcludeEachOther)
{
    CriteriaItem item;
    item.mutable_fields()->add_items()->set_fieldname("a");
    // Fields and group exclude each other, so touching one clears the other. Going back to fields
    // at the end gives a new, empty list; the condition on "a" is lost.
    item.mutable_group()->set_and_(true);
    EXPECT_FALSE(item.has_fields());
    EXPECT_TRUE(item.has_group());
    item.mutable_fields();
    EXPECT_FALSE(item.has_group());
    EXPECT_EQ(item.fields().items_size(), 0);
}

TEST(CriteriaBuilder, ARangeWithOnlyItsEndSendsTheEndAsValue)
{
    FieldCriterion upTo;
    upTo.set_fieldname("v_Actions.DueDate");
    upTo.set_compareoperator(CompareOperator_RangeInclusive);
    upTo.mutable_value(); // no member
    upTo.mutable_endvalue()->set_int32value(10);
    // The end moves rather than being copied: key 4 takes the 10, and key 5 stays present but
    // empty.
    const FieldCriterion sent = wire::conditionToSend(upTo);
    EXPECT_EQ(wire::toNumberedJson(sent), R"({"2":"v_Actions.DueDate","3":1,"4":{"7":10},"5":{}})");

    // Both ends, or only the start, go as they are.
    FieldCriterion range = upTo;
    range.mutable_value()->set_int32value(1);
    EXPECT_EQ(wire::toNumberedJson(wire::conditionToSend(range)), wire::toNumberedJson(range));
    FieldCriterion from;
    from.mutable_value()->set_int32value(1);
    // Creates an end that is present without a member, the mirror image of the empty start above.
    from.mutable_endvalue();
    EXPECT_EQ(wire::toNumberedJson(wire::conditionToSend(from)), wire::toNumberedJson(from));

    // buildCriteria applies the same rewrite itself, so its callers can pass the range
    // unconverted.
    const Criteria criteria = wire::buildCriteria({upTo}, true);
    EXPECT_EQ(criteria.items(0).fields().items(0).value().int32value(), 10);
}

TEST(CriteriaBuilder, RequestsReceivedByMe)
{
    // One fields item holds three conditions on the same column, in this order: the name, the
    // address and the literal text "@user".
    const Criteria criteria = wire::requestsReceivedByCriteria("Jo Smith", "jo@example.org");
    EXPECT_EQ(wire::toNumberedJson(criteria),
              R"({"1":false,"2":[{"3":{"2":[)"
              R"({"2":"v_requests.ReceivedBy","3":7,"4":{"1":"Jo Smith"}},)"
              R"({"2":"v_requests.ReceivedBy","3":7,"4":{"1":"jo@example.org"}},)"
              R"({"2":"v_requests.ReceivedBy","3":7,"4":{"1":"@user"}}]}}]})");
}

} // namespace
