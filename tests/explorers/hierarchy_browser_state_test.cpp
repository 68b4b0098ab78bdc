// The hierarchy browser's state over trees the store already holds, on the fake clock, with
// recorders for the routes, the snack bar, offline mode and the error dialog: opening on a
// node, the narrow branch view, taps and double taps, offline taps, the hidden organisation
// root, empty and loading lists, the filter, the arrow's turn, store notifications and
// failures, and rows that are inserted and removed, never reset.
#include "explorers/hierarchy_browser_state.h"
#include "explorers/hierarchy_store.h"
#include "explorers/object_list_editor_view_provider.h"

#include "lists/filtered_list_controller.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_store.h"
#include "record/hierarchy_actions.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "hierarchy_browser_test_support.h"
#include "hierarchy_builders.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace hierarchy_browser_state_tests {

using namespace std::chrono_literals;
using explorers::HierarchyBrowserOptions;
using explorers::HierarchyBrowserState;
using explorers::HierarchyListItemData;
using hierarchy_browser_testing::BrowserRecorder;
using hierarchy_browser_testing::namedTree;
using hierarchy_browser_testing::places;
using hierarchy_browser_testing::plant;
using hierarchy_browser_testing::rowsText;
using hierarchy_testing::asset;
using hierarchy_testing::idKey;
using hierarchy_testing::node;
using hierarchy_testing::pathKey;
using hierarchy_testing::pathNode;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using testing_support::processPendingEvents;
using namespace miravolt_api;

// Each test plants a tree in the store under its root's key, opens a real browser state on it,
// drives it with taps, filter texts or store notifications, and then compares two texts: the rows
// as rowsText() writes them and the outside calls the recorder took. Time moves only through the
// fake clock, so a delayed tap needs clock.advance(), while work posted to the event loop needs
// processPendingEvents(). Expansion and focus outlive a browser in the shared store, so the order
// in which a test opens its browsers matters.
class HierarchyBrowserStateTest : public ::testing::Test {
protected:
    // The tree is filed under its root's object key. namedTree() and wide() both take that key
    // from rootObjectKeyForType(), which is how a browser opened with wide() finds the tree
    // planted here.
    void cache(const record::Hierarchy &tree)
    {
        store().updateHierarchyByKey(record::HierarchyStoreKey::fromObjectKey(tree.root().objectkey()), tree);
    }
    // Returns a settled browser: the context is set before start(), and the pending events run
    // afterwards, so work that waits for the first frame is done by the time the test reads rows.
    // A test that needs the state before that frame must call start() itself.
    std::unique_ptr<HierarchyBrowserState> open(HierarchyBrowserOptions options)
    {
        auto state = std::make_unique<HierarchyBrowserState>(std::move(options));
        state->setContext(&context);
        state->start();
        processPendingEvents();
        return state;
    }
    // The default empty key means that no node is asked for. A type without a root key gets an
    // empty hierarchyKey.
    HierarchyBrowserOptions wide(ObjectType type, ObjectKey selected = {})
    {
        return {.selectedItem = std::move(selected),
                .hierarchyKey = meta::rootObjectKeyForType(type).value_or(ObjectKey()),
                .isWide = true};
    }
    // The row item of the node named `name`.
    static HierarchyListItemData item(const HierarchyBrowserState &state, const std::string &name)
    {
        // Status rows have no header, hence the check before the name is read. Hidden rows do have
        // one and are found too, and of two nodes with the same name the first row wins. The item
        // is returned by value, so a test may keep it while the rows change.
        for (const explorers::HierarchyBrowserRow &row : state.rows())
            if (row.item.header && row.item.header->objectname() == name)
                return row.item;
        // Throwing with the present rows in the message makes a wrong name or a collapsed parent
        // show as such, not as a later odd result.
        throw std::runtime_error("no row " + name + " in " + rowsText(state));
    }
    explorers::HierarchyStore &store() { return hierarchies.store(); }

    // Members are destroyed in reverse order, so the dependencies go before the recorder that
    // their lambdas point to. Browsers are locals of the tests and are gone before any of these.
    testing_support::FakeClock clock;
    explorers::ScopedHierarchyStore hierarchies;
    BrowserRecorder recorder;
    // The lambdas read the recorder's flags when they are called, so a test can change offline,
    // stashed or organisation after this line and still have an effect.
    explorers::ScopedHierarchyBrowserDependencies dependencies{recorder.dependencies()};
    QObject context;
};

