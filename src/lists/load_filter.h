#pragma once

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>

namespace lists {

// The saved filter with `filterId`: one ViewService.ListFilters for that id, the filter whose
// FilterID matches; none on failure.
QCoro::Task<std::optional<miravolt_api::Filter>> loadFilter(std::int32_t filterId);

} // namespace lists
