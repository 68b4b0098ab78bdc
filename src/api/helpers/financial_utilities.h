#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <vector>

namespace api {

// The financial tools, in their order: expiry-date calculator, replacement-cost
// modification, batch valuation, indexation, depreciation, roll-back, posting of transactions.
const std::vector<miravolt_api::ObjectType> &financialUtilitiesTypes();
bool isTypeFinancialUtility(miravolt_api::ObjectType type);

} // namespace api