// Contrasts the two ways of opening on a cached tree: an explorer leaves its expansion behind in
// the store, and a picker does not take it over.
TEST_F(HierarchyBrowserStateTest, APickerOnACachedNodeCollapsesEveryOtherBranchAndOpensOnlyItsPath)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    // A browser left the depot open and the focus on it.
    auto explorer = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 8)));
    // Siblings are ordered by name, not by their place in plant(): the depot, key 7, comes before
    // the plant, key 1. "<" marks the rows above the focused workshop.
    EXPECT_EQ(rowsText(*explorer), "<Register+,<Depot+,Workshop*,Harbourside Water Treatment Plant");
    // Destroying the explorer leaves its view in the store, so the picker starts from a tree whose
    // depot is open.
    explorer.reset();

    HierarchyBrowserOptions options = wide(ObjectType_Asset, idKey(ObjectType_Asset, 3));
    options.isPicker = true;
    auto picker = open(options);
    // The path to key 3 runs 0, 1, 2, so those three nodes are open, and the depot has lost its
    // "+". Inlet Pump 2 follows the focused row and has no "<".
    EXPECT_EQ(rowsText(*picker), "<Register+,<Depot,<Harbourside Water Treatment Plant+,<Pump Station North+,Inlet Pump 1*,"
                                 "Inlet Pump 2,Outlet Valve A,Trunk Main 300mm");
    EXPECT_TRUE(recorder.take().empty()) << "opening opens nothing";
}

TEST_F(HierarchyBrowserStateTest, WithoutASelectedKeyAndRootFocusOffTheFocusStaysOffTheRoot)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    HierarchyBrowserOptions options = wide(ObjectType_Asset);
    options.setRootFocus = false;
    options.isPicker = true;
    auto state = open(options);
    ASSERT_TRUE(state->listView());
    // No focus is a focus entry with an empty key, whose type is ObjectType_None, and not a null
    // pointer.
    EXPECT_EQ(state->listView()->focus().objectkey().objecttype(), ObjectType_None);
    EXPECT_EQ(rowsText(*state), "Register") << "nothing selected, the root collapsed";

    // With the root focus the root is selected.
    record::clearHierarchy.dispatch(idKey(ObjectType_Asset, 0));
    processPendingEvents();
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto focused = open(wide(ObjectType_Asset));
    EXPECT_EQ(rowsText(*focused), "Register*");
}

// The focus must never point at a node the tree no longer has: when a purging load drops the
// focused key, the root takes the focus.
TEST_F(HierarchyBrowserStateTest, APurgingLoadThatLostTheFocusedNodeFocusesTheRoot)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto state = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 8)));
    // A purging branch load (the tree is complete, so nothing is sent) ...
    state->loadBranch(item(*state, "Workshop"), true, false);
    // ... whose answer no longer holds the workshop.
    std::vector<ObjectHeader> without = plant();
    // The workshop, key 8, is the last header of plant(), so removing the last one removes exactly
    // the focused node.
    without.pop_back();
    state->updateListView(namedTree(without, ObjectType_Asset, true, "Register"));
    EXPECT_TRUE(meta::isRootObjectKey(state->listView()->focus().objectkey()));
    // Read rootSelected() with care: it is false while the root has the focus and true while a
    // node below it has, as the narrow layout's test shows from both sides.
    EXPECT_FALSE(state->rootSelected());
}

