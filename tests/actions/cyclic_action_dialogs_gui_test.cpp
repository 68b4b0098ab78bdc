// The cyclic actions of asset 3 against the fixture server: the dialog of its active and
// available cycles (its bars, panes and handle, one selection over both lists, Start Cycle
// reloading both lists), and the details dialog (its rows, the date picker's bounds, Cancel
// saving nothing, OK saving each cycle).
#include "actions/cyclic_action_dialogs.h"

#include "commands/command_dependencies.h"
#include "form/date_time_picker.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "query/global_view_context.h"
#include "widgets/appbars/app_bar_with_filter.h"
#include "widgets/buttons/text_button.h"
#include "widgets/navigation/navigator.h"

#include "api/helpers/info_notification.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "lists/wait_until.h"
#include "list_titles.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace cyclic_dialog_tests {

using actions_testing::titles;
using lists_testing::waitUntil;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_CyclicAction;
using testing_support::FixtureServer;

miravolt_api::ObjectKey cycle(int id)
{
    return meta::objectKeyFor(ObjectType_CyclicAction, {.id = id});
}

// Hidden labels are included too, so a match shows that a text exists in the tree, not that it can
// be seen.
QStringList labels(QWidget *root)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>())
        out << label->text();
    return out;
}

// Takes the place of the real date picker: it opens no window, keeps each request for the test to
// inspect, and answers at once with whatever day holds. An empty day answers without a date, so a
// test sets it before the click that asks.
class Picker final : public form::DateTimePickerService {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DateRequest request) override
    {
        requests.push_back(request);
        co_return day;
    }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override { co_return std::nullopt; }
    std::vector<DateRequest> requests;
    std::optional<QDate> day;
};

