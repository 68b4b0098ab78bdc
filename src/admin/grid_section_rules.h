#pragma once

// The dashboard's quick links, widget-free: which tiles show, how wide they stand to how high
// they are, and the query of the user's own requests.

#include "miravolt_software/api_v4/enums.pb.h"

#include <QString>

#include <string>
#include <vector>

namespace query {
class ContextQuery;
}

namespace admin {

enum class GridSectionTile { NewRequest, MyRequests, RequestViews, ActionViews, EmptyCell };

struct GridSectionInputs {
    miravolt_api::Permission requestPermission = miravolt_api::Permission_NotSet;
    // The system setting "HideNewRequestTask"; off until it has loaded or when its load failed.
    bool hideNewRequestTask = false;
    bool offline = false;
    // The setting "enable_request_mode".
    bool requestMode = false;
};

// The tiles in their order; in request-only mode an empty cell stands in the last place.
std::vector<GridSectionTile> gridSectionTiles(const GridSectionInputs &inputs);
QString gridSectionCaption(GridSectionTile tile);
// The image of a tile (none for the empty cell).
QString gridSectionImage(GridSectionTile tile);

// A tile's width over its height: the screen width over 200, beside a wide scaffold over 270
// from 1000 pixels and over 330 below.
double gridSectionAspectRatio(double screenWidth, bool wideScaffold);

// The name the user's requests are received by: the display name, else the first and last
// names with a blank between.
std::string gridSectionUserDisplayName(const std::string &displayName, const std::string &firstName,
                                       const std::string &lastName);
// The requests received by the display name, by the user name or by "@user".
query::ContextQuery myRequestsQuery(const std::string &displayName, const std::string &username);

} // namespace admin