// Follows the focus down one branch, from the root to a town to a street. At each step the rows
// are the ancestors, the focused node and its children; the focused node's siblings are left out.
TEST_F(HierarchyBrowserStateTest, TheNarrowLayoutShowsTheFocusedBranchWithGreyAncestorsAndATick)
{
    cache(namedTree(places(), ObjectType_Location, true));
    HierarchyBrowserOptions options = wide(ObjectType_Location);
    options.isWide = false;
    auto state = open(options);
    // With the focus on the root, the narrow layout gives the root no row of its own.
    EXPECT_EQ(rowsText(*state), "Harbourside") << "the root's children";
    EXPECT_FALSE(state->rootSelected());

    state->narrowTap(item(*state, "Harbourside"));
    EXPECT_EQ(rowsText(*state), "<Go Back,Harbourside*,Foundry Lane,Quay Road")
        << "the organisation root the wide layout hides reads Go Back";
    state->narrowTap(item(*state, "Quay Road"));
    // Foundry Lane is gone because it is a sibling of the focused street, and Harbourside has
    // turned from the focused row into an ancestor.
    EXPECT_EQ(rowsText(*state), "<Go Back,<Harbourside,Quay Road*,12 Quay Road");
    EXPECT_TRUE(state->rootSelected());
    // Row 0 is Go Back, so row 1 is Harbourside: before the focus and not selected, the two
    // conditions besides rootSelected() that the colour is worked out from.
    const explorers::HierarchyBrowserRow &ancestor = state->rows()[1];
    EXPECT_EQ(explorers::narrowNameColor(ancestor.item.isBefore, ancestor.selected, state->rootSelected(), false, Qt::black),
              QColor::fromRgba(0x73000000)) << "grey while a node other than the root has the focus";
    EXPECT_EQ(explorers::narrowTrailing(true, state->isLoading(), false), explorers::NarrowTrailing::Tick);
    // The flag is set on the store's own entry and no notification is sent. isLoading() still sees
    // it, so the tick turns busy without the rows being rebuilt.
    store().getHierarchyByKey(state->storeKey())->hierarchy.setLoading(true);
    EXPECT_EQ(explorers::narrowTrailing(true, state->isLoading(), false), explorers::NarrowTrailing::BusyTick);
}

// A tap focuses at once but opens only after 200 ms, which leaves time for a second tap to turn
// the pair into a toggle.
TEST_F(HierarchyBrowserStateTest, OneTapOpensAfter200MsTwoQuickTapsToggleAndTwoSlowTapsOpenTwice)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto state = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 3)));
    // The trailing "icon" comes from the icon data that plant() gives to this pump alone.
    const std::string opened = "object Inlet Pump 1 (RecordType.Object,Asset(3),null,null,) icon";

    state->tap(item(*state, "Inlet Pump 1"));
    EXPECT_TRUE(state->rows()[std::size_t(state->model()->indexOf(idKey(ObjectType_Asset, 3)))].selected)
        << "every tap focuses at once";
    // 199 ms and then 1 ms pin the limit at exactly 200 ms: nothing has opened just before it, one
    // route has opened on it.
    clock.advance(199ms);
    EXPECT_TRUE(recorder.take().empty());
    clock.advance(1ms);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{opened});

    // The second tap comes after 150 ms, inside the 200 ms, so it cancels the waiting open. The
    // 400 ms that follow would bring out an open that was still pending.
    state->tap(item(*state, "Pump Station North"));
    clock.advance(150ms);
    state->tap(item(*state, "Pump Station North"));
    clock.advance(400ms);
    EXPECT_TRUE(recorder.take().empty()) << "a double tap opens nothing";
    // The station was open as the path to Inlet Pump 1, so the toggle closes it and its three
    // assets leave the rows.
    EXPECT_EQ(rowsText(*state), "<Register+,<Depot,<Harbourside Water Treatment Plant+,Pump Station North*,Trunk Main 300mm")
        << "it toggles the node";

    // At 300 ms the first tap has already opened its object at 200 ms, so the second counts as a
    // new single tap. The depot stays collapsed, which the rows after the long press confirm.
    state->tap(item(*state, "Depot"));
    clock.advance(300ms);
    state->tap(item(*state, "Depot"));
    clock.advance(300ms);
    EXPECT_EQ(recorder.take().size(), 2u) << "taps 300 ms apart open twice";

    state->longPress(item(*state, "Depot"));
    clock.advance(400ms);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(rowsText(*state), "<Register+,Depot*,Harbourside Water Treatment Plant+,Pump Station North,Trunk Main 300mm")
        << "a long press toggles nothing";
}

