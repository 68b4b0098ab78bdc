// The list selector over the fixture server's "Assets": ticking several assets gives one
// combined key on "Select", "Cancel" cancels whatever is ticked, and the selection controller
// is disposed when the selector ends.
#include "lists/object_list_selector.h"

#include "lists/object_list_view.h"
#include "meta/keys/object_key.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "widgets/buttons/text_button.h"

#include "wait_until.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace lists;
using lists_testing::waitUntil;
using miravolt_api::ObjectKey;

ObjectKey asset(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

class ObjectListSelectorTest : public ::testing::Test {
protected:
    ObjectListSelectorTest()
    {
        window.resize(1000, 800);
        window.show();
    }

    ObjectSelectorContent *content() const
    {
        ObjectSelectorDialog *dialog = openObjectSelectorDialog(const_cast<QWidget *>(&window));
        return dialog ? dialog->content() : nullptr;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    QWidget window;
};

TEST_F(ObjectListSelectorTest, TickedAssetsTravelAsOneKeyAndCancelCancels)
{
    for (const bool select : {true, false}) {
        SelectionController<ObjectKey> controller(true);
        ObjectListSelectorOptions options;
        options.isMultiSelect = true;
        options.selectionControllerData = &controller;
        auto result = testing_support::startTask(
            showObjectListSelector(&window, query::ContextQuery::forContext("Assets"), std::move(options)));
        ASSERT_TRUE(waitUntil([&] { return content() != nullptr; }));
        EXPECT_EQ(content()->titleBar()->findChild<QLabel *>("selectorTitle")->text(), "Selector");
        auto *list = content()->findChild<ObjectListView *>();
        ASSERT_TRUE(list);
        controller.select(asset(7));
        controller.select(asset(3));
        ASSERT_TRUE(waitUntil([&] { return content()->button("Select") && !content()->button("Select")->isDisabled(); }));
        if (select) {
            controller.deselect(asset(3));
            controller.deselect(asset(7));
            EXPECT_TRUE(waitUntil([&] { return content()->button("Select")->isDisabled(); }))
                << "unticking the last key disables Select";
            controller.select(asset(7));
            controller.select(asset(3));
            ASSERT_TRUE(waitUntil([&] { return !content()->button("Select")->isDisabled(); }));
            QTest::mouseClick(content()->button("Select"), Qt::LeftButton);
        } else {
            QTest::mouseClick(content()->button("Cancel"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return result.isDone(); }));
        if (select) {
            const auto *made = selectionMade(result.value());
            ASSERT_TRUE(made);
            EXPECT_EQ(made->action, "Select");
            EXPECT_EQ(made->value.objecttype(), miravolt_api::ObjectType_Asset);
            EXPECT_EQ(made->value.stringvalue(), "[7, 3]");
        } else {
            EXPECT_TRUE(std::holds_alternative<SelectionCancelled>(result.value())) << "Cancel never starts the pick";
        }
        EXPECT_EQ(controller.subscribe([](const auto &) {}), 0) << "the supplied controller is disposed";
        QCoreApplication::processEvents();
    }
}

TEST(ObjectListSelectorRulesTest, RowsAreFoundByTheirIdColumnInAnyCase)
{
    miravolt_api::RecordSet set;
    set.add_columns()->set_alias("Name");
    set.add_columns()->set_alias("Id");
    for (int id : {4, 9}) {
        miravolt_api::RecordRow *row = set.add_rows();
        row->add_columns()->set_stringvalue("x");
        *row->add_columns()->mutable_objectkeyvalue() = asset(id);
    }
    EXPECT_EQ(rowOfKey(set, asset(9)), 1);
    EXPECT_FALSE(rowOfKey(set, asset(5)));
    set.mutable_columns(1)->set_alias("Key");
    EXPECT_FALSE(rowOfKey(set, asset(9))) << "no identity column";
}

} // namespace
