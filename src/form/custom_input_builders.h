#pragma once

// The input builders of the custom input configurations, by configuration id. The custom
// record fields fill it at start-up; a configuration without a builder here keeps the input
// its field's value type selects.

#include <QWidget>

#include <functional>
#include <string>

namespace meta {
class FieldState;
}

namespace form {

// Builds the input of a field; null keeps the input of the value type. `focusTarget` is
// the row that hands its focus on to the input.
using CustomInputBuilder = std::function<QWidget *(meta::FieldState &fieldState, QWidget *focusTarget)>;

// Installs (an empty builder removes) the builder of `configurationId`.
void setCustomInputBuilder(const std::string &configurationId, CustomInputBuilder builder);
const CustomInputBuilder *customInputBuilder(const std::string &configurationId);

} // namespace form
