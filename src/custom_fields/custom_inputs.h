#pragma once

// The inputs of the custom input registry that this library builds, installed by the
// position of their configuration (custom_fields::setInputBuilder).

namespace custom_fields {

// Installs the builders of a request's response standard action, the asset's overall condition, its current inspection summary, a
// defect's severity, score and response date, a standard defect's default severity, the
// notes of an action's defects, the
// inspection date of assets and defects, the asset's inspection histories and due dates, and
// the cycle and the frequencies by asset priority of standard inspections, the summary fields,
// option lists and filters of the financial tools, a logbook's readings, the form
// configuration of standard actions and standard defects, and the standard master action,
// selection method and mark-as-completed inputs of master actions, and the valuation inputs of
// assets, asset types and completions (valuation_inputs.h).
void installCustomInputs();

} // namespace custom_fields
