#pragma once

// The rules of the view manager, the view list and the view and query trees, kept apart
// from the widgets that show them: which view types are offered, when a new view may be
// made, the view list's query, texts and chosen query, and the enable rules of the trees'
// action bars.

#include "meta/future/future_value.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace query {

struct ViewTypeTile {
    QString title;
    std::string context;
    miravolt_api::ObjectType objectType;
};

// The view-type tiles offered now, in their fixed order.
std::vector<ViewTypeTile> availableViewTypeTiles();
// The context name of the global view context ("" for a type without one).
std::string currentViewContext();
// The first offered tile of `context`; none when no tile matches.
std::optional<ViewTypeTile> currentViewTypeTile(const std::vector<ViewTypeTile> &tiles, const std::string &context);
// Makes the tile's type the global view context.
void chooseViewTypeTile(const ViewTypeTile &tile);
inline const QString viewTypeTooltip = QStringLiteral("Select view type");
// "New view" is offered from API 4.3.4, online, and not for map views.
bool showNewViewButton(const std::string &context);
// Opens the filter builder for a new view of `context`.
void newView(const std::string &context);

// The query the view list sends: `given` with ForMobile = not showAllUserViews.
miravolt_api::ListFiltersQuery sentListFiltersQuery(const miravolt_api::ListFiltersQuery &given);
// The views of the query's context: key "ViewList(<context>)", an hour old at most; offline
// the views stored offline, online one ListFilters.
meta::FutureValue<std::vector<miravolt_api::Filter>> viewListValue(const miravolt_api::ListFiltersQuery &sent);
// "Asset Inspections" gives "AssetInspections".
std::string pascalCase(const std::string &text);
// "No views for AssetInspections".
QString emptyViewListText(const std::string &context);
inline const QString viewListHint = QStringLiteral("Select View List");
// More than 11 views get a filter box.
bool viewListHasFilterBox(std::size_t views);
// The query of a chosen view: by map view id when it has one, else by filter id, both
// without the context's default criteria.
ContextQuery queryForView(const miravolt_api::Filter &view);

// The owner tag of a node key's text ("{owner:Jane}"), any letter case; "" without one.
std::string extractOwnerValue(const std::string &keyText);
// A node of the user's own views (or, for queries, own queries).
bool isMyNode(const miravolt_api::ObjectKey &key, miravolt_api::ObjectType panelType);

// One button of a tree's action bar.
struct TreeActionButton {
    QString label;
    bool shown = false;
    bool enabled = false;
};
// The buttons of the views tree (panelType Filter) or of the queries tree (Query) for the
// focused key, in order: New, Edit, Delete, Copy, Move or Assign, Open in new tab.
std::vector<TreeActionButton> treeActionButtons(miravolt_api::ObjectType panelType,
                                                const miravolt_api::ObjectKey &focused);

} // namespace query