// In these trees a tap opens no route; it hands the tapped record to the provider that the editor
// beside the tree reads.
TEST_F(HierarchyBrowserStateTest, ANavigatingEditorTreeSetsTheEditorsRecordAfterTheFrame)
{
    explorers::ObjectListEditorViewProvider provider;
    // The provider must hang on the context before the tap, because the browser gets the same
    // context in open() and has no other way to reach it.
    meta::provide(&context, &provider);
    QSignalSpy told(&provider, &explorers::ObjectListEditorViewProvider::changed);
    cache(namedTree({node(ObjectType_ActionCategory, 7, 0, "Servicing")}, ObjectType_ActionCategory, true));
    auto categories = open(wide(ObjectType_ActionCategory));
    categories->tap(item(*categories, "Servicing"));
    // Two waits are needed: the clock brings the tap to its 200 ms, and the event loop then runs
    // the step that sets the record after the frame.
    clock.advance(200ms);
    processPendingEvents();
    // Exactly one change is told, so opening the browser and moving the focus do not set a record
    // by themselves.
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(provider.currentHierarchicalViewRecordKey().objectkey().objecttype(), ObjectType_ActionCategory);
    EXPECT_EQ(provider.currentHierarchicalViewRecordKey().objectkey().int32value(), 7);

    cache(namedTree({pathNode(ObjectType_User, "/Groups/", "/", "Groups"), pathNode(ObjectType_User, "/Groups/2", "/Groups/", "Office"),
                     pathNode(ObjectType_User, "/Users/", "/", "Users"), pathNode(ObjectType_User, "/Users/1", "/Users/", "Dana")},
                    ObjectType_User, true));
    auto accounts = open(wide(ObjectType_User, pathKey(ObjectType_User, "/Groups/2")));
    accounts->tap(item(*accounts, "Office"));
    clock.advance(200ms);
    processPendingEvents();
    // The accounts tree has path keys of type User even for groups. The tap turns "/Groups/2" into
    // the key Group(2), so the editor gets the type of the record and not that of the tree.
    EXPECT_EQ(provider.currentHierarchicalViewRecordKey().objectkey().objecttype(), ObjectType_Group);
    EXPECT_EQ(provider.currentHierarchicalViewRecordKey().objectkey().int32value(), 2);
    EXPECT_TRUE(recorder.take().empty()) << "nothing else opens";
}

// A picker reports each tap through onSelectionChanged. Saved views, map views and queries open as
// well; folders and assets do not.
TEST_F(HierarchyBrowserStateTest, APickersTapOnlySelectsButSavedViewsAndQueriesStillOpen)
{
    std::vector<ObjectHeader> views{pathNode(ObjectType_Filter, "/Assets/", "/", "Assets"),
                                    pathNode(ObjectType_Filter, "/Assets/Shared/", "/Assets/", "Shared"),
                                    pathNode(ObjectType_Filter, "/Assets/Shared/12", "/Assets/Shared/", "Pumps in poor condition"),
                                    pathNode(ObjectType_Filter, "/MapViews/", "/", "Map Views"),
                                    pathNode(ObjectType_Filter, "/MapViews/Shared/", "/MapViews/", "Shared maps"),
                                    pathNode(ObjectType_Filter, "/MapViews/Shared/7", "/MapViews/Shared/", "Water network")};
    // Index 2 is "Pumps in poor condition". The context set here is the one that the list route
    // below must carry.
    views[2].set_context("Assets");
    cache(namedTree(views, ObjectType_Filter, true));
    std::vector<std::string> selected;
    // Opening on the map view opens its folders, and setFocus() below opens those of the list view
    // too. Both leaves then have rows, without which item() would throw.
    HierarchyBrowserOptions options = wide(ObjectType_Filter, pathKey(ObjectType_Filter, "/MapViews/Shared/7"));
    options.isPicker = true;
    options.onSelectionChanged = [&](const ObjectHeader &header) { selected.push_back(header.objectname()); };
    auto state = open(options);
    state->setFocus(pathKey(ObjectType_Filter, "/Assets/Shared/12"));
    processPendingEvents();

    state->tap(item(*state, "Pumps in poor condition"));
    clock.advance(200ms);
    state->tap(item(*state, "Water network"));
    clock.advance(200ms);
    state->tap(item(*state, "Shared"));
    clock.advance(200ms);
    // The numbers are the last parts of the paths: "/Assets/Shared/12" gives filter 12 and
    // "/MapViews/Shared/7" gives map view 7. The folder "Shared" adds nothing here, though it is
    // among the selected names.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{
                                   "list Pumps in poor condition filter 12 withoutDefaultCriteria filterMode context Assets",
                                   "map view 7"}));
    // Three taps give three entries, so neither opening the picker nor setFocus() reports a
    // selection.
    EXPECT_EQ(selected, (std::vector<std::string>{"Pumps in poor condition", "Water network", "Shared"}));

    cache(namedTree({pathNode(ObjectType_Query, "/Assets/", "/", "Assets"), pathNode(ObjectType_Query, "/Assets/jane/", "/Assets/", "jane"),
                     pathNode(ObjectType_Query, "/Assets/jane/30", "/Assets/jane/", "Asset costs")},
                    ObjectType_Query, true));
    HierarchyBrowserOptions queryOptions = wide(ObjectType_Query, pathKey(ObjectType_Query, "/Assets/jane/30"));
    queryOptions.isPicker = true;
    auto queries = open(queryOptions);
    queries->tap(item(*queries, "Asset costs"));
    clock.advance(200ms);
    // The query's number 30, again taken from the path, is passed both as the filter id and as the
    // object key Filter(30).
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"filter builder '' 30 Filter(30) QueryBuilderFilter"});

    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    HierarchyBrowserOptions assetOptions = wide(ObjectType_Asset, idKey(ObjectType_Asset, 3));
    assetOptions.isPicker = true;
    auto assets = open(assetOptions);
    assets->tap(item(*assets, "Inlet Pump 1"));
    clock.advance(200ms);
    EXPECT_TRUE(recorder.take().empty()) << "an asset is only selected";
}

