// The hierarchy tree: merging loaded headers, removing subtrees, moving and dropping children,
// expansion, look-ups, the store key, the header operations and parent links that loop.
#include "record/hierarchy.h"
#include "record/hierarchy_store_key.h"

#include "hierarchy_builders.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <functional>
#include <unordered_set>

#include <gtest/gtest.h>

namespace hierarchy_tests {

using namespace hierarchy_testing;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_Hierarchy;
using miravolt_api::ObjectType_OrganisationUnit;
using record::Hierarchy;
using record::HierarchyStoreKey;

// One merge: a tree is built from the start headers, some of its nodes are expanded, and then the
// new headers are merged into it. The expected text also fixes the order of the entries.
struct MergeCase {
    const char *what;
    std::vector<ObjectHeader> start;
    // Nodes expanded in the start tree.
    std::vector<int> expanded;
    std::vector<ObjectHeader> headers;
    bool purgeExisting;
    std::string expected;
};

// The expected texts show how a merge orders its result. The entries it touches come first, in the
// order it reaches them, followed by the untouched entries in their former order. Purging leaves
// out that second group.
TEST(HierarchyTest, UpdateAllMergesLoadedHeaders)
{
    // In the second case node 3 moves from 2 to 4, so 2, 3 and 4 are touched and lead, and 1 and 0
    // follow. In the purging case the same move keeps just those three. Node 4 then still lists
    // child 5 although 5 has no entry any more, and Site is gone because it is the parent of a
    // parent.
    const std::vector<MergeCase> cases = {
        {"a child before its parent: the placeholder holds the child, the parent's header takes it over",
         {},
         {},
         {asset(3, 2, "Pump"), asset(2, 1, "Station"), asset(1, 0, "Site")},
         false,
         "3(Pump)[] 2(Station)[3] 1(Site)[2] 0[1]"},
        {"a node reloaded under a new parent leaves the old one and joins the new one once",
         {asset(1, 0, "Site"), asset(2, 1, "Station"), asset(4, 1, "Depot"), asset(3, 2, "Pump")},
         {},
         {asset(3, 4, "Pump"), asset(3, 4, "Pump")},
         false,
         "2(Station)[] 3(Pump)[] 4(Depot)[3] 1(Site)[2,4] 0[1]"},
        {"a reloaded node keeps its expansion and its children",
         {asset(1, 0, "Site"), asset(2, 1, "Station"), asset(3, 2, "Pump")},
         {2},
         {asset(2, 1, "Station North")},
         false,
         "2(Station North)[3]+ 1(Site)[2] 0[1] 3(Pump)[]"},
        {"a reload under the same parent adds the id once",
         {asset(1, 0, "Site"), asset(2, 1, "Station")},
         {},
         {asset(2, 1, "Station")},
         false,
         "2(Station)[] 1(Site)[2] 0[1]"},
        {"purging keeps only the listed nodes, their parents and the parents they left",
         {asset(1, 0, "Site"), asset(2, 1, "Station"), asset(4, 1, "Depot"), asset(3, 2, "Pump"), asset(5, 4, "Shed")},
         {},
         {asset(3, 4, "Pump")},
         true,
         "2(Station)[] 3(Pump)[] 4(Depot)[5,3]"},
        {"an empty list with purging leaves no entries", {asset(1, 0, "Site")}, {}, {}, true, ""},
        {"an empty list without purging leaves the same entries", {asset(1, 0, "Site")}, {}, {}, false, "1(Site)[] 0[1]"},
    };
    for (const MergeCase &c : cases) {
        Hierarchy start = treeOf(c.start);
        for (const int id : c.expanded)
            start = start.markAsExpanded(idKey(ObjectType_Asset, id));
        // The text is taken before the merge, so that a change written through into the start tree
        // would show up afterwards.
        const std::string before = describe(start);
        const Hierarchy merged = start.updateAll(c.headers, true, c.purgeExisting);
        EXPECT_EQ(describe(merged), c.expected) << c.what;
        // The start tree was built as not complete, so the flag comes from the argument of this
        // merge, even where the list of headers is empty.
        EXPECT_TRUE(merged.complete()) << c.what;
        EXPECT_EQ(describe(start), before) << c.what << ": the old tree stays as it was";
    }
}

TEST(HierarchyTest, UpdateAllSharesTheEntriesItDidNotChange)
{
    const Hierarchy start = treeOf({asset(1, 0, "Site"), asset(2, 1, "Station"), asset(7, 0, "Depot")});
    const Hierarchy merged = start.updateAll({asset(2, 1, "Station North")}, false, false);
    // The pointers are compared. Trees share unchanged entries this way, so an entry must not be
    // altered in place once a tree holds it, or older trees would change with it.
    EXPECT_EQ(merged.getEntry("7"), start.getEntry("7")) << "an untouched entry is the same object";
    EXPECT_NE(merged.getEntry("2"), start.getEntry("2"));
    // Headers without key or parent key are left out.
    ObjectHeader keyless;
    keyless.set_objectname("no key");
    // With purging on, a skipped header counts for nothing, so the result is the same as for an
    // empty list: no entries at all. Had the header been merged, its name would appear here.
    EXPECT_EQ(describe(start.updateAll({keyless}, false, true)), "");
}

TEST(HierarchyTest, RemoveAllTakesWholeSubtreesAndLeavesTheIdWithTheParent)
{
    const Hierarchy empty = treeOf({});
    EXPECT_TRUE(empty.removeAll({asset(1, 0, "Site")}).isSameObject(empty)) << "no entries: the very same tree";

    // The tree starts as complete, so that the removal can be seen to clear the flag.
    const Hierarchy tree =
        treeOf({asset(1, 0, "Site"), asset(2, 1, "Station"), asset(3, 2, "Pump"), asset(6, 1, "Main")}, ObjectType_Asset,
               true);
    // The loading flag can be set on a const tree: it is a state of the object beside its content,
    // and the removal below resets it on this old tree, not just on the new one.
    tree.setLoading(true);
    const Hierarchy removed = tree.removeAll({asset(2, 1, "Station")});
    // Removing 2 takes its child 3 along, while Site keeps 2 among its child ids. Code that walks
    // child ids must therefore expect some without an entry.
    EXPECT_EQ(describe(removed), "1(Site)[2,6] 0[1] 6(Main)[]");
    EXPECT_FALSE(removed.complete());
    EXPECT_FALSE(tree.loading()) << "the tree it ran on is left not loading";
    EXPECT_EQ(names(*removed.childrenOf(asset(1, 0, "Site"))), "Main") << "childrenOf skips the removed id";
    // A node without an entry gives no list at all, which a caller can tell from the empty list of
    // a node without children.
    EXPECT_EQ(removed.childrenOf(asset(2, 1, "Station")), std::nullopt);
}

TEST(HierarchyTest, ChildChangesClearCompleteAndExpansionChangesCarryIt)
{
    // The tree starts as complete, so each case shows whether its call clears the flag or carries
    // it over.
    const Hierarchy tree = treeOf({asset(1, 0, "Site"), asset(2, 1, "Station"), asset(6, 1, "Main")}, ObjectType_Asset, true);
    // The two child calls take their keys in opposite order: dropChild has the parent first and
    // then the child, moveChild the child first and then its new parent. A dropped child leaves
    // the parent's list but keeps its entry. With an unknown key dropChild still clears the
    // complete flag, while moveChild leaves it set.
    const struct {
        const char *what;
        std::function<Hierarchy()> change;
        bool complete;
        std::string expected;
    } cases[] = {
        {"dropChild", [&] { return tree.dropChild(idKey(ObjectType_Asset, 1), idKey(ObjectType_Asset, 2)); }, false,
         "1(Site)[6] 0[1] 2(Station)[] 6(Main)[]"},
        {"dropChild of a parent without entry",
         [&] { return tree.dropChild(idKey(ObjectType_Asset, 9), idKey(ObjectType_Asset, 2)); }, false,
         "1(Site)[2,6] 0[1] 2(Station)[] 6(Main)[]"},
        {"moveChild", [&] { return tree.moveChild(idKey(ObjectType_Asset, 2), idKey(ObjectType_Asset, 6)); }, false,
         "1(Site)[6] 0[1] 2(Station)[] 6(Main)[2]"},
        {"moveChild of a node without entry",
         [&] { return tree.moveChild(idKey(ObjectType_Asset, 9), idKey(ObjectType_Asset, 6)); }, true,
         "1(Site)[2,6] 0[1] 2(Station)[] 6(Main)[]"},
        {"markAsExpanded", [&] { return tree.markAsExpanded(idKey(ObjectType_Asset, 1)); }, true,
         "1(Site)[2,6]+ 0[1] 2(Station)[] 6(Main)[]"},
        {"markAsExpanded of a key without entry", [&] { return tree.markAsExpanded(idKey(ObjectType_Asset, 9)); },
         true, "1(Site)[2,6] 0[1] 2(Station)[] 6(Main)[]"},
        {"markAsCollapsed", [&] { return tree.expandAll().markAsCollapsed(idKey(ObjectType_Asset, 1)); }, true,
         "1(Site)[2,6] 0[1]+ 2(Station)[]+ 6(Main)[]+"},
        {"expandAll", [&] { return tree.expandAll(); }, true, "1(Site)[2,6]+ 0[1]+ 2(Station)[]+ 6(Main)[]+"},
        {"collapseListed",
         [&] { return tree.expandAll().collapseListed({idKey(ObjectType_Asset, 2), idKey(ObjectType_Asset, 6)}); },
         true, "1(Site)[2,6]+ 0[1]+ 2(Station)[] 6(Main)[]"},
    };
    for (const auto &c : cases) {
        const Hierarchy changed = c.change();
        EXPECT_EQ(changed.complete(), c.complete) << c.what;
        EXPECT_EQ(describe(changed), c.expected) << c.what;
        // Even a call that finds no entry to change returns another tree object here, so identity
        // does not tell whether anything changed.
        EXPECT_FALSE(changed.isSameObject(tree)) << c.what << ": a new tree";
    }
    EXPECT_EQ(describe(tree), "1(Site)[2,6] 0[1] 2(Station)[] 6(Main)[]") << "the tree itself is unchanged";
}

TEST(HierarchyTest, StoreKeysAndReads)
{
    // Every asset key names the one asset tree; each code-list hierarchy has its own.
    const HierarchyStoreKey assets0 = HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Asset, 0));
    // The id 57 plays no part in the key, so any asset header leads to the same stored tree.
    const HierarchyStoreKey assets57 = HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Asset, 57));
    EXPECT_EQ(assets0, assets57);
    // Equal keys must hash alike, or an unordered container could hold both; the set below relies
    // on it.
    EXPECT_EQ(std::hash<HierarchyStoreKey>()(assets0), std::hash<HierarchyStoreKey>()(assets57));
    const HierarchyStoreKey codes3 = HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Hierarchy, -3));
    const HierarchyStoreKey codes4 = HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Hierarchy, -4));
    EXPECT_NE(codes3, codes4);
    // The two asset keys fall together and the two code lists stay apart, so four keys leave
    // three.
    EXPECT_EQ(std::unordered_set<HierarchyStoreKey>({assets0, assets57, codes3, codes4}).size(), 3u);
    EXPECT_EQ(assets0.toString(), "HierarchyStoreKey(ObjectType_Asset, null)");
    // A code list keeps its id in the key, where the asset key above has null.
    EXPECT_EQ(codes4.toString(), "HierarchyStoreKey(ObjectType_Hierarchy, -4)");

    // The integer-0 key of an asset tree is its root; an empty tree counts one.
    const Hierarchy empty = treeOf({});
    // The root counts although the tree has no entries, as the text two lines down shows.
    EXPECT_EQ(empty.length(), 1u);
    EXPECT_EQ(empty.get(idKey(ObjectType_Asset, 0)), empty.rootPtr());
    EXPECT_EQ(empty.toString(), "Hierarchy(Asset(0), complete? false, entries = 0)");
    const Hierarchy assetTree = treeOf({asset(1, 0, "Site")});
    // Merging Site made a nameless placeholder entry for its parent 0, yet the look-up returns the
    // real root header and not the placeholder.
    EXPECT_EQ(assetTree.get(idKey(ObjectType_Asset, 0)), assetTree.rootPtr());
    EXPECT_EQ(assetTree.get(idKey(ObjectType_Asset, 1))->objectname(), "Site");
    EXPECT_EQ(assetTree.get(idKey(ObjectType_Asset, 9)), nullptr);
    // The tree holds entries for Site and for the root's placeholder, and the root is not counted
    // a second time: two in all.
    EXPECT_EQ(assetTree.length(), 2u);
    EXPECT_EQ(assetTree.getEntry("1")->toString(),
              "_HierarchyEntry(Asset(1) Site, parent:0, expanded: false, childIds: [], childrenLoaded: false)");

    // In a code-list hierarchy only its own root key is the root; another negative id is an entry.
    ObjectHeader codeRoot;
    *codeRoot.mutable_objectkey() = idKey(ObjectType_Hierarchy, -4);
    codeRoot.set_objectname("Zones");
    const Hierarchy zones = Hierarchy::empty(codeRoot).updateAll(
        {node(ObjectType_Hierarchy, 41, -4, "North"), node(ObjectType_Hierarchy, -3, -4, "Other")}, false, false);
    EXPECT_EQ(zones.get(idKey(ObjectType_Hierarchy, -4)), zones.rootPtr());
    EXPECT_EQ(zones.get(idKey(ObjectType_Hierarchy, -3))->objectname(), "Other");
    // A negative id is not enough to be taken for the root: without an entry it is simply not
    // found.
    EXPECT_EQ(zones.get(idKey(ObjectType_Hierarchy, -5)), nullptr);
    EXPECT_EQ(record::ObjectHeaderExtensions::calculateDepth(node(ObjectType_Hierarchy, 41, -4, "North"), zones), 1);
}

