#pragma once

// What the hierarchy browser's tests share: recorders of everything a browser reaches outside
// its tree, and the rows of a browser as one text.

#include "explorers/hierarchy_browser_dependencies.h"
#include "explorers/hierarchy_browser_state.h"
#include "meta/keys/object_key.h"
#include "record/hierarchy.h"

#include "support/fixture_server.h"

#include "hierarchy_builders.h"

#include <QJsonArray>
#include <QJsonObject>

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace hierarchy_browser_testing {

// The requests of every ListHierarchyNodes call the fixture server has journaled.
inline std::vector<QJsonObject> hierarchyRequests(testing_support::FixtureServer &server)
{
    std::vector<QJsonObject> out;
    for (const QJsonValue &call : server.journal(QStringLiteral("ViewService/ListHierarchyNodes")))
        out.push_back(call.toObject()["request"].toObject());
    return out;
}

// A tree of `type` whose root is named `rootName`, as the store keeps it.
inline record::Hierarchy namedTree(const std::vector<miravolt_api::ObjectHeader> &headers,
                                   miravolt_api::ObjectType type, bool complete,
                                   const std::string &rootName = "Harbourside Council")
{
    miravolt_api::ObjectHeader root;
    *root.mutable_objectkey() = meta::rootObjectKeyForType(type).value_or(hierarchy_testing::idKey(type, 0));
    root.set_objectname(rootName);
    return record::Hierarchy::empty(root).updateAll(headers, complete, false);
}

// The register: a plant with a station of three assets (the first with an icon and a code),
// a main, and a depot with a workshop.
inline std::vector<miravolt_api::ObjectHeader> plant()
{
    using hierarchy_testing::asset;
    miravolt_api::ObjectHeader pump = asset(3, 2, "Inlet Pump 1");
    pump.set_icondata(R"({"FontStyle":{"Size":20,"CodePoint":59500,"FontPackage":"material_icons"}})");
    pump.set_codevalue("WTP-01-PS-N-P1");
    return {asset(1, 0, "Harbourside Water Treatment Plant"), asset(2, 1, "Pump Station North"), pump,
            asset(4, 2, "Inlet Pump 2"), asset(5, 2, "Outlet Valve A"), asset(6, 1, "Trunk Main 300mm"),
            asset(7, 0, "Depot"), asset(8, 7, "Workshop")};
}

// Places: a town with two streets, one with a house.
inline std::vector<miravolt_api::ObjectHeader> places()
{
    using hierarchy_testing::node;
    using miravolt_api::ObjectType_Location;
    return {node(ObjectType_Location, 1, 0, "Harbourside"), node(ObjectType_Location, 2, 1, "Quay Road"),
            node(ObjectType_Location, 3, 2, "12 Quay Road"), node(ObjectType_Location, 4, 1, "Foundry Lane")};
}

// Each call as one line: "object Inlet Pump 1 Asset(3) icon", "list Pumps filter 12 …".
struct BrowserRecorder {
    std::vector<std::string> calls;
    bool offline = false;
    bool availableLocally = false;
    std::optional<explorers::StashedObject> stashed;
    bool workstation = true;
    bool from431 = true;
    std::optional<std::string> organisation = std::string("Harbourside Council");

    explorers::HierarchyBrowserDependencies dependencies()
    {
        explorers::HierarchyBrowserDependencies d;
        d.showObject = [this](QObject *, QString title, meta::RecordKey key, std::optional<widgets::IconSpec> icon) {
            calls.push_back("object " + title.toStdString() + " " + key.storageKey() + (icon ? " icon" : ""));
        };
        d.showList = [this](QObject *, QString title, query::ContextQuery query, shell::ListRouteOptions options) {
            calls.push_back("list " + title.toStdString() + " filter " + std::to_string(query.filterID().value_or(0)) +
                            (query.withoutDefaultCriteria() ? " withoutDefaultCriteria" : "") +
                            (options.filterMode ? " filterMode" : "") + " context " +
                            options.filterContext.value_or("(none)"));
        };
        d.showMapView = [this](QObject *, int id) { calls.push_back("map view " + std::to_string(id)); };
        d.showFilterBuilderPage = [this](QObject *, QString context, shell::FilterBuilderRouteOptions options) {
            calls.push_back("filter builder '" + context.toStdString() + "' " + std::to_string(options.filterId) + " " +
                            (options.objectKey ? meta::objectKeyString(*options.objectKey) : std::string("-")) +
                            (options.filterType == miravolt_api::QueryBuilderFilter ? " QueryBuilderFilter" : ""));
        };
        d.showInformation = [this](const QString &message) { calls.push_back("info " + message.toStdString()); };
        d.offlineModeActive = [this] { return offline; };
        d.isAvailableInLocalDB = [this](miravolt_api::ObjectKey) -> QCoro::Task<bool> { co_return availableLocally; };
        d.stashedObject = [this](miravolt_api::ObjectKey) -> QCoro::Task<std::optional<explorers::StashedObject>> {
            co_return stashed;
        };
        d.showError = [this](QObject *, const meta::FailurePtr &failure) {
            calls.push_back("error " + failure->message().value_or(std::string()));
        };
        d.clearPreferredDocumentLocation = [this] { calls.push_back("clear preferred_document_location"); };
        d.organisationName = [this] { return organisation; };
        d.apiAtLeast = [this](const char *) { return from431; };
        d.workstation = [this] { return workstation; };
        return d;
    }

    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// The rows in order: a node's name, "*" when selected, "<" before it when it comes before the
// focused row, "+" after it when expanded; hidden rows in parentheses; the status rows' texts;
// the spacer left out.
inline std::string rowsText(const explorers::HierarchyBrowserState &state)
{
    using Kind = explorers::HierarchyBrowserRow::Kind;
    std::string out;
    for (const explorers::HierarchyBrowserRow &row : state.rows()) {
        std::string text;
        switch (row.kind) {
        case Kind::Node:
        case Kind::GoBack:
            text = (row.item.isBefore ? "<" : "") +
                   (row.kind == Kind::GoBack ? std::string("Go Back") : row.item.header->objectname()) +
                   (row.expanded ? "+" : "") + (row.selected ? "*" : "");
            break;
        case Kind::Hidden:
            text = "(" + row.item.header->objectname() + ")";
            break;
        case Kind::Loading:
            text = "Loading ...";
            break;
        case Kind::NoChildren:
            text = "no children";
            break;
        case Kind::Spacer:
            continue;
        }
        out += (out.empty() ? "" : ",") + text;
    }
    return out;
}

} // namespace hierarchy_browser_testing
