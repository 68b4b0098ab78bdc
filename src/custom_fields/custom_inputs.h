#pragma once

// The inputs of the custom input registry that this library builds, installed by the
// position of their configuration (custom_fields::setInputBuilder).

namespace custom_fields {

// Installs the builders of the asset's overall condition, its current inspection summary and
// the inspection date of assets and defects.
void installCustomInputs();

} // namespace custom_fields