// Offline, a tap first asks whether the object is held locally, and a new object is looked up in
// the stash instead. Both lookups are coroutines, so each tap is followed by the clock and then by
// the event loop.
TEST_F(HierarchyBrowserStateTest, OfflineANodeNotDownloadedIsToldAndANewObjectOpensItsStashEntry)
{
    ObjectHeader created;
    *created.mutable_objectkey() = meta::objectKeyFor(ObjectType_Asset);
    *created.mutable_parentkey() = idKey(ObjectType_Asset, 2);
    created.set_objectname("New pump");
    std::vector<ObjectHeader> headers = plant();
    headers.push_back(created);
    cache(namedTree(headers, ObjectType_Asset, true, "Register"));
    recorder.offline = true;
    auto state = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 3)));

    state->tap(item(*state, "Inlet Pump 1"));
    clock.advance(200ms);
    processPendingEvents();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"info It hasn't been downloaded yet."});
    recorder.availableLocally = true;
    state->tap(item(*state, "Inlet Pump 1"));
    clock.advance(200ms);
    processPendingEvents();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"object Inlet Pump 1 (RecordType.Object,Asset(3),null,null,) icon"});

    // A new object without a stash entry: nothing opens, nothing is said.
    state->tap(item(*state, "New pump"));
    clock.advance(200ms);
    processPendingEvents();
    EXPECT_TRUE(recorder.take().empty());
    const meta::RecordKey stashedKey(meta::RecordType::Object, created.objectkey());
    // The entry has a key and no title, which forces the fallback for the title. The header's name
    // "New pump" is not used for it.
    recorder.stashed = explorers::StashedObject{stashedKey, std::nullopt};
    state->tap(item(*state, "New pump"));
    clock.advance(200ms);
    processPendingEvents();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"object " + meta::objectKeyString(created.objectkey()) + " " +
                                                        stashedKey.storageKey()})
        << "titled by the key's text when the entry has no title";
}