// Setting the poster returns the one before it, which m_infos keeps and the destructor puts back.
// The lambda writes to infos through this, so infos is declared first and the old poster must be
// restored before the members go.
class CyclicActionDialogsTest : public ::testing::Test {
protected:
    CyclicActionDialogsTest()
        : m_infos(api::setInfoNotificationPoster(
              [this](const api::InfoNotification &info) { infos << info.message; }))
    {
        server.reset();
        // The session is optional so that it can be created here, after the reset, instead of
        // during member initialisation before it.
        session.emplace(server);
        actions::installCyclicActionDialogs();
        window.resize(900, 800);
        // The navigator is a child of the window, which deletes it. There is no layout, so it is
        // given the window's size by hand.
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~CyclicActionDialogsTest() override { api::setInfoNotificationPoster(std::move(m_infos)); }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    QWidget window;
    widgets::Navigator *navigator = nullptr;
    QStringList infos;

private:
    api::InfoNotificationPoster m_infos;
};

TEST_F(CyclicActionDialogsTest, TheDialogShowsBothListsOverOneSelectionAndStartCycleReloadsThem)
{
    // Starts from another object type, so the later check shows that opening the dialog is what
    // moved the global context to cyclic actions.
    query::setViewContextObjectType(miravolt_api::ObjectType_Action);
    QCoro::Task<void> shown = commands::CommandDependencies::current().cyclicActionDialog(
        navigator, {.assetKey = meta::objectKeyFor(ObjectType_Asset, {.id = 3}), .asDialog = true});
    // The dialog is already the top route when the call returns, so it can be read without
    // waiting. Only its lists load later.
    auto *dialog = qobject_cast<actions::CyclicActionDialog *>(navigator->topRoute());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(navigator->topIsDialog());
    EXPECT_EQ(query::GlobalViewContext::current().value(), ObjectType_CyclicAction);
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->availableList()).size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->activeList()).size() == 1; }));
    EXPECT_EQ(titles(dialog->activeList()), QStringList{"Monthly pump inspection"});
    EXPECT_EQ(titles(dialog->availableList()),
              (QStringList{"Annual valve exercise", "Quarterly filter change", "Yearly motor overhaul"}));
    EXPECT_GE(dialog->width(), window.width() - 1) << "the dialog fills the window";
    EXPECT_TRUE(labels(dialog).contains(QStringLiteral("Cyclic Actions")));
    // One bar for each pane; the lower one has no title of its own.
    const QList<widgets::AppBarWithFilter *> bars = dialog->findChildren<widgets::AppBarWithFilter *>();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->title(), QStringLiteral("Cyclic Actions"));
    EXPECT_EQ(bars[1]->title(), QString());
    EXPECT_EQ(bars[0]->height(), 56);
    EXPECT_EQ(dialog->createButton()->text(), QStringLiteral("Create"));
    EXPECT_EQ(dialog->removeButton()->text(), QStringLiteral("Remove"));
    EXPECT_EQ(dialog->editButton()->text(), QStringLiteral("Edit Details"));
    EXPECT_EQ(dialog->startButton()->text(), QStringLiteral("Start Cycle"));
    EXPECT_EQ(dialog->activeList()->currentQuery().context(), "CyclicActionsForAsset");
    EXPECT_EQ(dialog->availableList()->currentQuery().context(), "UnscheduledCyclicActionsForAsset");
    EXPECT_EQ(dialog->upperPane()->height(), 300);
    EXPECT_EQ(dialog->handle()->height(), 12);
    EXPECT_EQ(dialog->handle()->cursor().shape(), Qt::SplitVCursor);
    // The lower pane begins where the handle ends: 300 + 12 = 312.
    EXPECT_EQ(dialog->lowerPane()->y(), 312);
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("cyclic_actions_dialog"));

    // A drag of the handle moves the panes' edge.
    QTest::mousePress(dialog->handle(), Qt::LeftButton, {}, QPoint(10, 6));
    // The points are relative to the handle. Going from y 6 to y 46 is a move of 40, which takes
    // the upper pane from 300 to 340; the release at the same point adds nothing.
    QTest::mouseMove(dialog->handle(), QPoint(10, 46));
    QTest::mouseRelease(dialog->handle(), Qt::LeftButton, {}, QPoint(10, 46));
    EXPECT_EQ(dialog->upperPane()->height(), 340);

    // Nothing ticked: the text and no call. Then one row of each list.
    dialog->startButton()->click();
    // value(0) gives an empty string if nothing was posted, so a missing message fails the check
    // instead of reading past the end of the list.
    EXPECT_EQ(infos.value(0), QStringLiteral("Please select at least one cyclic-action to start."));
    dialog->selection().addRemoveObjectKeysOnSelection(cycle(1));
    dialog->selection().addRemoveObjectKeysOnSelection(cycle(3));
    dialog->startButton()->click();
    // One of the two keys was already active, so the active list grows from 1 to 2 and the
    // available one shrinks from 3 to 2.
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->activeList()).size() == 2; }));
    const QJsonArray started = server.journal(QStringLiteral("ActionService/StartCyclicAction"));
    // Exactly one entry also proves that the earlier click with nothing ticked made no call, and
    // that both keys went out in a single request.
    ASSERT_EQ(started.size(), 1);
    const QJsonArray keys = started[0].toObject()["request"].toObject()["cyclicActionObjectKeys"].toArray();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].toObject()["int32Value"].toInt(), 1);
    EXPECT_EQ(keys[1].toObject()["int32Value"].toInt(), 3);
    // Starting clears the selection, so a second click would not send the same keys again.
    EXPECT_TRUE(dialog->selection().selectedObjectKeys().empty());
    EXPECT_TRUE(waitUntil([&] { return titles(dialog->availableList()).size() == 2; }));
    EXPECT_EQ(infos.last(), QStringLiteral("Cyclic-actions Added successfully."));

    dialog->closeButton()->click();
    // No page was pushed under the dialog in this fixture, so closing it leaves the navigator with
    // no routes.
    EXPECT_TRUE(waitUntil([&] { return navigator->routeCount() == 0; }));
}

