/*
 * Derives the layout from the inputs alone, keeping nothing between calls.
 */
#include "admin/dashboard_rules.h"

namespace admin {

DashboardLayout dashboardLayout(const DashboardInputs &inputs)
{
    DashboardLayout layout;
    if (inputs.narrow)
        layout.firstCard.push_back(DashboardSection::ProfileMobile);
    if (inputs.narrow && inputs.requestDashboard)
        layout.firstCard.push_back(DashboardSection::LinksGrid);
    if (inputs.requestDashboard)
        layout.firstCard.push_back(DashboardSection::Favourites);
    // Set even when no favourites are listed, so the factor does not tell whether that section is
    // present.
    layout.favouritesHeightFactor = inputs.narrow ? 0.35 : 0.5;
    layout.recentItems = !inputs.narrow;
    layout.readFromUserInterface = !inputs.offline;
    return layout;
}

} // namespace admin