// The root's row stays in the list as a hidden row, so indexes count it: row 0 is the root and row
// 1 the first visible node.
TEST_F(HierarchyBrowserStateTest, TheHiddenOrganisationRootOpensOnceAfterTheFirstFrameAndItsChildrenIndentBy12)
{
    cache(namedTree(places(), ObjectType_Location, true));
    // The root row takes no room; open, its children show.
    auto first = open(wide(ObjectType_Location));
    EXPECT_EQ(rowsText(*first), "(Harbourside Council),Harbourside");
    const explorers::HierarchyBrowserRow &topLevel = first->rows()[1];
    EXPECT_EQ(first->wideInsets(topLevel).left(), 12);
    // The hidden root is closed by hand to show that the automatic opening does not come back.
    // This also leaves a collapsed root in the store for the next browser.
    first->toggleExpansion(first->rows()[0].item);
    processPendingEvents();
    EXPECT_EQ(rowsText(*first), "(Harbourside Council)") << "once only: collapsed again, it stays collapsed";
    first.reset();

    // A browser opened on the collapsed root opens it after its first frame.
    auto state = std::make_unique<HierarchyBrowserState>(wide(ObjectType_Location));
    state->start();
    EXPECT_EQ(rowsText(*state), "(Harbourside Council)");
    processPendingEvents();
    EXPECT_EQ(rowsText(*state), "(Harbourside Council),Harbourside");
    // The change reaches the next browser only because the dependency reads the recorder on each
    // call. The root is already open, since the last browser left it so.
    recorder.organisation = std::nullopt;
    auto shown = open(wide(ObjectType_Location));
    EXPECT_EQ(rowsText(*shown), "Harbourside Council+*,Harbourside") << "without a profile the root is a row";
}

// Three cases that look alike to a user and must not be mixed up: a tree in which the wanted group
// is absent, a tree with no entries at all, and a node that is present but hidden.
TEST_F(HierarchyBrowserStateTest, EmptyLoadingAndHiddenRows)
{
    // No list view: "no children", or "Loading ..." while the tree loads.
    cache(namedTree({node(ObjectType_AttributeSet, -1, 0, "Asset Type Attribute Sets")}, ObjectType_AttributeSet, true));
    HierarchyBrowserOptions sets = wide(ObjectType_AttributeSet);
    // A standard defect's field needs the group with key -2, and only -1 is planted, so there is
    // nothing to build a list from.
    sets.fieldOwnerType = ObjectType_StandardDefect;
    auto attributeSets = open(sets);
    EXPECT_EQ(rowsText(*attributeSets), "no children") << "the defects' group is not in the tree";
    store().getHierarchyByKey(attributeSets->storeKey())->hierarchy.setLoading(true);
    // The flag alone does not rebuild the rows. The browser replaces "no children" by "Loading
    // ..." when the store notifies it.
    store().trigger();
    processPendingEvents();
    EXPECT_EQ(rowsText(*attributeSets), "Loading ...");
    EXPECT_FALSE(attributeSets->showsEmptyTreeText());

    // A tree without entries shows the grey text.
    ObjectHeader root;
    *root.mutable_objectkey() = idKey(ObjectType_Function, 0);
    root.set_objectname("Functions");
    cache(record::Hierarchy::empty(root));
    auto functions = open(wide(ObjectType_Function));
    EXPECT_TRUE(functions->showsEmptyTreeText());

    // The selected node of a move takes no room.
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    HierarchyBrowserOptions move = wide(ObjectType_Asset, idKey(ObjectType_Asset, 3));
    move.isPicker = true;
    move.shouldHideSelectedNode = true;
    auto assets = open(move);
    // The moved node keeps its place as a hidden row and its path is opened as usual, so its
    // siblings remain available as targets.
    EXPECT_EQ(rowsText(*assets), "<Register+,<Depot,<Harbourside Water Treatment Plant+,<Pump Station North+,(Inlet Pump 1),"
                                 "Inlet Pump 2,Outlet Valve A,Trunk Main 300mm");
}

