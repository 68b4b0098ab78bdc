/*
 * Builds the list queries of the financial utilities by starting from a server context and, for
 * saved filters, adding one equality criterion on their stored context.
 */
#include "query/financial_utils_queries.h"

namespace query {

ContextQuery buildContextQueryForBatchRollBack()
{
    return ContextQuery::forContext("RollBack");
}

ContextQuery buildContextQueryForFinancialUtilsObjectType(miravolt_api::ObjectType type, std::string context)
{
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("tblFilter.Context");
    criterion.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    // A type without a list context still gets the criterion, so its list is not left
    // unrestricted.
    criterion.mutable_value()->set_stringvalue(ContextQuery::selectContextForObjectType(type).value_or(""));
    ContextQuery query = ContextQuery::forContext(std::move(context));
    query.andAllFields({criterion});
    return query;
}

} // namespace query
