// What the program installs for the record views: the end drawer their "Tasks" button opens
// and the selection a record page gives the views below it.
#include "app/page_wiring.h"

#include "form/page_selection.h"
#include "form/save_record_button.h"
#include "lists/list_page_selection.h"
#include "lists/multiple_selection_controller.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "widgets/navigation/end_drawer_host.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A page with an end drawer that may be switched off.
class DrawerPage final : public QWidget, public widgets::EndDrawerHost {
public:
    bool hasEndDrawer() const override { return offered; }
    void openEndDrawer() override { ++opened; }
    bool offered = true;
    int opened = 0;
};

} // namespace

TEST(RecordViewHooks, TheTasksButtonOpensTheEndDrawerOfTheNearestPageAroundIt)
{
    app::installPages();
    DrawerPage outer;
    auto *inner = new DrawerPage;
    inner->setParent(&outer);
    auto *inOuter = new QWidget(&outer);
    auto *deep = new QWidget(new QWidget(inner));

    EXPECT_TRUE(form::hasEndDrawer(deep));
    form::openEndDrawer(deep);
    EXPECT_EQ(inner->opened, 1);
    EXPECT_EQ(outer.opened, 0) << "the nearest page answers";
    // The nearest page without a drawer now hides the outer one's.
    inner->offered = false;
    EXPECT_FALSE(form::hasEndDrawer(deep));
    EXPECT_TRUE(form::hasEndDrawer(inOuter));
    form::openEndDrawer(inOuter);
    EXPECT_EQ(outer.opened, 1);

    QWidget alone;
    EXPECT_FALSE(form::hasEndDrawer(&alone));
    form::openEndDrawer(&alone);
}

TEST(RecordViewHooks, ARecordPageSelectionIsAListSelectionOfItsOwn)
{
    app::installPages();
    const std::unique_ptr<form::PageSelection> selection = form::makePageSelection();
    auto *list = dynamic_cast<lists::ListPageSelection *>(selection.get());
    ASSERT_TRUE(list);
    EXPECT_NE(form::makePageSelection().get(), selection.get());

    // The lists below the page tick their rows in its controller.
    QWidget page;
    auto *view = new QWidget(new QWidget(&page));
    selection->provideTo(&page);
    auto *controller = meta::find<lists::MultipleSelectionController>(view);
    ASSERT_EQ(controller, &list->controller());

    QSignalSpy changed(selection.get(), &record::SelectionSource::selectionChanged);
    QSignalSpy typeChanged(selection.get(), &form::PageSelection::currentPageObjectTypeChanged);
    EXPECT_FALSE(selection->hasSelectedKeys());
    controller->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 12}));
    EXPECT_TRUE(selection->hasSelectedKeys());
    EXPECT_EQ(selection->stringContainingSelectedObjectIDs(), "[12]");
    EXPECT_EQ(selection->initializeObjectType(), miravolt_api::ObjectType_Action);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(typeChanged.count(), 0);

    // The scaffold's tab sets the page's type; a list reporting its type does too.
    selection->setCurrentPageObjectType(miravolt_api::ObjectType_Defect);
    EXPECT_EQ(controller->currentPageObjectType(), miravolt_api::ObjectType_Defect);
    controller->setCurrentPageObjectType(miravolt_api::ObjectType_Request);
    EXPECT_EQ(selection->currentPageObjectType(), miravolt_api::ObjectType_Request);
    EXPECT_EQ(typeChanged.count(), 2);
    EXPECT_EQ(changed.count(), 3);
}
