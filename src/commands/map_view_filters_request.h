#pragma once

// The cached list of map-view filters, "Filters(MapViews)": ViewService.ListFilters of the
// context "MapViews". Reading its state after clearFutureValue of the key loads it again.

#include "meta/future/future_value.h"

#include "miravolt_software/api_v4/view.pb.h"

namespace commands {

inline constexpr auto mapViewFiltersKey = "Filters(MapViews)";

meta::FutureValue<miravolt_api::ListFiltersResult> mapViewFiltersRequest();

} // namespace commands
