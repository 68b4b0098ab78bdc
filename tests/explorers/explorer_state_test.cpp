// The explorers without their widgets: the first load of the asset and resource explorers
// and what the resource explorer tells its editor's right pane, the focus they write and
// follow, which nodes may be selected, and what a completed selection does.
#include "explorers/explorer_state.h"
#include "explorers/object_list_editor_view_provider.h"

#include "api/signin/session_actions.h"
#include "meta/keys/object_key.h"
#include "query/context_query.h"
#include "record/current_object.h"
#include "support/run_task.h"
#include "widgets/widget_hooks.h"

#include "hierarchy_browser_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace explorer_state_tests {

using explorers::ExplorerKind;
using explorers::ExplorerOptions;
using explorers::ExplorerState;
using explorers::LoadHierarchyParameters;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using testing_support::processPendingEvents;
using namespace miravolt_api;

// Generated protobuf messages have no operator==, so the tests build keys here and compare the
// strings meta::objectKeyString makes of them.
ObjectKey keyOf(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Renders the record key last remembered for one object type as the key followed by its quoted
// type parameter, or "none" if the type has no entry. An expectation ending in " ''" therefore
// also checks that the type parameter is empty.
std::string focusText(const record::CurrentObject &focus, ObjectType type)
{
    const std::optional<meta::RecordKey> last = focus.lastByType(type);
    return last ? meta::objectKeyString(last->objectKey()) + " '" + last->typeParameter() + "'" : std::string("none");
}

class ExplorerStateTest : public ::testing::Test {
protected:
    ExplorerStateTest()
    {
        // The setter hands back the presenter it replaces. The lambda captures this fixture, so
        // the destructor has to put the old one back before the fixture is gone.
        previousSnackBar = widgets::setSnackBarPresenter(
            [this](QWidget *, const QString &text) { snackBars.push_back(text.toStdString()); });
    }
    ~ExplorerStateTest() override { widgets::setSnackBarPresenter(previousSnackBar); }

    // Starts the state with a loader that records the parameters and keeps them for `finish`.
    void start(ExplorerState &state, bool workstation, explorers::ObjectListEditorViewProvider *provider = nullptr)
    {
        // Nothing is loaded here. The parameters are kept with their onLoaded callback, so a test
        // decides when, and with which key, a load completes.
        state.start(workstation, provider, [this](LoadHierarchyParameters parameters) { loads.push_back(parameters); });
    }
    // Completes the latest recorded load, then runs the pending events so that queued
    // notifications have arrived before the test checks anything. The assertion leaves this helper
    // alone, not the calling test.
    void finish(const ObjectKey &loaded)
    {
        ASSERT_FALSE(loads.empty());
        loads.back().onLoaded(loaded);
        processPendingEvents();
    }

    explorers::ScopedHierarchyStore hierarchies;
    // Passed to most of the states built in one test, which is how a later explorer sees the node
    // an earlier one remembered.
    record::HierarchyEditorFocus focus;
    std::vector<LoadHierarchyParameters> loads;
    std::vector<std::string> snackBars;
    widgets::SnackBarPresenter previousSnackBar;
    hierarchy_browser_testing::BrowserRecorder routes;
    // Initialised from routes, so it must stay declared after it; members are built in declaration
    // order and destroyed in reverse.
    explorers::ScopedHierarchyBrowserDependencies scopedRoutes{routes.dependencies()};
};

TEST_F(ExplorerStateTest, TheAssetExplorerLoadsTheRootOrTheRememberedBranchAndFocusesIt)
{
    ExplorerState fresh({.kind = ExplorerKind::Asset}, focus);
    EXPECT_EQ(meta::objectKeyString(fresh.initialSelectedKey()), meta::objectKeyString(keyOf(ObjectType_Asset, 0)));
    start(fresh, true);
    ASSERT_EQ(loads.size(), 1u);
    // With nothing remembered, the object key and the node key are both the root, asset 0.
    EXPECT_EQ(meta::objectKeyString(loads[0].objectKey), meta::objectKeyString(keyOf(ObjectType_Asset, 0)));
    EXPECT_EQ(meta::objectKeyString(loads[0].nodeKey), meta::objectKeyString(keyOf(ObjectType_Asset, 0)));
    // The siblings follow the workstation flag given to start: true here, and false for the second
    // explorer below, which starts with false.
    EXPECT_TRUE(loads[0].includeSiblings);
    EXPECT_FALSE(loads[0].purgeExisting || loads[0].includeFiles || loads[0].includeInactiveItems);
    finish(keyOf(ObjectType_Asset, 0));
    EXPECT_EQ(focusText(focus, ObjectType_Asset), meta::objectKeyString(keyOf(ObjectType_Asset, 0)) + " ''");

    // Another explorer later: the remembered node's branch, made current once loaded; the
    // browser still starts at the root.
    fresh.makeCurrent(keyOf(ObjectType_Asset, 2));
    processPendingEvents();
    ExplorerState later({.kind = ExplorerKind::Asset}, focus);
    EXPECT_EQ(meta::objectKeyString(later.initialSelectedKey()), meta::objectKeyString(keyOf(ObjectType_Asset, 0)));
    start(later, false);
    EXPECT_EQ(meta::objectKeyString(loads.back().nodeKey), meta::objectKeyString(keyOf(ObjectType_Asset, 2)));
    EXPECT_FALSE(loads.back().includeSiblings) << "the narrow layout";
    // Attached after start, so the count of 1 below can come only from completing the load, not
    // from building or starting the state.
    QSignalSpy streamed(&later, &ExplorerState::focusStreamChanged);
    finish(keyOf(ObjectType_Asset, 2));
    EXPECT_EQ(streamed.count(), 1) << "the load's focus reaches the focus stream";
    EXPECT_EQ(meta::objectKeyString(*later.focusStreamKey()), meta::objectKeyString(keyOf(ObjectType_Asset, 2)));
}

TEST_F(ExplorerStateTest, ATreeTheStoreDropsIsLoadedAgain)
{
    ExplorerState assets({.kind = ExplorerKind::Asset}, focus);
    start(assets, true);
    // Checked with ASSERT because the expectations below index into loads.
    ASSERT_EQ(loads.size(), 1u);
    // A session change drops every tree after the first load has started.
    testing_support::runTask(api::clearHierarchies.dispatch().wait());
    processPendingEvents();
    // The test called start once, so the second entry is the state's own answer to the cleared
    // store. It asks for the root again.
    ASSERT_EQ(loads.size(), 2u) << "the explorer does not stay empty";
    EXPECT_EQ(meta::objectKeyString(loads[1].nodeKey), meta::objectKeyString(keyOf(ObjectType_Asset, 0)));
    // A node focused while the load ran keeps the focus.
    assets.focusChanged(keyOf(ObjectType_Asset, 4));
    // Completes the second load, the one in loads.back(). It reports root 0, but asset 4 was
    // focused after that load began, so 4 must still be the remembered node.
    finish(keyOf(ObjectType_Asset, 0));
    EXPECT_EQ(focusText(focus, ObjectType_Asset), meta::objectKeyString(keyOf(ObjectType_Asset, 4)) + " ''");
    // A cached tree is left alone.
    hierarchies.store().updateHierarchy(ObjectType_Asset,
                                        hierarchy_browser_testing::namedTree(hierarchy_browser_testing::plant(),
                                                                             ObjectType_Asset, true));
    // Announces the store change once the asset tree is in place. The notification alone must not
    // start a load, so the count stays at 2.
    hierarchies.store().trigger();
    processPendingEvents();
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(ExplorerStateTest, TheTypeAndAttributeSetExplorersStartOnTheRememberedNodeWithoutALoad)
{
    ExplorerState types({.kind = ExplorerKind::Type}, focus);
    EXPECT_EQ(meta::objectKeyString(types.initialSelectedKey()), meta::objectKeyString(keyOf(ObjectType_AssetType, 0)));
    // Writes type 7 into the shared focus, so the next type explorer begins at 7 rather than at
    // root 0. An asset explorer in the same position still begins at its root.
    types.makeCurrent(keyOf(ObjectType_AssetType, 7));
    ExplorerState again({.kind = ExplorerKind::Type}, focus);
    EXPECT_EQ(meta::objectKeyString(again.initialSelectedKey()), meta::objectKeyString(keyOf(ObjectType_AssetType, 7)));
    ExplorerState sets({.kind = ExplorerKind::AttributeSet}, focus);
    // Both states are given a working loader, so the empty list below shows that these kinds do
    // not call it, not that they lacked one.
    start(again, true);
    start(sets, true);
    EXPECT_TRUE(loads.empty());
}

TEST_F(ExplorerStateTest, TheResourceExplorerTellsTheRightPaneWhatItLoaded)
{
    const ObjectKey electrician = keyOf(ObjectType_ResourceL, 12);
    // One row per outcome. The given key stands in for the root only if it has the explorer's own
    // type: given labour 12 and loaded root 0 yields 12 for both pane and focus, while given
    // equipment 3 yields a cleared pane and focus on root 0.
    struct Case {
        const char *name;
        std::optional<ObjectKey> given;
        ObjectKey loaded;
        // The provider's key afterwards (empty: cleared), whether it was told, the focus.
        std::string shown;
        int told;
        std::string focused;
    };
    const std::string root = meta::objectKeyString(keyOf(ObjectType_ResourceL, 0));
    const std::string node = meta::objectKeyString(electrician);
    const std::vector<Case> cases = {
        {"a node loaded", std::nullopt, electrician, node, 1, node},
        {"the root, with a key of its type", electrician, keyOf(ObjectType_ResourceL, 0), node, 1, node},
        {"the root, with a key of another type", keyOf(ObjectType_ResourceE, 3), keyOf(ObjectType_ResourceL, 0), "", 0, root},
        {"the root, nothing given", std::nullopt, keyOf(ObjectType_ResourceL, 0), "", 0, root},
    };
    for (const Case &c : cases) {
        // A fresh focus for each case; a shared one would let the node remembered by an earlier
        // case steer the next load.
        record::HierarchyEditorFocus own;
        explorers::ObjectListEditorViewProvider provider;
        // This is the API message, not meta::RecordKey. Asset 99 is planted in the provider so
        // that a cleared key can be told from one that was not touched.
        RecordKey before;
        before.mutable_objectkey()->set_objecttype(ObjectType_Asset);
        before.mutable_objectkey()->set_int32value(99);
        provider.setCurrentHierarchicalViewRecordKey(before);
        // Created after the planted key is set, so that change is not counted.
        QSignalSpy told(&provider, &explorers::ObjectListEditorViewProvider::changed);
        ExplorerState state({.kind = ExplorerKind::ResourceLibrary, .resourceType = ObjectType_ResourceL, .objectKey = c.given},
                            own);
        // The list belongs to the fixture and would otherwise still hold the previous case's load.
        loads.clear();
        start(state, true, &provider);
        ASSERT_EQ(loads.size(), 1u) << c.name;
        finish(c.loaded);
        const RecordKey &shown = provider.currentHierarchicalViewRecordKey();
        EXPECT_EQ(shown.has_objectkey() ? meta::objectKeyString(shown.objectkey()) : std::string(), c.shown) << c.name;
        // In the two cleared cases the count is 0 although asset 99 has gone: the provider's key
        // is emptied without a changed signal.
        EXPECT_EQ(told.count(), c.told) << c.name;
        EXPECT_EQ(focusText(own, ObjectType_ResourceL), c.focused + " ''") << c.name;
    }
}

TEST_F(ExplorerStateTest, AttributeSetRootsCannotBeSelectedAndTheRootLeavesTheFocusAlone)
{
    ExplorerState sets({.kind = ExplorerKind::AttributeSet}, focus);
    ExplorerState assets({.kind = ExplorerKind::Asset}, focus);
    const auto header = [](ObjectType type, int id) {
        ObjectHeader made;
        *made.mutable_objectkey() = keyOf(type, id);
        return made;
    };
    // For attribute sets the id must be at least 1, so 0 and -2 are refused and 4 passes. For
    // assets, root 0 is refused but -2 is accepted.
    EXPECT_FALSE(sets.selectActionIsEnabled(header(ObjectType_AttributeSet, 0)));
    EXPECT_FALSE(sets.selectActionIsEnabled(header(ObjectType_AttributeSet, -2)));
    EXPECT_TRUE(sets.selectActionIsEnabled(header(ObjectType_AttributeSet, 4)));
    EXPECT_FALSE(assets.selectActionIsEnabled(header(ObjectType_Asset, 0)));
    EXPECT_TRUE(assets.selectActionIsEnabled(header(ObjectType_Asset, -2))) << "only attribute sets need an id of 1 or more";

    sets.focusChanged(keyOf(ObjectType_AttributeSet, 0));
    EXPECT_EQ(focusText(focus, ObjectType_AttributeSet), "none");
    // Focus and selection follow different rules: -2 cannot be selected, yet it is remembered as
    // the focus. Only the root 0 of attribute sets is left out, whereas the asset root below is
    // written.
    sets.focusChanged(keyOf(ObjectType_AttributeSet, -2));
    EXPECT_EQ(focusText(focus, ObjectType_AttributeSet), meta::objectKeyString(keyOf(ObjectType_AttributeSet, -2)) + " ''");
    assets.focusChanged(keyOf(ObjectType_Asset, 0));
    EXPECT_EQ(focusText(focus, ObjectType_Asset), meta::objectKeyString(keyOf(ObjectType_Asset, 0)) + " ''");
}

TEST_F(ExplorerStateTest, ARootPickAsksForARealNodeAndTheTypeExplorerOpensTypesAndChildren)
{
    const std::vector<std::pair<ExplorerKind, std::string>> kinds = {
        {ExplorerKind::Asset, "Select an Asset"},
        {ExplorerKind::Type, "Select a Type"},
        {ExplorerKind::AttributeSet, "Select Attribute Set"},
        {ExplorerKind::ResourceLibrary, "Select Resource"},
    };
    for (const auto &[kind, text] : kinds) {
        ExplorerState state({.kind = kind}, focus);
        ObjectHeader root;
        *root.mutable_objectkey() = state.rootKey();
        // The same action text is passed for all four kinds, including "View Asset Type", which
        // opens a page for a real type. The root check therefore has to win over the action.
        state.selectionMade(nullptr, root, QStringLiteral("View Asset Type"));
        EXPECT_EQ(snackBars.back(), text);
        EXPECT_EQ(meta::objectKeyString(state.selectedKey()), meta::objectKeyString(state.rootKey()));
    }
    // Nothing has been recorded up to here, so the two calls counted further down come from the
    // picks of "Pumps".
    EXPECT_TRUE(routes.take().empty()) << "a root pick opens nothing";

    ExplorerState types({.kind = ExplorerKind::Type}, focus);
    ObjectHeader pumps;
    *pumps.mutable_objectkey() = keyOf(ObjectType_AssetType, 7);
    pumps.set_objectname("Pumps");
    types.selectionMade(nullptr, pumps, QStringLiteral("View Asset Type"));
    types.selectionMade(nullptr, pumps, QStringLiteral("View Children"));
    // An action text the state does not know opens nothing, which is why three picks give two
    // calls.
    types.selectionMade(nullptr, pumps, QStringLiteral("Something else"));
    const std::vector<std::string> calls = routes.take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "object Pumps " + meta::RecordKey(meta::RecordType::Object, keyOf(ObjectType_AssetType, 7),
                                                          std::nullopt, std::nullopt, "")
                                              .storageKey());
    // rfind with position 0 is a prefix test. The query behind the list is checked separately
    // below.
    EXPECT_EQ(calls[1].rfind("list Pumps", 0), 0u) << calls[1];

    // The children, or by default the descendants, of type 7.
    for (const bool childrenOf : {true, false}) {
        const query::ContextQuery list = explorers::childTypesQuery(keyOf(ObjectType_AssetType, 7), childrenOf);
        EXPECT_EQ(list.objectTypeForContext(), ObjectType_AssetType);
        const std::optional<std::vector<FieldCriterion>> fields = list.fields();
        // The optional is tested before its size is read, and the assertion guards the front()
        // calls that follow.
        ASSERT_TRUE(fields && fields->size() == 1u);
        EXPECT_EQ(fields->front().fieldname(), "tblTypes.TypeID");
        EXPECT_EQ(fields->front().compareoperator(), childrenOf ? CompareOperator_ChildrenOf : CompareOperator_DescendentOf);
        EXPECT_EQ(fields->front().value().objectkeyvalue().int32value(), 7);
        // The value key is the criterion's own text, so lists for another node or another operator
        // get different keys.
        EXPECT_EQ(list.valueKey(), fields->front().ShortDebugString());
    }
}

TEST_F(ExplorerStateTest, TwoExplorersOfATypeFollowEachOthersFocus)
{
    ExplorerState home({.kind = ExplorerKind::Asset}, focus);
    ExplorerState drawer({.kind = ExplorerKind::Asset}, focus);
    ExplorerState types({.kind = ExplorerKind::Type}, focus);
    // Both spies are attached before the focus moves. The drawer hears of asset 4 once through the
    // shared focus, while the type explorer's stream stays silent because the change concerns
    // another object type.
    QSignalSpy drawerStream(&drawer, &ExplorerState::focusStreamChanged);
    QSignalSpy typeStream(&types, &ExplorerState::focusStreamChanged);
    home.focusChanged(keyOf(ObjectType_Asset, 4));
    processPendingEvents();
    EXPECT_EQ(drawerStream.count(), 1);
    EXPECT_EQ(meta::objectKeyString(*drawer.focusStreamKey()), meta::objectKeyString(keyOf(ObjectType_Asset, 4)));
    EXPECT_EQ(typeStream.count(), 0) << "no asset type is remembered";
}

} // namespace explorer_state_tests
