#pragma once

// What the home page's dashboard shows, widget-free: the sections of its first card, whether
// the recent items card stands below it and whether the read-from-user-interface bar closes
// the page.

#include <vector>

namespace admin {

enum class DashboardSection { ProfileMobile, LinksGrid, Favourites };

struct DashboardInputs {
    // The device scaffold is modal (no scaffold above, or a narrow width class).
    bool narrow = false;
    // The setting "enable_request_dashboard".
    bool requestDashboard = false;
    bool offline = false;
};

struct DashboardLayout {
    // The first card's sections, top to bottom; the card stands even when it holds none.
    std::vector<DashboardSection> firstCard;
    // The most of the screen's height the favourites section takes (0.35 narrow, 0.5 else).
    double favouritesHeightFactor = 0.5;
    // A second card with the recent items under their own title (not narrow only).
    bool recentItems = false;
    // The read-from-user-interface bar below the scrolling column (not while offline).
    bool readFromUserInterface = false;
};

DashboardLayout dashboardLayout(const DashboardInputs &inputs);

// The recent items card is at most half the screen high.
inline constexpr double recentItemsHeightFactor = 0.5;

} // namespace admin
