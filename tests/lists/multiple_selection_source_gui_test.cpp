// A command's refresh of the list that shows the selection.
#include "lists/multiple_selection_source.h"
#include "lists/refreshable_object_list.h"

#include "wait_until.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Calls refreshList() on a source whose selection knows just a plain widget, and expects the
// refresh task of the list holding that widget to run.
TEST(MultipleSelectionSourceGuiTest, RefreshListReloadsTheRefreshableListAroundTheListView)
{
    int refreshes = 0;
    lists::RefreshableObjectList list([&refreshes]() -> QCoro::Task<void> {
        ++refreshes;
        co_return;
    });
    auto *view = new QWidget;
    list.setContent(view);
    lists::MultipleSelectionController selection;
    // The context is the inner view, so the list has to be found from its content.
    selection.setListContext(view);
    lists::MultipleSelectionSource source(&selection);

    source.refreshList();
    EXPECT_TRUE(lists_testing::waitUntil([&] { return refreshes == 1; }));
}

} // namespace
