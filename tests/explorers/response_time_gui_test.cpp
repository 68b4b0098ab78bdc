// The response-time grid in a test window over a fake record controller and priority sources the
// test completes, on the fake clock: the progress while the code list is looked up, then the
// severity row alone, then the expanded priorities indented by depth; a tapped arrow turning over
// 300 ms; a pull to refresh; a severity deleted only on "Confirm"; without the code list, the severity row alone; a
// refused look-up shown on the grid; a new severity in the resizable grid scrolled into view,
// its name focused 100 ms later.
#include "explorers/response_time.h"

#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/object_field_accessor.h"
#include "meta/records/record_controller.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/object_value.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"

#include "response_time_test_support.h"
#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/progress_circle.h"
#include "widgets/widget_hooks.h"

#include <google/protobuf/text_format.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace response_time_gui_tests {

using namespace miravolt_api;
using namespace std::chrono_literals;
using explorers::ResponseTime;

// Puts together the metadata of one form field by hand. The path "DefectSeverities" is also the
// key under which the controller holds the value and the accessor reads it, so the three have to
// stay the same.
meta::Field severitiesField()
{
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = "DefectSeverities", .caption = "Defect severities"},
        ObjectType_StandardDefect);
    auto data = std::make_shared<const meta::AttrData>("StandardDefect", "DefectSeverities");
    return meta::Field(std::make_shared<const meta::FormAttribute>(data, "standard_defect_view", std::move(attribute),
                                                                   meta::FormAttributeOptions()),
                       {}, nullptr);
}

using response_time_testing::priorities;

// Looks through all widgets of the application, because a dialog need not be a child of the test
// window. Hidden buttons are skipped, so null means that nothing with this caption is on screen.
// With several matches the one returned is arbitrary.
QAbstractButton *visibleButton(const QString &text)
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isVisible()) {
            if (button->text() == text)
                return button;
            // Some buttons draw their caption with a child label and have no text of their own.
            for (QLabel *label : button->findChildren<QLabel *>())
                if (label->text() == text)
                    return button;
        }
    return nullptr;
}

// Standard defect severities Minor and Major, with Major's response time at Urgent.
std::shared_ptr<testing_support::FakeRecordController> standardDefect()
{
    DefectSeverityList list;
    google::protobuf::TextFormat::ParseFromString(R"(
      Items { SeverityID: 1 SeverityName: "Minor" Ordr: 1 }
      Items { SeverityID: 2 SeverityName: "Major" Ordr: 2
              ResponseTimes { Items { PriorityID: 801 SeverityID: 2 RespondIn: 4
                                      DurationUnit: CalendarDurationUnit_Day Score: 8 } } })",
                                                  &list);
    const meta::ValuePtr value = meta::ObjectValue::of<DefectSeverityList>(std::make_shared<DefectSeverityList>(list));
    auto controller = testing_support::FakeRecordController::withFields({{"DefectSeverities", value}});
    // The same value is given twice: above as the record's field by path, here as the form's item
    // with its metadata.
    controller->items = std::vector<meta::FormFieldData>{{severitiesField(), "DefectSeverities", value}};
    return controller;
}

// Owns everything the grid depends on and lets a test complete the two priority sources at the
// moment it chooses. The grid itself is created in open(), so a test can still change settings or
// the window size before that.
class ResponseTimeGuiTest : public ::testing::Test {
protected:
    ResponseTimeGuiTest()
    {
        window.resize(1100, 400);
        window.show();
    }

