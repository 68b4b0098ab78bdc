#pragma once

// The registry of custom input configurations: 82 configurations, each made once by its
// factory (record_input_factories.h) on first use, in registry order. The program installs it
// into record::recordInputConfigurations(), which the object record model and the record form
// read; input builders are installed by the factory of their configuration.

#include "form/custom_input_builders.h"
#include "record/record_input_configurations.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace custom_fields {

using RecordInputFactory = record::RecordInputConfiguration (*)();

// The factories, in registry order.
const std::vector<RecordInputFactory> &recordInputFactories();

// The configurations the factories made, built the first time it is asked for and shared
// afterwards.
const record::RecordInputConfigurationsPtr &recordInputConfigurationRegistry();
// How many factory calls the registry has made in this run.
std::size_t recordInputFactoryCalls();

// Installs the registry as the one the record models and forms read, with the inputs this
// library builds (custom_inputs.h).
void installRecordInputRegistry();

// The registry position of the configuration `factory` makes; none for another function.
std::optional<std::size_t> positionOf(RecordInputFactory factory);
// Installs the input builder of the configuration `factory` makes (an empty builder removes
// it). Several configurations share an id, so a builder is bound to its configuration's
// position, not to the id.
void setInputBuilder(RecordInputFactory factory, form::CustomInputBuilder builder);

} // namespace custom_fields
