#pragma once

namespace actions {

// Registers the "Estimates and Costs" tab's two views with the object pages: the workstation
// grid and the narrow table, each inside the record's leave guard.
void installEstimatesAndCostsViews();

} // namespace actions
