#pragma once

// The cached list of map-view filters, "Filters(MapViews)": ViewService.ListFilters of the
// context "MapViews". Reading its state after clearFutureValue of the key loads it again. The
// map pages read the same key: both hold the list of filters, so either may load it.

#include "meta/future/future_value.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <vector>

namespace commands {

inline constexpr auto mapViewFiltersKey = "Filters(MapViews)";

meta::FutureValue<std::vector<miravolt_api::Filter>> mapViewFiltersRequest();

} // namespace commands
