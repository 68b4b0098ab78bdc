#pragma once

// The input builders of the custom input configurations, by the configuration's position in
// the registry of record::recordInputConfigurations() (ids are not unique, so a builder is
// not installed by id). The custom record fields install them at start-up; a configuration
// without a builder here keeps the input its field's value type selects.

#include <QWidget>

#include <cstddef>
#include <functional>

namespace meta {
class FieldState;
}

namespace form {

// Builds the input of a field; null keeps the input of the value type. `focusTarget` is
// the row that hands its focus on to the input.
using CustomInputBuilder = std::function<QWidget *(meta::FieldState &fieldState, QWidget *focusTarget)>;

// Installs (an empty builder removes) the builder of the configuration at `position`.
void setCustomInputBuilder(std::size_t position, CustomInputBuilder builder);
const CustomInputBuilder *customInputBuilder(std::size_t position);

} // namespace form