TEST_F(CyclicActionDialogsTest, TheDetailsDialogShowsTheFirstCyclePicksWithinItsBoundsAndSavesOnOk)
{
    Picker picker;
    // Provided on the window, above the navigator, so that the dialogs opened inside it ask this
    // picker.
    meta::provide<form::DateTimePickerService>(&window, &picker);
    auto response = std::make_shared<miravolt_api::GetCyclicActionDetailsResponse>();
    miravolt_api::CyclicActionDetails *details = response->mutable_details();
    details->mutable_nextdue()->set_seconds(QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    details->mutable_standardactionduration()->set_value(12);
    details->set_std_action_cycle_unit("Months");
    details->set_woformat("Standard");
    details->set_stdactiondescription("Monthly pump inspection");
    int saved = 0;
    // Opens the dialog on the same response each time and returns it from the top of the routes.
    // The count and the keys differ on purpose of the checks: the heading says 3 from the count,
    // while saving goes by the keys, of which there is one.
    const auto open = [&] {
        QCoro::Task<void> shown = commands::CommandDependencies::current().cyclicActionDetailsDialog(
            navigator, {.details = response,
                        .assetKey = meta::objectKeyFor(ObjectType_Asset, {.id = 3}),
                        .count = 3,
                        .cyclicActionKeys = {cycle(1)},
                        .onDone = [&saved] { ++saved; }});
        return qobject_cast<actions::CyclicActionDetailsDialog *>(navigator->topRoute());
    };
    actions::CyclicActionDetailsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    // 80 percent of the 900 pixel window, which is 720.
    EXPECT_EQ(dialog->width(), int(window.width() * 0.8));
    EXPECT_EQ(dialog->heading()->text(), QStringLiteral("Editing 3 action cycles."));
    EXPECT_EQ(dialog->durationText()->text(), QStringLiteral("12.0 Months"));
    // Noon UTC is the same day in every zone of the tests.
    EXPECT_EQ(dialog->dateField()->text(), QStringLiteral("2027-01-15"));
    EXPECT_FALSE(dialog->dateField()->readOnly()) << "a tap opens the picker";
    EXPECT_EQ(dialog->stoppedChoice()->currentText(), QStringLiteral("No"));
    for (const char *label : {"Modify Date next Action Due:", "Standard Cycle Duration:", "Modify Standard Cycle Duration By:",
                              "Action Cycle Stopped:", "Work Order Format:", "Standard Action:", "Standard",
                              "Monthly pump inspection", "Cyclic Action Details"})
        EXPECT_TRUE(labels(dialog).contains(QString::fromUtf8(label))) << label;
    // The change field takes numbers only.
    QTest::keyClicks(dialog->changeField(), QStringLiteral("x1.5"));
    // The field drops the letter and keeps the rest, and the model follows the typing without OK
    // being pressed.
    EXPECT_EQ(dialog->changeField()->text(), QStringLiteral("1.5"));
    EXPECT_EQ(dialog->model().modifyDuration(), QStringLiteral("1.5"));

    picker.day = QDate(2027, 3, 9);
    dialog->dateField()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->dateField()->text() == QStringLiteral("2027-03-09"); }));
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].minimum, QDate(1500, 1, 1));
    EXPECT_EQ(picker.requests[0].maximum, QDate(2100, 1, 1));
    // The request was recorded before the picker answered, so it carries the day shown until then,
    // not the 9 March that replaced it.
    EXPECT_EQ(picker.requests[0].initial, QDate(2027, 1, 15)) << "the date text";
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("cyclic_action_details_dialog"));

    // A tap outside leaves it open; Cancel closes it and saves nothing.
    QWidget *outside = dialog;
    // The barrier is an ancestor of the dialog, known only by its object name. The climb ends in
    // null if it is not found, which the ASSERT catches before the click.
    while (outside && outside->objectName() != QLatin1String("dialogBarrier"))
        outside = outside->parentWidget();
    ASSERT_TRUE(outside);
    QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
    // A close might need further events to take effect, so they are run before checking that the
    // dialog is still on top.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->topRoute(), dialog);
    dialog->cancelButton()->click();
    // Waiting for the route to go first means that a save or a callback made while closing would
    // show in the two checks below.
    EXPECT_TRUE(waitUntil([&] { return navigator->routeCount() == 0; }));
    EXPECT_TRUE(server.journal(QStringLiteral("ActionService/UpdateCyclicAction")).isEmpty());
    EXPECT_EQ(saved, 0);

    dialog = open();
    ASSERT_TRUE(dialog);
    dialog->okButton()->click();
    // This counts calls of onDone, not saved cycles: OK with one key makes two calls, while the
    // journal shows a single update.
    ASSERT_TRUE(waitUntil([&] { return saved == 2; }));
    EXPECT_EQ(server.journal(QStringLiteral("ActionService/UpdateCyclicAction")).size(), 1);
    EXPECT_EQ(navigator->routeCount(), 0);
    // The number in the message follows the one key passed in, not the count of 3 used in the
    // heading.
    EXPECT_EQ(infos.last(), QStringLiteral("1 cyclic action(s) updated successfully."));
}

} // namespace cyclic_dialog_tests