    // Builds the grid and processes the first events, after which it waits for the code list. The
    // sources refer to the fixture's members, so a test steers them by completing codeList and
    // tree.
    ResponseTime &open()
    {
        explorers::ResponseTimeDataModel::Sources s;
        s.hierarchyCodeList = [this]() -> QCoro::Task<meta::Result<std::int32_t>> {
            const std::optional<std::int32_t> id = co_await codeList;
            // Read after the wait, so a test may set the refusal even after open(), as long as it
            // does so before completing codeList.
            if (refusal)
                co_return refusal;
            co_return response_time_testing::codeListResult(id);
        };
        s.loadHierarchy = [this](ObjectKey) -> QCoro::Task<meta::Result<record::Hierarchy>> {
            co_return response_time_testing::treeResult(co_await tree);
        };
        view = new ResponseTime(controller, std::move(s), &window);
        // The window has no layout, so the grid takes the size the window has at this moment; a
        // test that wants another size must resize the window first.
        view->resize(window.size());
        // The window is already visible, and a child added to a visible parent stays hidden until
        // it is shown.
        view->show();
        testing_support::processPendingEvents();
        return *view;
    }

    // Looked up by object name on every call, because rows come and go with loading and expanding.
    // Null means that the priority has no row at the moment.
    QWidget *priorityCell(int id) const { return view->findChild<QWidget *>(QStringLiteral("Priority_%1").arg(id)); }
    // Null both for a priority without a row and for a leaf, which has no arrow.
    explorers::ExpanderIconForTree *arrowOf(int id) const
    {
        QWidget *cell = priorityCell(id);
        return cell ? cell->findChild<explorers::ExpanderIconForTree *>() : nullptr;
    }
    // Reads the controller's field and not the grid's model, so it proves that an edit was
    // written.
    std::vector<std::int32_t> fieldIds() const
    {
        std::vector<std::int32_t> ids;
        for (const DefectSeverity &s :
             meta::ObjectFieldAccessor<DefectSeverityList>(controller, "DefectSeverities").value()->items())
            ids.push_back(s.severityid());
        return ids;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the window
    // goes first and takes the grid with it while the completions, the controller, the settings
    // and the clock still exist. The settings store likewise refers to the preferences declared
    // before it.
    testing_support::FakeClock clock;
    meta::InMemoryPreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    std::shared_ptr<testing_support::FakeRecordController> controller = standardDefect();
    testing_support::ScopedRecordStateFeed feed{controller};
    meta::Completion<std::optional<std::int32_t>> codeList;
    // Set: the look-up answers this failure instead.
    meta::FailurePtr refusal;
    meta::Completion<std::optional<record::Hierarchy>> tree;
    QWidget window;
    // Owned by the window as its parent, so it is not deleted here; null until open() is called.
    ResponseTime *view = nullptr;
};

TEST_F(ResponseTimeGuiTest, LoadsInStagesAndTurnsATappedArrowOverThreeHundredMilliseconds)
{
    ResponseTime &grid = open();
    ASSERT_TRUE(grid.progress()) << "while the code list is looked up";
    EXPECT_TRUE(grid.progress()->isVisible());
    EXPECT_FALSE(grid.tableView());

    codeList.complete(8);
    // The model moves on at once, but the widgets are rebuilt with the event loop, so each stage
    // needs its events processed before it can be checked.
    testing_support::processPendingEvents();
    EXPECT_FALSE(grid.progress());
    ASSERT_TRUE(grid.severityLabel(1) && grid.severityLabel(2)) << "the severity row alone";
    EXPECT_FALSE(priorityCell(801));
    // Promote moves a severity to the left and Demote to the right, so each end lacks the button
    // that would lead out of the grid.
    EXPECT_FALSE(grid.severityLabel(1)->promoteButton()) << "the first column";
    EXPECT_TRUE(grid.severityLabel(1)->demoteButton());
    EXPECT_FALSE(grid.severityLabel(2)->demoteButton()) << "the last column";

    tree.complete(priorities());
    testing_support::processPendingEvents();
    ASSERT_TRUE(priorityCell(802) && priorityCell(801) && priorityCell(803));
    // The left margin is 10 times the depth: Routine at depth 1 gets 10, Public safety at depth 2
    // gets 20.
    EXPECT_EQ(priorityCell(802)->layout()->contentsMargins().left(), 10);
    EXPECT_EQ(priorityCell(803)->layout()->contentsMargins().left(), 20) << "10 more per level";
    EXPECT_FALSE(arrowOf(802)) << "a leaf has a space instead of the arrow";
    ASSERT_TRUE(grid.responseTimeRow(801, 2));
    // The response time cell is addressed by priority and severity, here Major's 4 at Urgent from
    // the record.
    EXPECT_EQ(grid.responseTimeRow(801, 2)->respondIn()->textController().text(), "4");
    testing_support::saveScreenshot(&window, QStringLiteral("response_time_grid"));

    ASSERT_TRUE(arrowOf(801));
    EXPECT_EQ(arrowOf(801)->angle(), 90) << "expanded";
    // The row below disappears at once, while the arrow still has to turn from 90 degrees to 0.
    QTest::mouseClick(arrowOf(801), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_FALSE(priorityCell(803)) << "collapsed";
    ASSERT_TRUE(grid.severityLabel(1)) << "the severity row stays on top";
    // Asked for again after the click instead of keeping the earlier pointer, since collapsing
    // changes the table's rows.
    ASSERT_TRUE(arrowOf(801));
    EXPECT_TRUE(arrowOf(801)->turning());
    // Half of the 300 ms. Only the bounds are checked, so the test does not depend on the curve of
    // the animation.
    clock.advance(150ms);
    EXPECT_GT(arrowOf(801)->angle(), 0);
    EXPECT_LT(arrowOf(801)->angle(), 90);
    // 150 + 200 = 350 ms, which is past the end, so the arrow has to rest at exactly 0.
    clock.advance(200ms);
    EXPECT_EQ(arrowOf(801)->angle(), 0);
    EXPECT_FALSE(arrowOf(801)->turning());
    EXPECT_TRUE(feed.dispatched.empty()) << "expanding is no edit";

    // A pull down on the table reloads the record; a short one does not.
    QWidget *viewport = grid.tableView()->viewport();
    // Press and release without a move between them, so the distance between the two points is all
    // that decides.
    const auto pull = [viewport](int by) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(400, 10));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(400, 10 + by));
        testing_support::processPendingEvents();
    };
    // The threshold lies somewhere between the two distances: 40 does nothing, 100 refreshes once.
    pull(40);
    EXPECT_EQ(controller->refreshes, 0);
    pull(100);
    EXPECT_EQ(controller->refreshes, 1);
}

