// The hierarchy list view: the tree and branch orders, the branch of a root, expanding and
// collapsing, unknown headers, a new tree without the focused node, the expansion carried
// into a reloaded tree, and ancestors over parent links that loop.
#include "record/hierarchy_list_view.h"

#include "hierarchy_builders.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <functional>

#include <gtest/gtest.h>

namespace hierarchy_list_view_tests {

using namespace hierarchy_testing;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_DocumentContainer;
using record::Hierarchy;
using record::HierarchyListView;

// Each header names the id before it as its parent, with 0 as the root, so the three form a single
// line of descent. The same objects serve as tree content and as the focus or argument of the view
// calls.
const ObjectHeader chainSite = asset(1, 0, "Site");
const ObjectHeader chainStation = asset(2, 1, "Station");
const ObjectHeader chainPump = asset(3, 2, "Pump");

// Root → Site → Station → Pump, with the listed nodes (0: the root) expanded.
Hierarchy chain(const std::vector<int> &expanded)
{
    // Every entry starts collapsed, the root's too, so 0 has to be listed like any other node
    // before the tree view shows more than the root.
    Hierarchy tree = treeOf({chainSite, chainStation, chainPump});
    // Marking returns a new tree and leaves the old one alone, so the result must be assigned back
    // or the flag is lost.
    for (const int id : expanded)
        tree = tree.markAsExpanded(idKey(ObjectType_Asset, id));
    return tree;
}

// Which of the chain's nodes are expanded: "0,1".
std::string expandedIds(const Hierarchy &tree)
{
    std::string out;
    // Only the ids 0 to 3 are asked, in rising order, so the text does not depend on how the
    // entries are stored. Any other node, such as 6 in the reload test, needs its own check.
    for (const int id : {0, 1, 2, 3})
        if (tree.isExpanded(idKey(ObjectType_Asset, id)))
            out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

TEST(HierarchyListViewTest, SiblingOrdersAndBranches)
{
    // Documents: folders before files of the same Order, names ignoring case, then Order.
    const Hierarchy documents =
        treeOf({pathNode(ObjectType_DocumentContainer, "/b.pdf", "/", "b.pdf"),
                pathNode(ObjectType_DocumentContainer, "/Zoo/", "/", "zoo", 1),
                pathNode(ObjectType_DocumentContainer, "/a.pdf", "/", "A.pdf"),
                pathNode(ObjectType_DocumentContainer, "/Plans/", "/", "Plans"),
                pathNode(ObjectType_DocumentContainer, "/Plans/chainSite.dwg", "/Plans/", "chainSite.dwg")},
               ObjectType_DocumentContainer)
            .markAsExpanded(pathKey(ObjectType_DocumentContainer, "/"));
    // Alpha would come first by name, but its Order of 2 puts it behind beta and Gamma, which both
    // have 0. The root is left collapsed here, unlike that of the documents.
    const Hierarchy assets = treeOf({asset(1, 0, "beta"), asset(2, 0, "Alpha", 2), asset(3, 0, "Gamma"),
                                     asset(4, 3, "child b"), asset(5, 3, "Child A")});
    // The two orders part over Plans: the tree view puts the folder before A.pdf, the branch view
    // sorts it by name after b.pdf. In both, zoo comes last through its Order of 1. The last case
    // runs on a chain with nothing expanded, so the branch view does not depend on the expansion
    // flags.
    const struct {
        const char *what;
        std::function<std::string()> rows;
        std::string expected;
    } cases[] = {
        {"tree order: Order, folders first, then names ignoring case; a collapsed folder hides its files",
         [&] { return names(HierarchyListView(documents, documents.root()).treeView()); }, "Root,Plans,A.pdf,b.pdf,zoo"},
        {"a tree whose root entry is collapsed shows the root alone",
         [&] { return names(HierarchyListView(assets, assets.root()).treeView()); }, "Root"},
        {"branch order: Order where either has one, then names ignoring case; a root lists only its children",
         [&] { return names(HierarchyListView(assets, assets.root()).branchViewForFocus()); }, "beta,Gamma,Alpha"},
        {"branch order ignores folders",
         [&] { return names(HierarchyListView(documents, documents.root()).branchViewForFocus()); },
         "A.pdf,b.pdf,Plans,zoo"},
        {"a top-level focus lists the root, the node and its children",
         [&] { return names(HierarchyListView(assets, asset(3, 0, "Gamma")).branchViewForFocus()); },
         "Root,Gamma,Child A,child b"},
        {"a deeper focus lists every ancestor, root first",
         [&] { return names(HierarchyListView(chain({}), chainPump).branchViewForFocus()); }, "Root,Site,Station,Pump"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rows(), c.expected) << c.what;

    // The lists are made once and shared by the view's copies.
    const HierarchyListView view(assets, assets.root());
    const HierarchyListView copy = view;
    // The addresses are compared, so two separate lists with equal rows would not pass.
    EXPECT_EQ(&view.treeView(), &copy.treeView());
}

TEST(HierarchyListViewTest, ExpandingCollapsingAndFocus)
{
    // The two starting points are opposites, no flag set and all four set, so a case shows exactly
    // which flags its call touches. Both focus Site, which makes a moved focus visible.
    const HierarchyListView collapsed(chain({}), chainSite);
    const HierarchyListView open(chain({0, 1, 2, 3}), chainSite);
    // Every change returns a new view, so the cases do not affect one another. Expanding Pump
    // twice shows the two stages: the first call opens 0, 1 and 2 because they were closed, the
    // second finds them open and sets 3. Each call also moves the focus to the header it was
    // given.
    const struct {
        const char *what;
        std::function<HierarchyListView()> change;
        std::string expanded;
        std::string focus;
    } cases[] = {
        {"expand under collapsed ancestors opens them and leaves the node's own flag",
         [&] { return collapsed.expand(chainPump); }, "0,1,2", "Pump"},
        {"expand under open ancestors opens the node", [&] { return collapsed.expand(chainPump).expand(chainPump); }, "0,1,2,3",
         "Pump"},
        {"expandAncestors", [&] { return collapsed.expandAncestors(chainStation); }, "0,1", "Station"},
        {"collapse closes the node alone", [&] { return open.collapse(chainSite); }, "0,2,3", "Site"},
        {"collapse with its children closes the direct children, not the grandchildren",
         [&] { return open.collapse(chainSite, true); }, "0,3", "Site"},
        {"changeFocus keeps the tree", [&] { return open.changeFocus(chainStation); }, "0,1,2,3", "Station"},
    };
    for (const auto &c : cases) {
        const HierarchyListView changed = c.change();
        EXPECT_EQ(expandedIds(changed.hierarchy()), c.expanded) << c.what;
        EXPECT_EQ(changed.focus().objectname(), c.focus) << c.what;
    }
    EXPECT_EQ(names(collapsed.expand(chainPump).treeView()), "Root,Site,Station,Pump");
    // Pump's own flag is still set in this view, but a node shows up only when all its ancestors
    // are open, and Site is closed.
    EXPECT_EQ(names(open.collapse(chainSite, true).treeView()), "Root,Site");

    // A header the tree does not hold: the very same view.
    const ObjectHeader unknown = asset(9, 2, "Unknown");
    // The header names the known Station as its parent, but the look-up goes by its own key, and 9
    // has no entry.
    EXPECT_FALSE(collapsed.canExpand(unknown));
    EXPECT_TRUE(collapsed.expand(unknown).isSameView(collapsed));
    EXPECT_TRUE(collapsed.collapse(unknown, true).isSameView(collapsed));
    EXPECT_TRUE(collapsed.expandAncestors(unknown).isSameView(collapsed));
    // Site already was the focus, yet another view comes back: isSameView asks for the same view,
    // not for an equal tree and focus.
    EXPECT_FALSE(collapsed.changeFocus(chainSite).isSameView(collapsed));
}

TEST(HierarchyListViewTest, NewTreesKeepTheExpansionAndTheFocusWherePossible)
{
    // Expanding Pump opens 0, 1 and 2, and collapsing Site clears 1, which leaves a closed node
    // above an open one. Collapsing also moved the focus to Site, so it is set back to Pump for
    // the checks below.
    const HierarchyListView view = HierarchyListView(chain({}), chainPump).expand(chainPump).collapse(chainSite).changeFocus(chainPump);
    ASSERT_EQ(expandedIds(view.hierarchy()), "0,2");
    // A reloaded tree that knows a new node; the view's own flags win for the nodes it knows.
    const Hierarchy reloaded =
        treeOf({chainSite, chainStation, chainPump, asset(6, 1, "Main")}).markAsExpanded(idKey(ObjectType_Asset, 1)).markAsExpanded(
            idKey(ObjectType_Asset, 6));
    const HierarchyListView applied = view.applyExistingExpandedState(reloaded);
    // The reloaded tree had 1 open and 0 and 2 closed; all three take the view's flags instead.
    EXPECT_EQ(expandedIds(applied.hierarchy()), "0,2");
    EXPECT_TRUE(applied.hierarchy().isExpanded(idKey(ObjectType_Asset, 6))) << "a node the view did not know";
    EXPECT_EQ(applied.focus().objectname(), "Pump");

    // The focused node is gone from the new tree: the root is focused.
    const HierarchyListView moved = view.updateHierarchy(treeOf({chainSite}));
    // The pointers are compared: the focus is the root header that the new tree itself holds, not
    // a copy of it.
    EXPECT_EQ(moved.focusPtr(), moved.hierarchy().rootPtr());
}

TEST(HierarchyListViewTest, AncestorsStopAtTheFirstRepeatedKey)
{
    // One and Two name each other as parent and Three hangs below Two, so no walk upwards from any
    // of them reaches the root.
    const Hierarchy loop = treeOf({asset(1, 2, "One"), asset(2, 1, "Two"), asset(3, 2, "Three")});
    const HierarchyListView view(loop, asset(3, 2, "Three"));
    // The walk from 3 meets 2, then 1, then 2 again and stops. The farthest ancestor is listed
    // first.
    EXPECT_EQ(names(view.ancestorsOf(asset(3, 2, "Three"))), "One,Two");
    // The starting node counts as met, so the walk from 1 takes in 2 and ends when it comes back
    // to 1.
    EXPECT_EQ(names(view.ancestorsOf(asset(1, 2, "One"))), "Two");
    EXPECT_TRUE(view.ancestorsOf(loop.root()).empty());
    EXPECT_EQ(names(view.treeView()), "Root") << "no node of the loop names the root as parent";
}

} // namespace hierarchy_list_view_tests
