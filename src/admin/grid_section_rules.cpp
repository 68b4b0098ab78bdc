/*
 * Decides which tiles the dashboard offers and supplies their captions, images and proportions, as
 * well as the query behind the user's own requests. The functions keep no state, so a result
 * depends on the arguments alone.
 */
#include "admin/grid_section_rules.h"

#include "query/context_query.h"

namespace admin {

namespace {

// Tests by exclusion: a permission other than these two counts as readable, which would include a
// value added to the enum later.
bool gridSectionRequestsReadable(miravolt_api::Permission permission)
{
    return permission != miravolt_api::Permission_NoAccess && permission != miravolt_api::Permission_NotSet;
}

} // namespace

// The order of the pushes is the order on screen. With Edit permission, online and both settings
// off, all four tiles show; offline drops MyRequests, and the tiles after it move up one place.
std::vector<GridSectionTile> gridSectionTiles(const GridSectionInputs &inputs)
{
    std::vector<GridSectionTile> tiles;
    if (!inputs.hideNewRequestTask && inputs.requestPermission == miravolt_api::Permission_Edit)
        tiles.push_back(GridSectionTile::NewRequest);
    if (!inputs.hideNewRequestTask && gridSectionRequestsReadable(inputs.requestPermission) && !inputs.offline)
        tiles.push_back(GridSectionTile::MyRequests);
    if (gridSectionRequestsReadable(inputs.requestPermission))
        tiles.push_back(GridSectionTile::RequestViews);
    // Pushed in either case, so the list is never empty.
    tiles.push_back(inputs.requestMode ? GridSectionTile::EmptyCell : GridSectionTile::ActionViews);
    return tiles;
}

QString gridSectionCaption(GridSectionTile tile)
{
    switch (tile) {
    case GridSectionTile::NewRequest:
        return QStringLiteral("New Request");
    case GridSectionTile::MyRequests:
        return QStringLiteral("My Requests");
    case GridSectionTile::RequestViews:
        return QStringLiteral("Request Views");
    case GridSectionTile::ActionViews:
        return QStringLiteral("Action Views");
    case GridSectionTile::EmptyCell:
        break;
    }
    return {};
}

QString gridSectionImage(GridSectionTile tile)
{
    switch (tile) {
    case GridSectionTile::ActionViews:
        return QStringLiteral("images/icons/action.png");
    case GridSectionTile::EmptyCell:
        return {};
    default:
        return QStringLiteral("images/icons/request.png");
    }
}

double gridSectionAspectRatio(double screenWidth, bool wideScaffold)
{
    if (!wideScaffold)
        return screenWidth / 200;
    // Beside a wide scaffold 990 pixels give 990 / 330 = 3.0, while 1000 give 1000 / 270, about
    // 3.7.
    return screenWidth / (screenWidth >= 1000 ? 270 : 330);
}

std::string gridSectionUserDisplayName(const std::string &displayName, const std::string &firstName,
                                       const std::string &lastName)
{
    // The blank is added even when one name is missing: "Ann" with no last name gives "Ann ".
    return displayName.empty() ? firstName + " " + lastName : displayName;
}

query::ContextQuery myRequestsQuery(const std::string &displayName, const std::string &username)
{
    query::ContextQuery query = query::ContextQuery::forObjectType(miravolt_api::ObjectType_Request);
    std::vector<miravolt_api::FieldCriterion> receivedBy;
    // Names are not filtered, so three criteria go into the query even when a name is empty or two
    // are equal.
    for (const std::string &name : {displayName, username, std::string("@user")}) {
        miravolt_api::FieldCriterion criterion;
        criterion.set_fieldname("v_requests.ReceivedBy");
        criterion.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
        criterion.mutable_value()->set_stringvalue(name);
        receivedBy.push_back(std::move(criterion));
    }
    query.andAnyField(receivedBy);
    return query;
}

} // namespace admin