TEST_F(HierarchyBrowserStateTest, AFilterTextShowsTheMatchesOfTheWholeTreeFlatAndClearingItBringsTheTreeBack)
{
    std::vector<ObjectHeader> headers = plant();
    // An entry without a name under the workshop, there to prove that a filter never lists it.
    headers.push_back(asset(9, 8, ""));
    cache(namedTree(headers, ObjectType_Asset, true, "Register"));
    // Declared before the browser, which is given a plain pointer to it, so the controller
    // outlives the browser.
    lists::FilteredListController filter;
    HierarchyBrowserOptions options = wide(ObjectType_Asset, idKey(ObjectType_Asset, 2));
    options.filteredListController = &filter;
    auto state = open(options);
    const std::string tree = rowsText(*state);
    EXPECT_EQ(tree, "<Register+,<Depot,<Harbourside Water Treatment Plant+,Pump Station North*,Trunk Main 300mm");

    filter.setFilterToken(QStringLiteral("pump"));
    clock.advance(1000ms);
    processPendingEvents();
    // The match ignores case and also finds the two pumps inside the collapsed station. In the
    // flat list every row carries "<", even those after the focused one.
    EXPECT_EQ(rowsText(*state), "<Pump Station North*,<Inlet Pump 1,<Inlet Pump 2") << "collapsed nodes too, flat";
    filter.setFilterToken(QStringLiteral("o"));
    clock.advance(1000ms);
    processPendingEvents();
    // With "<" on every filtered row, an unnamed row between others would read "<,", which is the
    // text searched for.
    EXPECT_EQ(rowsText(*state).find("<,"), std::string::npos) << "no unnamed entry";
    filter.setFilterToken(QStringLiteral(""));
    clock.advance(1000ms);
    EXPECT_EQ(rowsText(*state), tree);
}

// Both groups are planted, so this shows a real choice: key -2 and its set remain, and the asset
// types' group with its Pumps is left out altogether.
TEST_F(HierarchyBrowserStateTest, AnAttributeSetPickerOfAStandardDefectsFieldShowsOnlyItsGroup)
{
    cache(namedTree({node(ObjectType_AttributeSet, -1, 0, "Asset Type Attribute Sets"),
                     node(ObjectType_AttributeSet, -2, 0, "Standard Defect Attribute Sets"),
                     node(ObjectType_AttributeSet, 1, -1, "Pumps"), node(ObjectType_AttributeSet, 6, -2, "Leaks")},
                    ObjectType_AttributeSet, true, "Attribute Sets"));
    HierarchyBrowserOptions options = wide(ObjectType_AttributeSet, idKey(ObjectType_AttributeSet, 6));
    options.isPicker = true;
    options.fieldOwnerType = ObjectType_StandardDefect;
    auto state = open(options);
    EXPECT_EQ(rowsText(*state), "<Attribute Sets+,<Standard Defect Attribute Sets+,Leaks*");
}

TEST_F(HierarchyBrowserStateTest, TheArrowTurnsOver300MsOnTheClock)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto state = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 2)));
    // Taken before the tap and kept as a copy, so its key stays good while rows are inserted below
    // the station.
    const HierarchyListItemData station = item(*state, "Pump Station North");
    state->tapExpander(station);
    // The row is looked up by key on each call, as a row reference kept from before could be stale
    // once the rows change.
    const auto angle = [&] { return state->expanderAngle(state->rows()[state->model()->indexOf(station.key())]); };
    EXPECT_NEAR(angle(), 0, 0.01);
    clock.advance(150ms);
    // Half of the 300 ms gives half of the full angle. The next 150 ms complete the turn, after
    // which the node no longer counts as turning.
    EXPECT_NEAR(angle(), explorers::arrowDown / 2, 0.1);
    clock.advance(150ms);
    EXPECT_NEAR(angle(), explorers::arrowDown, 0.01);
    EXPECT_FALSE(state->expanderTurning(station.key()));
    EXPECT_TRUE(state->rows()[state->model()->indexOf(station.key())].expanded);
    EXPECT_TRUE(state->rows()[state->model()->indexOf(station.key())].selected) << "the arrow's tap focuses too";
}

TEST_F(HierarchyBrowserStateTest, ACachedLoadErrorIsShownOnceAndAMissingDocumentLocationOnlyClearsThePreference)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto state = open(wide(ObjectType_Asset));
    const record::HierarchyStoreKey key = state->storeKey();
    // The same tree is stored again with a failure beside it, so the rows have no reason to change
    // and only the error is new.
    store().updateHierarchyByKey(key, store().getHierarchyByKey(key)->hierarchy,
                                 std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "the server failed"));
    store().trigger();
    processPendingEvents();
    store().trigger();
    processPendingEvents();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"error the server failed"})
        << "once, however often the store notifies while it stays cached";
    // The text is the same but the Err object is new, and it is told again: equal messages are not
    // taken for one failure.
    store().updateHierarchyByKey(key, store().getHierarchyByKey(key)->hierarchy,
                                 std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "the server failed"));
    store().trigger();
    processPendingEvents();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"error the server failed"}) << "a new failure is told again";

    ObjectHeader documents;
    *documents.mutable_objectkey() = pathKey(ObjectType_DocumentContainer, "/");
    cache(record::Hierarchy::empty(documents));
    auto folders = open(wide(ObjectType_DocumentContainer));
    store().updateHierarchyByKey(folders->storeKey(), record::Hierarchy::empty(documents),
                                 std::make_shared<meta::Err>(meta::ErrStatusCode::not_found,
                                                             "Folder X was not found or it's location has not been configured."));
    store().trigger();
    processPendingEvents();
    const std::vector<std::string> calls = recorder.take();
    // Other calls are allowed for, so the lines are counted: one clearing of the preference and no
    // line that starts with "error".
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clear preferred_document_location"), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.starts_with("error"); }), 0);
}

