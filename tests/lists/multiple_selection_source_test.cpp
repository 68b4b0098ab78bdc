// The list selection read through the record library's selection interface.
#include "lists/multiple_selection_source.h"

#include "record_set_builder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;

// Checks that the source is a live window onto the selection controller it is built over. State is
// set on the controller and read back through the source, while clearing goes the other way, from
// the source to the controller. Both start empty, so each test first pins down what an empty
// selection reads as.
TEST(MultipleSelectionSourceTest, ReadsTheSelectionAndPassesOnEveryChange)
{
    lists::MultipleSelectionController selection;
    lists::MultipleSelectionSource source(&selection);
    QSignalSpy changes(&source, &record::SelectionSource::selectionChanged);
    EXPECT_FALSE(source.hasSelectedKeys());
    EXPECT_EQ(source.currentPageObjectType(), ObjectType_None);
    // No selection reads as an empty JSON array, not as an empty string.
    EXPECT_EQ(source.stringContainingSelectedObjectIDs(), "[]");
    EXPECT_FALSE(source.currentFilter().has_value());

    selection.setCurrentPageObjectType(ObjectType_Action);
    selection.addRemoveObjectKeysOnSelection(lists_testing::objectKey(ObjectType_Action, 12));
    selection.addRemoveObjectKeysOnSelection(lists_testing::objectKey(ObjectType_Action, 57));
    Filter filter;
    filter.set_filterid(9);
    selection.setFilter(filter);
    // One signal for each of the four calls above: the page type, two keys and the filter.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_TRUE(source.hasSelectedKeys());
    EXPECT_EQ(source.currentPageObjectType(), ObjectType_Action);
    EXPECT_EQ(source.initializeObjectType(), ObjectType_Action);
    EXPECT_EQ(source.stringContainingSelectedObjectIDs(), "[12, 57]");
    ASSERT_TRUE(source.currentFilter().has_value());
    EXPECT_EQ(source.currentFilter()->filterid(), 9);
}

TEST(MultipleSelectionSourceTest, CommandsReadTheKeysAndRecordSetAndClearTheSelection)
{
    lists::MultipleSelectionController selection;
    lists::MultipleSelectionSource source(&selection);
    EXPECT_TRUE(source.selectedObjectKeys().empty());
    EXPECT_FALSE(source.recordSet());
    source.refreshList(); // no list around the selection: nothing to do

    selection.addRemoveObjectKeysOnSelection(lists_testing::objectKey(ObjectType_Asset, 7));
    selection.addRemoveObjectKeysOnSelection(lists_testing::objectKey(ObjectType_Asset, 2));
    const auto records = std::make_shared<const RecordSet>();
    selection.setRecordSet(records);
    const std::vector<ObjectKey> keys = source.selectedObjectKeys();
    ASSERT_EQ(keys.size(), 2u);
    // 7 is ticked before 2, so keys sorted by ID would fail here.
    EXPECT_EQ(keys[0].int32value(), 7) << "in the order ticked";
    EXPECT_EQ(keys[1].int32value(), 2);
    // Shared pointers compare by address, so this asks for the same record set, not an equal one.
    EXPECT_EQ(source.recordSet(), records);

    source.clearSelection();
    EXPECT_TRUE(selection.selectedObjectKeys().empty());
    EXPECT_FALSE(source.hasSelectedKeys());
}

} // namespace
