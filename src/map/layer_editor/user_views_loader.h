#pragma once

// The user views that can become a map view's layers: the views of the five view contexts,
// asked for one context after another and joined in context order.

#include "meta/future/future_value.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>

#include <functional>
#include <string>
#include <vector>

namespace map {

using ListFiltersCall =
    std::function<QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>>(miravolt_api::ListFiltersQuery)>;

// "ViewList(AllContexts, forMobile: true)" or "… false)".
std::string userViewsKey(bool forMobile);
// Only the views marked as available to mobile unless the device lists all of them.
bool userViewsForMobile();
// ViewService/ListFilters through the current API client.
ListFiltersCall liveListFilters();

// The joined views, loaded again by every new input (maximum age zero). A context whose call
// fails adds nothing; when every call fails the value is the last failure.
meta::FutureValue<std::vector<miravolt_api::Filter>> userViewsValue(bool forMobile, ListFiltersCall call = {});

} // namespace map