TEST_F(HierarchyBrowserStateTest, ATapOnACompleteTreeLoadsNothingAndLoadingTreesAreIgnored)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto state = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 2)));
    // namedTree() marked the tree complete, so there is nothing left to fetch for the branch and
    // no load begins.
    state->loadBranch(item(*state, "Pump Station North"), false, true);
    EXPECT_FALSE(state->isLoading()) << "no load of a complete tree";

    const std::string shown = rowsText(*state);
    // While the stored tree is loading, a tree handed to updateListView() is dropped. The one
    // passed below has a single other asset, so taking it over would change the rows at once.
    store().getHierarchyByKey(state->storeKey())->hierarchy.setLoading(true);
    state->updateListView(namedTree({asset(1, 0, "Something else")}, ObjectType_Asset, true, "Register"));
    EXPECT_EQ(rowsText(*state), shown);
}

// A reset would cost an attached view its scroll position and item state, so each change has to
// arrive as the smallest insert or removal.
TEST_F(HierarchyBrowserStateTest, RowsAreInsertedAndRemovedNeverResetAndTwoBrowsersShareTheView)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    auto first = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 1)));
    auto second = open(wide(ObjectType_Asset));
    // The spies are attached after both browsers are open, so the rows that opening inserts are
    // not counted.
    QSignalSpy resets(first->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(first->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(first->model(), &QAbstractItemModel::rowsRemoved);

    first->toggleExpansion(item(*first, "Harbourside Water Treatment Plant"));
    ASSERT_EQ(inserted.count(), 1);
    // Before the toggle the rows are Register 0, Depot 1 and the plant 2, so its two children
    // arrive as rows 3 to 4 in a single signal; the last index is inclusive.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 4) << "two rows under the plant";
    EXPECT_EQ(rowsText(*second), rowsText(*first)) << "the other browser shows the same expansion";
    first->toggleExpansion(item(*first, "Harbourside Water Treatment Plant"));
    ASSERT_EQ(removed.count(), 1);
    // The focus is changed through the second browser and read from the first, since the two share
    // one view in the store.
    second->changeFocus(item(*second, "Depot"));
    EXPECT_TRUE(first->rows()[first->model()->indexOf(idKey(ObjectType_Asset, 7))].selected) << "and the same focus";
    EXPECT_EQ(resets.count(), 0);

    // A settings change (the drawer keeps an unfolded tree over one) leaves every row in place.
    const std::string shown = rowsText(*first);
    QSignalSpy changedRows(first->model(), &QAbstractItemModel::dataChanged);
    Q_EMIT meta::settingsStore().changed();
    EXPECT_EQ(rowsText(*first), shown);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    // Not even dataChanged is sent, so a settings change causes no repaint of rows that have not
    // changed.
    EXPECT_EQ(changedRows.count(), 0);
    EXPECT_EQ(resets.count(), 0);

    // A browser opened again finds the view the last one left.
    first->toggleExpansion(item(*first, "Depot"));
    const std::string left = rowsText(*first);
    // Both browsers have to go, so that the view can only come from the store. Reopening on the
    // depot, which already has the focus, changes nothing in it, and no picker is involved that
    // would collapse other branches.
    first.reset();
    second.reset();
    auto again = open(wide(ObjectType_Asset, idKey(ObjectType_Asset, 7)));
    EXPECT_EQ(rowsText(*again), left);
}

} // namespace hierarchy_browser_state_tests
