/*
 * Assembles the criteria messages for list queries: each condition is first put into the form to
 * send, then all go into one item, followed by the predefined sets. The functions keep no state,
 * and the caller's conditions and sets stay unchanged because copies are altered.
 */
#include "wire/forms/criteria_builder.h"

#include <utility>

namespace wire {

using miravolt_api::AnyValue;
using miravolt_api::Criteria;
using miravolt_api::FieldCriterion;

miravolt_api::FieldCriterion conditionToSend(FieldCriterion condition)
{
    // A value that was never set reads as the default message, so it counts as missing just like
    // one present without a member.
    const bool startMissing = condition.value().AnyvalueOneof_case() == AnyValue::ANYVALUEONEOF_NOT_SET;
    const bool endGiven = condition.endvalue().AnyvalueOneof_case() != AnyValue::ANYVALUEONEOF_NOT_SET;
    if (startMissing && endGiven) {
        // Only the two values change places; field name and operator stay as they are.
        condition.mutable_value()->Swap(condition.mutable_endvalue());
        condition.mutable_endvalue()->Clear();
    }
    return condition;
}

Criteria buildCriteria(const std::vector<FieldCriterion> &conditions, bool all, const std::vector<Criteria> &predefinedSets)
{
    Criteria criteria;
    criteria.set_and_(all);
    if (!conditions.empty()) {
        auto *fields = criteria.add_items()->mutable_fields();
        for (const FieldCriterion &condition : conditions)
            *fields->add_items() = conditionToSend(condition);
    }
    // Each set is copied whole and keeps its own and_ flag. Two conditions and one set make two
    // items: one with both fields, one with the group.
    for (const Criteria &set : predefinedSets)
        *criteria.add_items()->mutable_group() = set;
    return criteria;
}

Criteria requestsReceivedByCriteria(const std::string &displayName, const std::string &emailAddress)
{
    std::vector<FieldCriterion> conditions;
    for (const std::string &who : {displayName, emailAddress, std::string("@user")}) {
        FieldCriterion condition;
        condition.set_fieldname("v_requests.ReceivedBy");
        condition.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
        condition.mutable_value()->set_stringvalue(who);
        conditions.push_back(std::move(condition));
    }
    // Passing false makes any one of the three conditions enough.
    return buildCriteria(conditions, false);
}

} // namespace wire
