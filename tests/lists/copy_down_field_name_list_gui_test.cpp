// The copy-down tick list in the object selector: the rows in the server's order and their
// height by layout, the ticks a tap makes and takes back, "Select" offered while a row is
// ticked, and the ticked definitions answered in tick order.
#include "lists/copy_down_field_name_list.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace copy_down_list_tests {

using namespace lists;
using miravolt_api::CopyDownFieldDefinition;

// Three passes rather than one, because handling an event can post further ones that wait for the
// next pass. A click, the rows it redraws and the button state that follows are all in place when
// this returns.
void settleTicks()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The second and third entries have a field name that differs from the caption, so a test can tell
// the text shown in a row from the name answered at the end. The tests rely on this order by
// index: 0 Condition, 1 DepartmentID, 2 InstallDate.
std::vector<CopyDownFieldDefinition> definitions()
{
    std::vector<CopyDownFieldDefinition> out;
    for (const auto &[name, caption] : std::vector<std::pair<std::string, std::string>>{
             {"Condition", "Condition"}, {"DepartmentID", "Department"}, {"InstallDate", "Install date"}}) {
        CopyDownFieldDefinition definition;
        definition.set_fieldname(name);
        definition.set_caption(caption);
        out.push_back(definition);
    }
    return out;
}

// Goes through the settings store and waits for the write, so a list built after the call sees the
// new layout.
void setDesktopLayout(bool on)
{
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(on))).wait());
}

TEST(CopyDownFieldNameListTest, RowsFollowTheServersOrderAndTheLayout)
{
    EXPECT_EQ(copyDownRowHeight(true), 37);
    EXPECT_EQ(copyDownRowHeight(false), 56);
    EXPECT_EQ(copyDownCurrentRow({}), std::nullopt);
    // With 2 ticked before 0 the current row is 2, so the lowest index does not win.
    EXPECT_EQ(copyDownCurrentRow({2, 0}), 2);

    for (const bool desktop : {true, false}) {
        setDesktopLayout(desktop);
        SelectionController<int> selection(true);
        CopyDownFieldNameList list(definitions(), &selection);
        ASSERT_EQ(list.rows().size(), 3u);
        EXPECT_EQ(list.rows()[0]->content().title, "Condition");
        EXPECT_EQ(list.rows()[2]->content().title, "Install date");
        EXPECT_EQ(list.rows()[1]->height(), desktop ? 37 : 56);
        // Ticks go {2}, then {2, 0}, and the second toggle of 2 takes it back, leaving {0}.
        list.toggle(2);
        list.toggle(0);
        list.toggle(2);
        EXPECT_EQ(selection.selection(), std::vector<int>{0});
        EXPECT_TRUE(list.rows()[0]->content().selected);
        EXPECT_FALSE(list.rows()[2]->content().selected);
    }
    // The setting outlives this test, so it is put back to the value the last pass used, even if
    // the loop changes.
    setDesktopLayout(false);
}

TEST(CopyDownFieldNameListTest, TheSelectorAnswersTheTicksInTheirOrder)
{
    QWidget window;
    window.resize(1000, 800);
    window.show();
    settleTicks();
    // Started, not run to its end: the task finishes only once the dialog is answered, and the
    // clicks below have to come first.
    auto result = testing_support::startTask(showCopyDownFieldNames(&window, QStringLiteral("Copy Down"), definitions()));
    settleTicks();
    ObjectSelectorDialog *dialog = openObjectSelectorDialog(&window);
    ASSERT_TRUE(dialog);
    ObjectSelectorContent *content = dialog->content();
    auto *list = content->findChild<CopyDownFieldNameList *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(content->button("Select"));
    EXPECT_TRUE(content->button("Select")->isDisabled()) << "nothing ticked yet";

    // The third row is ticked before the first, so tick order and row order give different
    // answers.
    QTest::mouseClick(list->rows()[2], Qt::LeftButton);
    settleTicks();
    QTest::mouseClick(list->rows()[0], Qt::LeftButton);
    settleTicks();
    EXPECT_TRUE(list->rows()[0]->content().selected);
    // Looked up again after the ticks instead of reusing an earlier pointer, which a rebuilt
    // button row would leave dangling.
    ASSERT_TRUE(content->button("Select"));
    EXPECT_FALSE(content->button("Select")->isDisabled());
    testing_support::saveScreenshot(&window, "copy_down_field_name_list");

    QTest::mouseClick(content->button("Select"), Qt::LeftButton);
    settleTicks();
    ASSERT_TRUE(result.isDone());
    ASSERT_TRUE(result.value().has_value());
    std::vector<std::string> names;
    for (const CopyDownFieldDefinition &definition : *result.value())
        names.push_back(definition.fieldname());
    // Field names, not captions: row 2 was ticked first and answers "InstallDate".
    EXPECT_EQ(names, (std::vector<std::string>{"InstallDate", "Condition"}));

    // Cancelled: none.
    auto cancelled = testing_support::startTask(showCopyDownFieldNames(&window, QStringLiteral("Copy Down"), definitions()));
    settleTicks();
    ASSERT_TRUE(openObjectSelectorDialog(&window));
    // Cancelling also completes the task, but with an empty optional, which a caller can tell
    // apart from a list of definitions.
    openObjectSelectorDialog(&window)->content()->cancel();
    settleTicks();
    ASSERT_TRUE(cancelled.isDone());
    EXPECT_FALSE(cancelled.value().has_value());
}

} // namespace copy_down_list_tests
