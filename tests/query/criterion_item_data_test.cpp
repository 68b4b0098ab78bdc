// The filter builder's criterion tree: each edit of the table, then the tree's invariants.
#include "query/criterion_item_data.h"

#include "criterion_tree_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>

namespace {

using query::CriterionItemData;
using query::CriterionItemPtr;
using query_testing::Tree;
using query_testing::shape;
using query_testing::text;

// Every sub-item's parent is its group; exactly the last sub-item of each group is marked
// last and joined "And".
void expectInvariants(const CriterionItemPtr &group, const std::string &where)
{
    // An empty group passes, since there is nothing to loop over.
    for (std::size_t i = 0; i < group->subItems.size(); ++i) {
        const CriterionItemPtr &item = group->subItems[i];
        const bool last = i + 1 == group->subItems.size();
        EXPECT_EQ(item->parentItem(), group) << where << ": parent of item " << i << " of (" << shape(group) << ")";
        EXPECT_EQ(item->isLastItem, last) << where << ": last mark of item " << i << " of (" << shape(group) << ")";
        // The join is checked on the last item alone; the others may hold "And" or "Or", and
        // text() covers those in the rows that ask for it.
        if (last) {
            EXPECT_EQ(item->join, "And") << where << ": join of the last item of (" << shape(group) << ")";
        }
        // Nested groups get the same where, so a failure names the edit and prints the shape of
        // the inner group it was found in.
        if (item->isGroup)
            expectInvariants(item, where);
    }
}

// A row of the edit table. apply gets a const Tree but can still change it, because the leaves are
// shared pointers to mutable items. result is in the form of text() when withJoins is set and of
// shape() otherwise.
struct Edit {
    const char *start;
    const char *operation;
    std::function<void(const Tree &)> apply;
    const char *result;
    // Compare the joins too, not only the shape.
    bool withJoins;
};

TEST(CriterionItemDataTest, EachEditGivesItsTreeAndKeepsTheInvariants)
{
    // In the move and insert calls the argument is the item that moves and the receiver marks the
    // place: on A, B, C, A.moveBottom(C) gives A, C, B. A group left with one item gives way to
    // that item: taking B out of "A and (B or C) or D" puts C where the group was, followed by
    // "and", not by the group's "or".
    const std::vector<Edit> edits{
        {"A and (B or C) or D", "remove B", [](const Tree &t) { t['B']->removeFromParent(); }, "A and C and D", true},
        {"A and (B or (C or D))", "remove B", [](const Tree &t) { t['B']->removeFromParent(); }, "A and (C or D)", true},
        {"A and B or C", "B.mergeWith(C)", [](const Tree &t) { t['B']->mergeWith(t['C']); }, "A and (B or C)", true},
        {"(A or B)", "A.mergeWith(B)", [](const Tree &t) { t['A']->mergeWith(t['B']); }, "(A or B)", true},
        {"A or B and C", "B.moveAbove(A); A.moveBottom(B)",
         [](const Tree &t) {
             // A already stands above B and B below A, so both calls must leave the order and the
             // joins as they were.
             t['B']->moveAbove(t['A']);
             t['A']->moveBottom(t['B']);
         },
         "A or B and C", true},
        {"A or B and C", "A.moveBottom(C)", [](const Tree &t) { t['A']->moveBottom(t['C']); }, "A, C, B", false},
        {"A or B and C", "A.moveAbove(C)", [](const Tree &t) { t['A']->moveAbove(t['C']); }, "C, A, B", false},
        {"A and (B or C) and D", "ungroup", [](const Tree &t) { t['B']->parentItem()->ungroup(); }, "A, B, C, D", false},
        {"A and (B or (C or D))", "ungroup the outer group", [](const Tree &t) { t['B']->parentItem()->ungroup(); },
         "A, B, (C, D)", false},
        {"A or B or (C or D)", "C.insertAbove(A)", [](const Tree &t) { t['C']->insertAbove(t['A']); }, "B, (A, C, D)",
         false},
        {"A or B or (C or D)", "D.insertBottom(A)", [](const Tree &t) { t['D']->insertBottom(t['A']); }, "B, (C, D, A)",
         false},
        {"A or (C or D) and B", "A.insertAbove(C)", [](const Tree &t) { t['A']->insertAbove(t['C']); }, "C, A, D, B",
         false},
        {"A or (B or C) and D", "group.addSubItem(A)", [](const Tree &t) { t['B']->parentItem()->addSubItem(t['A']); },
         "(B, C, A), D", false},
        {"A or B", "remove A", [](const Tree &t) { t['A']->removeFromParent(); }, "B", true},
    };
    for (const Edit &edit : edits) {
        const std::string where = std::string(edit.start) + " | " + edit.operation;
        // Edits change the items in place, so each row starts from a freshly read tree.
        const Tree tree(edit.start);
        edit.apply(tree);
        EXPECT_EQ(edit.withJoins ? text(tree.root) : shape(tree.root), edit.result) << where;
        expectInvariants(tree.root, where);
    }
}

TEST(CriterionItemDataTest, EmptyGroupsAndBrokenChains)
{
    const CriterionItemPtr empty = CriterionItemData::group();
    EXPECT_FALSE(CriterionItemData::getDataItem(empty));
    EXPECT_NO_THROW(empty->update());

    // The last leaf of a group lost its mark: updating it reports the broken tree.
    const Tree tree("A or B");
    tree['B']->isLastItem = false;
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared;
    // ADD_FAILURE reports the case where update() returns normally.
    try {
        tree['B']->update();
        ADD_FAILURE() << "no error";
    } catch (const query::CriterionTreeError &error) {
        EXPECT_STREQ(error.what(), "Unexpected error: last item 'IsLastItem' value should be true.");
    }
    // Updating the group marks its chain first.
    tree.root->update();
    EXPECT_TRUE(tree['B']->isLastItem);
    EXPECT_FALSE(tree['A']->isLastItem);
}

TEST(CriterionItemDataTest, ItemsCompareByFieldNameIdAndPathAndCopiesHaveTheirOwnChildren)
{
    const Tree tree("A and B");
    const CriterionItemPtr a = tree['A'];
    // The empty arguments keep the source's parent and join. The id has to be passed for the copy
    // to count as the same item; "other" below makes it differ.
    const CriterionItemPtr same = a->copyWith(std::nullopt, nullptr, std::nullopt, a->id);
    EXPECT_TRUE(same->sameItem(*a));
    EXPECT_EQ(same->parentItem(), tree.root);
    EXPECT_EQ(same->join, "And");
    EXPECT_FALSE(a->copyWith(std::nullopt, nullptr, std::nullopt, "other")->sameItem(*a));
    // The copy has its own view field. Were it shared, a's path would change too and the two would
    // still compare as the same.
    same->viewField->mutable_objectattribute()->set_path("Z");
    EXPECT_FALSE(same->sameItem(*a));
    EXPECT_FALSE(tree['B']->sameItem(*a));

    const CriterionItemPtr group = CriterionItemData::group();
    group->subItems.push_back(a);
    const CriterionItemPtr copy = group->copyWith(std::nullopt, nullptr, std::nullopt, "copy");
    copy->subItems.push_back(tree['B']);
    EXPECT_EQ(group->subItems.size(), 1u);
    EXPECT_EQ(CriterionItemData::group()->id.size(), 36u);
}

} // namespace