TEST(HierarchyTest, HeaderOperations)
{
    // Parks stays in the tree as a child of Council; its status alone hides it.
    ObjectHeader removed = node(ObjectType_OrganisationUnit, 4, 1, "Parks");
    removed.set_status("Removed");
    const Hierarchy units = treeOf({node(ObjectType_OrganisationUnit, 1, 0, "Council"),
                                    node(ObjectType_OrganisationUnit, 2, 1, "Water"), removed},
                                   ObjectType_OrganisationUnit);
    using Ext = record::ObjectHeaderExtensions;
    EXPECT_TRUE(Ext::shouldHideItem(removed));
    EXPECT_FALSE(Ext::isLeaf(node(ObjectType_OrganisationUnit, 1, 0, "Council"), units)) << "Water is shown";
    const Hierarchy withoutWater = units.removeAll({node(ObjectType_OrganisationUnit, 2, 1, "Water")});
    // Council's child list still names both units here, Water without an entry and Parks with a
    // hidden one. Neither counts, so the answer cannot be read off the length of that list.
    EXPECT_TRUE(Ext::isLeaf(node(ObjectType_OrganisationUnit, 1, 0, "Council"), withoutWater))
        << "a removed unit does not count as a child";
    EXPECT_FALSE(Ext::isLeaf(node(ObjectType_OrganisationUnit, 9, 1, "Unknown"), units)) << "not in the tree";

    EXPECT_EQ(Ext::calculateDepth(units.root(), units), 0);
    EXPECT_EQ(Ext::calculateDepth(node(ObjectType_OrganisationUnit, 1, 0, "Council"), units), 1);
    // The walk goes from Parks to Council to the root, two steps; the status makes no difference
    // to it.
    EXPECT_EQ(Ext::calculateDepth(removed, units), 2);
    // An unknown node gets the same depth as the root, so a depth of 0 alone does not prove that a
    // header is the root.
    EXPECT_EQ(Ext::calculateDepth(node(ObjectType_OrganisationUnit, 9, 1, "Unknown"), units), 0);
    EXPECT_FALSE(Ext::isExpanded(removed, units));
    // The flag belongs to the entry in the tree, so the same header gives another answer with
    // another tree.
    EXPECT_TRUE(Ext::isExpanded(removed, units.markAsExpanded(removed.objectkey())));
}

TEST(HierarchyTest, ParentLinksThatLoopEndAtTheFirstRepeatedId)
{
    // 1 and 2 name each other as parent: neither walk ever reaches a root.
    const Hierarchy loop = treeOf({asset(1, 2, "One"), asset(2, 1, "Two"), asset(3, 2, "Three")});
    // The walk counts 3, 2 and 1 and stops when 2 comes up again, which makes three. Starting from
    // 1 it counts 1 and 2, which makes two.
    EXPECT_EQ(record::ObjectHeaderExtensions::calculateDepth(asset(3, 2, "Three"), loop), 3);
    EXPECT_EQ(record::ObjectHeaderExtensions::calculateDepth(asset(1, 2, "One"), loop), 2);
    // One leads down to Two, and Two to One again and to Three, so all three go. No node named 0
    // as its parent, so there is no root entry left to print either.
    const Hierarchy removed = loop.removeAll({asset(1, 2, "One")});
    EXPECT_EQ(describe(removed), "") << "the walk took the loop once and stopped";
}

} // namespace hierarchy_tests
