/*
 * Decides which types of view are offered, how a context's view list is loaded and which flags the
 * buttons of the view and query trees get. The answers come from the settings, the session and the
 * installed ViewManagerDependencies as they are at the call, so they must be asked for again when
 * those change. For a list, sentListFiltersQuery completes the query, viewListValue loads and
 * caches its views, and queryForView turns a view into a query for its records.
 */
#include "query/view_manager_rules.h"

#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/text/text_helpers.h"
#include "meta/settings/settings_store.h"
#include "query/global_view_context.h"
#include "query/view_manager_dependencies.h"

#include <QRegularExpression>

#include <cctype>
#include <chrono>

namespace query {

namespace {

bool requestMode()
{
    return meta::getSetting(meta::enableRequestMode).value_or(false);
}

bool requestsPermitted()
{
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    // Only the exact text "No Access" denies; without a session or its summary requests count as
    // permitted.
    return !(session && session->summary() && session->summary()->requestpermission() == "No Access");
}

// Not a coroutine: the call keeps its own copy of the query.
QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>> listFilters(miravolt_api::ListFiltersQuery query)
{
    return api::currentApiClient().call([query](const api::Api &api) { return api.view().listFilters(query); });
}

QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> loadViews(miravolt_api::ListFiltersQuery query)
{
    if (api::SessionDependencies::current().offlineModeActive())
        co_return co_await ViewManagerDependencies::current().fetchViewFilterList(query);
    const meta::Result<miravolt_api::ListFiltersResult> result = co_await listFilters(query);
    if (result.isFailure())
        co_return result.castError<std::vector<miravolt_api::Filter>>();
    std::vector<miravolt_api::Filter> views;
    // A success without a value gives an empty list, not a failure.
    if (result.value())
        views.assign(result.value()->filters().begin(), result.value()->filters().end());
    co_return meta::Result<std::vector<miravolt_api::Filter>>::success(std::move(views));
}

std::string lowerCase(std::string text)
{
    // The cast matters: tolower is undefined for a negative char, which a byte of a non-ASCII
    // letter can be.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<ViewTypeTile> availableViewTypeTiles()
{
    const bool requestOnly = requestMode();
    std::vector<ViewTypeTile> tiles;
    const auto offer = [&](bool available, const char *title, const char *context, miravolt_api::ObjectType type) {
        if (available)
            tiles.push_back({QString::fromUtf8(title), context, type});
    };
    // The order of these calls is the order of the tiles. In request mode only Requests and Asset
    // Inspections can remain, each under its own condition. Title and context may differ ("Map
    // Views", "MapViews"), and currentViewTypeTile compares the context.
    offer(!requestOnly, "Assets", "Assets", miravolt_api::ObjectType_Asset);
    offer(!requestOnly && api::sessionStore().model().enableFeaturesInDevelopment(), "Asset Types", "Types",
          miravolt_api::ObjectType_AssetType);
    offer(!requestOnly, "Actions", "Actions", miravolt_api::ObjectType_Action);
    offer(requestsPermitted(), "Requests", "Requests", miravolt_api::ObjectType_Request);
    offer(!requestOnly, "Defects", "Defects", miravolt_api::ObjectType_Defect);
    offer(meta::getSetting(meta::enableAssetInspections).value_or(false), "Asset Inspections", "Asset Inspections",
          miravolt_api::ObjectType_AssetInspection);
    offer(!requestOnly && api::equalOrNewerThanApiVersion("4.0.2"), "Map Views", "MapViews",
          miravolt_api::ObjectType_MapView);
    return tiles;
}

std::string currentViewContext()
{
    // An object type without a context gives "", which matches none of the offered tiles, as each
    // has a context.
    return ContextQuery::selectContextForObjectType(GlobalViewContext::current().value()).value_or("");
}

std::optional<ViewTypeTile> currentViewTypeTile(const std::vector<ViewTypeTile> &tiles, const std::string &context)
{
    for (const ViewTypeTile &tile : tiles) {
        if (tile.context == context)
            return tile;
    }
    return std::nullopt;
}

void chooseViewTypeTile(const ViewTypeTile &tile)
{
    setViewContextObjectType(tile.objectType);
}

bool showNewViewButton(const std::string &context)
{
    return api::equalOrNewerThanApiVersion("4.3.4") && !api::SessionDependencies::current().offlineModeActive() &&
           context != "MapViews";
}

void newView(const std::string &context)
{
    ViewManagerDependencies::current().showFilterBuilderPage({.context = context});
}

miravolt_api::ListFiltersQuery sentListFiltersQuery(const miravolt_api::ListFiltersQuery &given)
{
    miravolt_api::ListFiltersQuery sent = given;
    // The setting is inverted and replaces whatever the given query held: unset counts as false,
    // so the flag is sent as true, and only a setting of true clears it.
    sent.set_formobile(!meta::getSetting(meta::showAllUserViews).value_or(false));
    return sent;
}

meta::FutureValue<std::vector<miravolt_api::Filter>> viewListValue(const miravolt_api::ListFiltersQuery &sent)
{
    return meta::FutureValue<std::vector<miravolt_api::Filter>>(
        "ViewList(" + sent.context() + ")",
        [sent](std::optional<std::vector<miravolt_api::Filter>>) { return loadViews(sent); }, std::chrono::hours(1),
        meta::PersistValue::InMemory);
}

std::string pascalCase(const std::string &text)
{
    std::string out;
    for (const std::string &word : meta::caseWords(text)) {
        // The words "asset" and "INSPECTIONS" become "AssetInspections". Each word must have at
        // least one character, since substr(1) throws on an empty string.
        out += char(std::toupper(static_cast<unsigned char>(word[0])));
        out += lowerCase(word.substr(1));
    }
    return out;
}

QString emptyViewListText(const std::string &context)
{
    return QStringLiteral("No views for ") + QString::fromStdString(pascalCase(context));
}

bool viewListHasFilterBox(std::size_t views)
{
    // The box appears from the twelfth view on.
    return views > 11;
}

ContextQuery queryForView(const miravolt_api::Filter &view)
{
    // A map view id of 1 or more wins over the filter id. With map view id 0 and filter id 57 the
    // query is for filter 57.
    if (view.mapviewid() < 1)
        return ContextQuery({.filterID = view.filterid(), .withoutDefaultCriteria = true});
    return ContextQuery({.mapViewID = view.mapviewid(), .withoutDefaultCriteria = true});
}

std::string extractOwnerValue(const std::string &keyText)
{
    // "{Owner:crew2}" gives "crew2" in its own letter case. At least one character must follow the
    // colon, so "{owner:}" gives an empty string like a key without an owner.
    static const QRegularExpression owner(QStringLiteral("\\{owner:([^}]+)\\}"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = owner.match(QString::fromStdString(keyText));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

bool isMyNode(const miravolt_api::ObjectKey &key, miravolt_api::ObjectType panelType)
{
    std::string text;
    // Letter case and blanks are dropped first, so "My Views" and "myviews" are found alike,
    // anywhere in the key's text.
    for (char c : lowerCase(meta::objectKeyString(key))) {
        if (c != ' ')
            text += c;
    }
    return text.find("myviews") != std::string::npos ||
           (panelType == miravolt_api::ObjectType_Query && text.find("myqueries") != std::string::npos);
}

std::vector<TreeActionButton> treeActionButtons(miravolt_api::ObjectType panelType, const miravolt_api::ObjectKey &focused)
{
    const bool admin = api::isApplicationAdmin();
    const std::int64_t filterId = meta::getValidFilterId(focused);
    const std::string keyText = meta::objectKeyString(focused);
    bool allowActions = admin;
    if (!admin) {
        const std::optional<miravolt_api::ObjectHeader> node = ViewManagerDependencies::current().hierarchyNode(focused);
        // A node that is not loaded counts as not being a system node, so the filter id alone
        // decides then. Administrators skip this lookup and keep their permission even without a
        // filter.
        allowActions = !(node && node->issystem()) && filterId > 0;
    }
    const bool showFilterButtons = filterId > 0;
    bool allowNew = true;
    if (isMyNode(focused, panelType))
        allowNew = true;
    else if (admin)
        allowNew = filterId == 0 && !extractOwnerValue(lowerCase(keyText)).empty();
    const bool queries = panelType == miravolt_api::ObjectType_Query;
    // In the query tree the first flag of Edit and Delete is true even where allowActions is
    // false; their second flag still needs a filter. Copy follows allowActions in both trees, and
    // Assign or Move is for administrators.
    return {
        {QStringLiteral("New"), true, allowNew},
        {QStringLiteral("Edit"), queries || allowActions, filterId > 0},
        {QStringLiteral("Delete"), queries || allowActions, filterId > 0},
        {QStringLiteral("Copy"), allowActions, filterId > 0},
        {queries ? QStringLiteral("Assign") : QStringLiteral("Move"), allowActions && admin, showFilterButtons},
        {QStringLiteral("Open in new tab"), true, true},
    };
}

} // namespace query
