// The hierarchy browser's rules without state: tooltips, insets, the picker's texts and
// buttons, the expand arrow, the narrow rows' look, and what a single tap plans to do.
#include "explorers/hierarchy_browser_rules.h"

#include "hierarchy_builders.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <gtest/gtest.h>

namespace hierarchy_browser_rules_tests {

using namespace explorers;
using hierarchy_testing::idKey;
using hierarchy_testing::node;
using hierarchy_testing::pathKey;
using hierarchy_testing::pathNode;
using hierarchy_testing::treeOf;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using namespace miravolt_api;

// The header is taken by value, so the caller's own stays unchanged and the result can be written
// straight into a table row.
ObjectHeader withCode(ObjectHeader header, const std::string &code)
{
    header.set_codevalue(code);
    return header;
}

// A root here is a key with id 0 and nothing else: no name and no path. Trees keyed by path have
// "/" as their root instead, which the select test below covers separately.
ObjectHeader rootOf(ObjectType type)
{
    ObjectHeader root;
    *root.mutable_objectkey() = idKey(type, 0);
    return root;
}

TEST(HierarchyBrowserRules, TooltipsByTypeAndTheRowsWithoutOne)
{
    // These two are built apart from the table because their empty tooltips come from the header's
    // form: a user known by path, and a group with an id below 0.
    ObjectHeader userWithPath = pathNode(ObjectType_User, "/users/1", "/users/", "Dana");
    ObjectHeader negative = node(ObjectType_AttributeSet, -2, 0, "Standard Defect Attribute Sets");
    // Each row pairs a header with its exact tooltip. The label depends on the type, with a plain
    // ID for those without one of their own, and the code is added on a second line only when it
    // is set. The spacing differs between labels and is part of what is checked.
    struct Case {
        ObjectHeader header;
        QString tooltip;
    } cases[] = {
        {withCode(node(ObjectType_Asset, 12, 2, "Pump"), "P-12"), "Asset ID : 12 \nP-12"},
        {node(ObjectType_Asset, 12, 2, "Pump"), "Asset ID : 12 "},
        {withCode(node(ObjectType_AssetType, 3, 1, "Pump"), "PT"), "Type ID : 3 \nPT"},
        {node(ObjectType_ActionCategory, 4, 0, "Servicing"), "Category ID: 4 "},
        {node(ObjectType_OrganisationUnit, 2, 1, "Water Services"), "Org ID: 2 "},
        {node(ObjectType_Resource, 9, 0, "Fitter"), "Resource ID: 9 "},
        {node(ObjectType_Location, 5, 4, "4 Foundry Lane"), "ID : 5 "},
        {pathNode(ObjectType_Filter, "/Assets/Shared/12", "/Assets/Shared/", "Pumps"), "ID : 12"},
        {pathNode(ObjectType_Query, "/Assets/jane/30", "/Assets/jane/", "Asset costs"), "ID : 30"},
        // A saved filter whose path ends in no id, a folder, a user path, a negative id, a root.
        {pathNode(ObjectType_Filter, "/Assets/Shared/0", "/Assets/Shared/", "Zero"), ""},
        {pathNode(ObjectType_Filter, "/Assets/Shared/", "/Assets/", "Shared"), ""},
        {pathNode(ObjectType_DocumentContainer, "/Plans/", "/", "Plans"), ""},
        {userWithPath, ""},
        {negative, ""},
        {rootOf(ObjectType_Asset), ""},
    };
    // The name is printed on failure because the loop gives the same source line for each case.
    for (const Case &c : cases)
        EXPECT_EQ(treeItemTooltip(c.header), c.tooltip) << c.header.objectname();
}

// The left inset is the only side that varies in workstation mode. Locations, organisation units
// and filters fit 15 per depth less 3 when the organisation root is not shown: depth 1 gives 12,
// depth 2 gives 27, depth 3 gives 42, and depth 0 would give -3, so it becomes 0.
TEST(HierarchyBrowserRules, WorkstationInsetsByTypeInAndOutsideADialog)
{
    // Pairs of rows that differ in a single flag show its effect. An attribute set at depth 2 goes
    // from 60 to 5 inside a dialog, and a location at depth 1 goes from 12 to 20 when the
    // organisation root is shown.
    struct Case {
        ObjectType type;
        int depth;
        bool inDialog;
        bool showOrganisationRoot;
        int left;
    } cases[] = {
        {ObjectType_AttributeSet, 2, true, false, 5},
        {ObjectType_AttributeSet, 2, false, false, 60},
        {ObjectType_Location, 1, false, false, 12}, // the hidden root takes no level
        {ObjectType_Location, 2, true, false, 27},
        {ObjectType_Location, 1, false, true, 20},
        {ObjectType_OrganisationUnit, 0, false, false, 0}, // -3 clamped
        {ObjectType_Filter, 3, false, false, 42},
        {ObjectType_AssetType, 1, true, false, 5},
        {ObjectType_AssetType, 1, false, false, 25},
        {ObjectType_Asset, 3, true, false, 50},
        {ObjectType_DocumentContainer, 0, false, false, 5},
    };
    for (const Case &c : cases) {
        // The third argument turns workstation mode on, and the other three sides are 5 for each
        // case.
        const QMargins insets = wideRowInsets(c.type, c.depth, true, c.inDialog, c.showOrganisationRoot);
        EXPECT_EQ(insets, QMargins(c.left, 5, 5, 5)) << c.type << " depth " << c.depth << " dialog " << c.inDialog;
    }
    // Outside workstation mode every type indents by depth alone.
    EXPECT_EQ(wideRowInsets(ObjectType_Location, 2, false, true, false), QMargins(55, 16, 7, 16));
    EXPECT_EQ(wideRowInsets(ObjectType_Asset, 0, false, false, false), QMargins(5, 16, 7, 16));
    // Narrow rows take no depth at all, since that view shows one branch and not an indented tree;
    // only the mode changes the numbers.
    EXPECT_EQ(narrowRowInsets(true), QMargins(15, 5, 20, 5));
    EXPECT_EQ(narrowRowInsets(false), QMargins(16, 16, 20, 16));
}

TEST(HierarchyBrowserRules, PickerTextsTitlesAndButtons)
{
    EXPECT_EQ(noFacilitiesText(),
              QStringLiteral("No facilities are available for your use.\n\n Contact a Miravolt Administrator to grant you access."));
    // Without a title the type's name is used, and a caller's title replaces the whole text, so
    // the word Selector is not added to it.
    EXPECT_EQ(hierarchySelectorTitle(std::nullopt, ObjectType_AssetType), QStringLiteral("AssetType Selector"));
    EXPECT_EQ(hierarchySelectorTitle(QStringLiteral("Move Asset"), ObjectType_Asset), QStringLiteral("Move Asset"));
    // The id of the view action is also its caption in the picker, so a change of wording here
    // changes both.
    EXPECT_EQ(viewObjectActionId(ObjectType_AttributeSet), QStringLiteral("View AttributeSet"));
    EXPECT_EQ(viewObjectActionId(ObjectType_Asset), QStringLiteral("View Asset"));
    EXPECT_TRUE(viewableObject(ObjectType_AttributeSet));
    EXPECT_FALSE(viewableObject(ObjectType_Location));
    // The two loops cover both answers. A type in the first list gets a picker without a search
    // box, one in the second gets the box.
    for (const ObjectType type : {ObjectType_Asset, ObjectType_AssetType, ObjectType_DocumentContainer})
        EXPECT_TRUE(searchViewHiddenForObjectSelectorDialog(type)) << type;
    for (const ObjectType type : {ObjectType_Location, ObjectType_Function, ObjectType_OrganisationUnit})
        EXPECT_FALSE(searchViewHiddenForObjectSelectorDialog(type)) << type;

    // "Select" needs a node that is no root, with an id or a valid filter id of 1 or more.
    EXPECT_TRUE(defaultSelectEnabled(node(ObjectType_Asset, 3, 2, "Inlet Pump 1")));
    EXPECT_FALSE(defaultSelectEnabled(rootOf(ObjectType_Asset)));
    // An id below 0 marks a group of sets, which can be opened in the tree but not chosen.
    EXPECT_FALSE(defaultSelectEnabled(node(ObjectType_AttributeSet, -2, 0, "Group")));
    // A filter has no number in its key, so its id is read from the end of the path: 12 here. A
    // folder path ends in a slash and the root path is a bare slash, so neither yields an id.
    EXPECT_TRUE(defaultSelectEnabled(pathNode(ObjectType_Filter, "/Assets/Shared/12", "/Assets/Shared/", "Pumps")));
    EXPECT_FALSE(defaultSelectEnabled(pathNode(ObjectType_Filter, "/Assets/Shared/", "/Assets/", "Shared")));
    EXPECT_FALSE(defaultSelectEnabled(pathNode(ObjectType_Filter, "/", "/", "Views")));

    // "Clear" for a header that counts as empty, never for an asset.
    EXPECT_FALSE(selectionCountsAsEmpty(rootOf(ObjectType_Asset), false));
    EXPECT_TRUE(selectionCountsAsEmpty(rootOf(ObjectType_OrganisationUnit), false));
    EXPECT_FALSE(selectionCountsAsEmpty(node(ObjectType_OrganisationUnit, 3, 1, "Facilities"), false));
    // The second argument alone changes the answer for the same action category root: true here,
    // false in the next check.
    EXPECT_TRUE(selectionCountsAsEmpty(rootOf(ObjectType_ActionCategory), false));
    EXPECT_FALSE(selectionCountsAsEmpty(rootOf(ObjectType_ActionCategory), true)) << "a real choice in a list editor";
}

// The root is hidden only when its type is one of those concerned, its name equals the
// organisation's and the last argument is false. Each negative check changes one of these and
// leaves the others alone.
TEST(HierarchyBrowserRules, TheOrganisationRootHidesOnlyForItsTypesAndName)
{
    const ObjectHeader location = node(ObjectType_Location, 0, 0, "Harbourside Council");
    EXPECT_TRUE(hidesOrganisationRoot(location, "Harbourside Council", false));
    EXPECT_FALSE(hidesOrganisationRoot(location, "Harbourside Council", true));
    EXPECT_FALSE(hidesOrganisationRoot(location, std::nullopt, false)) << "no profile never matches";
    EXPECT_FALSE(hidesOrganisationRoot(location, "Bayview Water", false));
    // The name matches, but an asset tree keeps its root: the type has to fit as well.
    EXPECT_FALSE(hidesOrganisationRoot(node(ObjectType_Asset, 0, 0, "Harbourside Council"), "Harbourside Council", false));
    ObjectHeader deleted = node(ObjectType_Asset, 4, 2, "Gone");
    // Status is text, and TRUE is the value that marks a deleted node. Another non-empty text such
    // as Existing does not, so testing for a filled field would be wrong.
    deleted.set_status("TRUE");
    EXPECT_TRUE(isDeletedNode(deleted));
    deleted.set_status("Existing");
    EXPECT_FALSE(isDeletedNode(deleted));
}

TEST(HierarchyBrowserRules, TheExpandArrowByApiVersionTreeAndNode)
{
    // The parent gets no children flag on purpose. Its child is found in the tree itself, and that
    // counts only when the tree is complete.
    ObjectHeader parent = node(ObjectType_Asset, 1, 0, "Plant");
    ObjectHeader leaf = node(ObjectType_Asset, 2, 1, "Pump");
    ObjectHeader hasChildren = node(ObjectType_Asset, 3, 1, "Station");
    hasChildren.set_haschildren(true);
    ObjectHeader folder = pathNode(ObjectType_DocumentContainer, "/Plans/", "/", "Plans");
    ObjectHeader file = pathNode(ObjectType_DocumentContainer, "/Plans/a.pdf", "/Plans/", "a.pdf");
    file.set_isfile(true);
    // The same three nodes make an incomplete and a complete tree, so a different answer for the
    // same header can come only from completeness. The views are named variables because the table
    // below keeps references to them, and they have to outlive it.
    const record::HierarchyListView incomplete(treeOf({parent, leaf, hasChildren}), parent);
    const record::HierarchyListView complete(treeOf({parent, leaf, hasChildren}, ObjectType_Asset, true), parent);
    const record::HierarchyListView documents(treeOf({folder, file}, ObjectType_DocumentContainer, true), folder);
    using K = ExpanderLook::Kind;
    // In a complete tree the children present decide. In an incomplete one the server's flag
    // decides, even against a child that is already loaded: the parent holds two nodes there and
    // still gets a blank. Before 4.3.1 a leaf has a still arrow where later versions leave the
    // space blank.
    struct Case {
        const char *what;
        ObjectHeader header;
        const record::HierarchyListView &view;
        bool from431;
        K kind;
    } cases[] = {
        {"a complete tree's leaf", leaf, complete, true, K::Blank},
        {"a complete tree's parent", parent, complete, true, K::TurningArrow},
        {"no children said", leaf, incomplete, true, K::Blank},
        {"children said", hasChildren, incomplete, true, K::TurningArrow},
        {"a parent of an incomplete tree the server said nothing of", parent, incomplete, true, K::Blank},
        {"a folder", folder, documents, true, K::TurningArrow},
        {"a file", file, documents, true, K::Blank},
        {"a leaf before 4.3.1", leaf, complete, false, K::StillArrow},
        {"a parent before 4.3.1", parent, complete, false, K::TurningArrow},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expanderKind(c.header, c.view, c.from431), c.kind) << c.what;

    // Colours are compared through fromRgba because it keeps the alpha byte, which the plain
    // QColor constructor would drop; both faded colours depend on it.
    const QColor focused = Qt::black;
    // The first flag outranks the others: with it set the arrow is blue although the second and
    // third are set too.
    EXPECT_EQ(expanderColor(true, true, true, false, focused), QColor::fromRgba(0xFF40C4FF));
    EXPECT_EQ(expanderColor(false, true, true, false, focused), QColor(Qt::black));
    // Dark blue is passed here so that a match proves the colour came from the argument and not
    // from a fixed black.
    EXPECT_EQ(expanderColor(false, false, true, false, QColor(Qt::darkBlue)), QColor(Qt::darkBlue));
    // With the first three flags unset the arrow is faded, black at about 45 percent. The fourth
    // flag swaps this for white at 60 percent.
    EXPECT_EQ(expanderColor(false, false, false, false, focused), QColor::fromRgba(0x73000000));
    EXPECT_EQ(expanderColor(false, false, false, true, focused), QColor::fromRgba(0x99FFFFFF));
}

TEST(HierarchyBrowserRules, NarrowRowsGreyTheirAncestorsAndTickTheFocusedRow)
{
    const QColor focused = Qt::black;
    // The third argument decides whether a row marked by the first is greyed: set here, unset two
    // checks below, where the name takes the focused colour. The fourth picks the dark or light
    // grey, as for the arrow.
    EXPECT_EQ(narrowNameColor(true, false, true, false, focused), QColor::fromRgba(0x73000000));
    EXPECT_EQ(narrowNameColor(true, false, true, true, focused), QColor::fromRgba(0x99FFFFFF));
    EXPECT_EQ(narrowNameColor(true, false, false, false, focused), focused) << "the root has the focus";
    EXPECT_EQ(narrowNameColor(false, false, true, false, focused), focused);
    // The first flag puts a tick at the row's end and the second makes it a busy one. Without the
    // first flag the second brings no tick, and the row gets an arrow whose direction follows the
    // third.
    EXPECT_EQ(narrowTrailing(true, true, false), NarrowTrailing::BusyTick);
    EXPECT_EQ(narrowTrailing(true, false, true), NarrowTrailing::Tick);
    EXPECT_EQ(narrowTrailing(false, false, true), NarrowTrailing::LeftArrow);
    EXPECT_EQ(narrowTrailing(false, true, false), NarrowTrailing::RightArrow);
    // The root of this resource tree, id 0, is shown under the type's own word and not under the
    // organisation's name it carries. A node with a real id, such as 21, keeps its name.
    EXPECT_EQ(treeItemName(node(ObjectType_ResourceM, 0, 0, "Harbourside Council")), QStringLiteral("Material"));
    EXPECT_EQ(treeItemName(node(ObjectType_ResourceM, 21, 0, "Pipe fittings")), QStringLiteral("Pipe fittings"));
}

TEST(HierarchyBrowserRules, WhatASingleTapPlansByTypeModeAndOfflineState)
{
    using P = SingleTapPlan::Kind;
    // The key is made from the type alone, which is how an object not yet known to the server
    // looks. The table expects it to open offline and to do nothing online.
    ObjectHeader stashed;
    *stashed.mutable_objectkey() = meta::objectKeyFor(ObjectType_Asset);
    const ObjectHeader asset = node(ObjectType_Asset, 3, 2, "Inlet Pump 1");
    // The view and the map view have the same object type; only the first part of the path tells
    // them apart. The group and the user below differ in the same way.
    const ObjectHeader view = pathNode(ObjectType_Filter, "/Assets/Shared/12", "/Assets/Shared/", "Pumps in poor condition");
    const ObjectHeader mapView = pathNode(ObjectType_Filter, "/MapViews/Shared/7", "/MapViews/Shared/", "Water network");
    const ObjectHeader query = pathNode(ObjectType_Query, "/Assets/jane/30", "/Assets/jane/", "Asset costs");
    const ObjectHeader group = pathNode(ObjectType_User, "/Groups/2", "/Groups/", "Office");
    const ObjectHeader user = pathNode(ObjectType_User, "/users/1", "/users/", "Dana");
    // The kind depends on the header and on two modes. Navigating is true in the browser and false
    // in a picker, where most nodes are only selected, yet views and queries still open. Offline
    // changes an asset from opening directly to opening only if it was downloaded.
    struct Case {
        const char *what;
        ObjectHeader header;
        bool navigating;
        bool offline;
        P kind;
    } cases[] = {
        {"an asset opens", asset, true, false, P::OpenObject},
        {"offline, an asset opens if downloaded", asset, true, true, P::OpenIfDownloaded},
        {"a picker's asset only selects", asset, false, false, P::Nothing},
        {"a view opens its list", view, true, false, P::ShowView},
        {"a picker's view still opens", view, false, false, P::ShowView},
        {"a map view", mapView, true, false, P::ShowView},
        {"a query", query, false, false, P::ShowQueryFilter},
        {"an action category goes to the editor", node(ObjectType_ActionCategory, 7, 0, "Servicing"), true, false,
         P::EditorRecordKey},
        {"the action category root does nothing", node(ObjectType_ActionCategory, 0, 0, "Categories"), true, false,
         P::Nothing},
        {"a labour resource", node(ObjectType_ResourceL, 2, 1, "Fitter"), true, false, P::EditorRecordKey},
        {"a picker's action category selects", node(ObjectType_ActionCategory, 7, 0, "Servicing"), false, false,
         P::Nothing},
        {"a group", group, true, false, P::EditorRecordKey},
        {"a new object offline", stashed, true, true, P::OpenStashed},
        {"a new object online", stashed, true, false, P::Nothing},
        {"a folder of views", pathNode(ObjectType_Filter, "/Assets/Shared/", "/Assets/", "Shared"), true, false, P::Nothing},
    };
    // The third argument says that the tapped row is still shown. It is true throughout the table,
    // so each result comes from the type and the two modes.
    for (const Case &c : cases)
        EXPECT_EQ(singleTapPlan(c.header, c.navigating, true, c.offline).kind, c.kind) << c.what;

    // The plan carries the number at the end of the path: 12 from the view here and 30 from the
    // query below.
    EXPECT_EQ(singleTapPlan(view, true, true, false).filterId, 12);
    EXPECT_FALSE(singleTapPlan(view, true, true, false).mapView);
    EXPECT_TRUE(singleTapPlan(mapView, true, true, false).mapView);
    EXPECT_EQ(singleTapPlan(query, true, true, false).filterId, 30);
    // The tap is acted on after a delay, and by then the row may be gone. The same asset that
    // opens in the table then plans nothing.
    EXPECT_EQ(singleTapPlan(asset, true, false, false).kind, P::Nothing) << "a row no longer shown";
    const SingleTapPlan groupPlan = singleTapPlan(group, true, true, false);
    // The header's type is User, but the editor needs the real kind: the path /Groups/2 gives a
    // Group key with id 2, and /users/1 stays a User.
    EXPECT_EQ(groupPlan.editorKey.objectkey().objecttype(), ObjectType_Group);
    EXPECT_EQ(groupPlan.editorKey.objectkey().int32value(), 2);
    EXPECT_EQ(singleTapPlan(user, true, true, false).editorKey.objectkey().objecttype(), ObjectType_User);
    const SingleTapPlan category = singleTapPlan(node(ObjectType_ResourceE, 12, 11, "Crane truck"), true, true, false);
    EXPECT_EQ(category.editorKey.objectkey().objecttype(), ObjectType_ResourceE);
    // The key takes the node's own id, 12, and not the 11 of its parent.
    EXPECT_EQ(category.editorKey.objectkey().int32value(), 12);
}

} // namespace hierarchy_browser_rules_tests
