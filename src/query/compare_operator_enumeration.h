#pragma once

// The server's description of the compare operators, which the operator drop-downs list in
// its order with its captions.

#include "meta/future/future_value.h"

#include "miravolt_software/api_v4/enumeration.pb.h"

#include <QString>

namespace query {

// DescribeEnumeration of EnumerationType_CompareOperator, cached for an hour under the
// enumeration type's name.
meta::FutureValue<miravolt_api::Enumeration> compareOperatorEnumeration();
// An entry's label: its caption when the description gives one, else its name.
QString enumerationItemLabel(const miravolt_api::EnumerationItem &item);

} // namespace query