TEST_F(ResponseTimeGuiTest, WithoutTheCodeListOnlyConfirmDeletesASeverity)
{
    ResponseTime &grid = open();
    // The look-up answers without an id, so the tree is never awaited and the grid has to finish
    // with the severities alone.
    codeList.complete(std::nullopt);
    testing_support::processPendingEvents();
    EXPECT_FALSE(grid.progress());
    ASSERT_TRUE(grid.severityLabel(1));
    EXPECT_FALSE(priorityCell(801));
    EXPECT_TRUE(grid.newSeverityButton());

    QTest::mouseClick(grid.severityLabel(1)->deleteButton(), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(visibleButton(QStringLiteral("Confirm")));
    testing_support::saveScreenshot(&window, QStringLiteral("response_time_delete"));
    // Cancelling comes first, so the unchanged ids and the empty feed show that opening the
    // question has no effect by itself.
    QTest::mouseClick(visibleButton(QStringLiteral("Cancel")), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_FALSE(visibleButton(QStringLiteral("Confirm")));
    EXPECT_EQ(grid.model().severityIds(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(feed.dispatched.empty()) << "cancelling writes nothing";

    QTest::mouseClick(grid.severityLabel(1)->deleteButton(), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(visibleButton(QStringLiteral("Confirm")));
    // The button is searched for again, as the second click on delete has opened a new question.
    QTest::mouseClick(visibleButton(QStringLiteral("Confirm")), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_EQ(grid.model().severityIds(), (std::vector<std::int32_t>{2}));
    EXPECT_FALSE(grid.severityLabel(1)) << "its column is gone";
    // The deletion has to reach the record's field as well as the grid's own list.
    EXPECT_EQ(fieldIds(), (std::vector<std::int32_t>{2}));
    ASSERT_TRUE(grid.severityLabel(2));
    EXPECT_FALSE(grid.severityLabel(2)->promoteButton() || grid.severityLabel(2)->demoteButton())
        << "a single severity moves neither way";
}

TEST_F(ResponseTimeGuiTest, ARefusedLookUpIsShownOnTheGridWhichGoesOnWithoutPriorities)
{
    std::vector<std::pair<QWidget *, std::string>> shown;
    // The presenter is shared by the whole process, so the old one is kept to be put back. The
    // replacement refers to a local list and must not outlive this test.
    const widgets::ErrorPresenter previous = widgets::setErrorPresenter(
        [&shown](QWidget *context, const meta::FailurePtr &error, const widgets::DialogActions &, bool) {
            shown.emplace_back(context, error->toString());
        });
    ResponseTime &grid = open();
    // Has to be set before codeList completes, because the source looks at it as soon as it
    // resumes.
    refusal = std::make_shared<meta::Err>(meta::validationFailed("no access to code lists"));
    codeList.complete(std::nullopt);
    testing_support::processPendingEvents();
    // Restored ahead of the first ASSERT: a failed one leaves the function at once and would skip
    // this line.
    widgets::setErrorPresenter(previous);
    ASSERT_EQ(shown.size(), 1u);
    // The grid is passed as the context, which ties the message to the place where the look-up was
    // made.
    EXPECT_EQ(shown[0].first, &grid);
    EXPECT_NE(shown[0].second.find("no access to code lists"), std::string::npos) << shown[0].second;
    EXPECT_FALSE(grid.progress());
    EXPECT_TRUE(grid.severityLabel(1) && grid.severityLabel(2));
}

TEST_F(ResponseTimeGuiTest, TheResizableGridShowsANewSeverityAtTheEndAndFocusesItsNameLater)
{
    // The setting is stored, and waited for, before open(), so that the grid is built in its
    // resizable form from the start.
    testing_support::runTask(
        meta::setSetting.dispatch(meta::ISettingPtr(meta::showResizableColumnsDatatable()->update(true))).wait());
    // Narrower than the fixture's window, so the columns do not fit and there is something to
    // scroll.
    window.resize(700, 400);
    // A widget reports focus only in the active window, so without this the last check could not
    // succeed.
    QApplication::setActiveWindow(&window);
    ResponseTime &grid = open();
    // Both sources are completed before any events are processed, as the stages in between are of
    // no interest here.
    codeList.complete(8);
    tree.complete(priorities());
    testing_support::processPendingEvents();
    ASSERT_TRUE(grid.resizable());
    ASSERT_TRUE(grid.grid()) << "the resizable grid";

    QTest::mouseClick(grid.newSeverityButton(), Qt::LeftButton);
    testing_support::processPendingEvents();
    // The new severity gets the first negative id and goes to the end, which is the rightmost
    // column.
    EXPECT_EQ(grid.model().severityIds(), (std::vector<std::int32_t>{1, 2, -1}));
    EXPECT_EQ(fieldIds(), (std::vector<std::int32_t>{1, 2, -1}));
    const QScrollBar *across = grid.tableView()->horizontalScrollBar();
    // If all columns fitted, the maximum would be 0 and the comparison below would hold without
    // any scrolling.
    EXPECT_GT(across->maximum(), 0);
    EXPECT_EQ(across->value(), across->maximum()) << "scrolled to the new column";
    ASSERT_TRUE(grid.severityLabel(-1));
    QWidget *name = grid.severityLabel(-1)->nameInput()->editor();
    EXPECT_FALSE(name->hasFocus());
    // The delay runs on the fake clock, so the name stays without focus until the test moves the
    // time on. The editor is then fetched again through its label.
    clock.advance(100ms);
    EXPECT_TRUE(grid.severityLabel(-1)->nameInput()->editor()->hasFocus()) << "100 ms later";
    testing_support::saveScreenshot(&window, QStringLiteral("response_time_new_severity"));
}

} // namespace response_time_gui_tests
