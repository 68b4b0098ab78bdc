/*
 * Keeps the fixed list of object types that count as financial utilities and answers whether a
 * given type is among them.
 */
#include "api/helpers/financial_utilities.h"

#include <algorithm>

namespace api {

const std::vector<miravolt_api::ObjectType> &financialUtilitiesTypes()
{
    using namespace miravolt_api;
    static const std::vector<ObjectType> types{ObjectType_ExpiryDateCalculator, ObjectType_ReplacementCostModification,
                                               ObjectType_BatchValuation,       ObjectType_BatchIndexation,
                                               ObjectType_BatchDepreciation,    ObjectType_BatchRollBack,
                                               ObjectType_PostTransactions};
    return types;
}

bool isTypeFinancialUtility(miravolt_api::ObjectType type)
{
    // Both calls return a reference to the same static vector, which is what makes the two
    // iterators comparable.
    return std::ranges::find(financialUtilitiesTypes(), type) != financialUtilitiesTypes().end();
}

} // namespace api
