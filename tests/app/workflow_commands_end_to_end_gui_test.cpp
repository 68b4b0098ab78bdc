// The workflow commands in the running client against the fixture server: "Request Approval"
// in action 4's task drawer asks, sends RequestApproval and leaves no command record; "Issue
// Work Order" opens the issue dialog, whose form issues it; the "Assignment History" of
// request 1 lists its two assignments in its dialog.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "actions/work_order_form.h"
#include "task_drawer_steps.h"

#include "lists/object_list.h"
#include "lists/object_list_view.h"
#include "lists/object_list_wide_layout.h"
#include "lists/record_grid_view.h"
#include "meta/keys/object_key.h"
#include "store/record_store.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace workflow_commands_end_to_end {

using namespace end_to_end_testing;

using WorkflowCommandsEndToEnd = TaskDrawerEndToEnd;

// The texts of the cells the shown assignment history lists, once its grid is on the screen.
QStringList historyCells()
{
    // Cells are added row by row, left to right. A missing dialog, list, wide layout or grid adds
    // nothing, and a grid of zero height counts as not shown, so the list is simply empty until
    // the history is up and the function can be polled.
    QStringList texts;
    for (QWidget *top : visibleWindows())
        for (QWidget *dialog : top->findChildren<QWidget *>(QStringLiteral("assignmentHistoryDialog")))
            if (dialog->isVisible())
                if (auto *view = dialog->findChild<lists::ObjectListView *>(); view && view->objectList())
                    if (auto *wide = qobject_cast<lists::ObjectListWideLayout *>(view->objectList()->wideLayout()))
                        if (lists::RecordGridView *grid = wide->grid(); grid && grid->isVisible() && grid->height() > 0)
                            for (int r = 0; r < grid->model()->rowCount(); ++r)
                                for (int c = 0; c < grid->model()->columnCount(); ++c)
                                    texts << grid->model()->index(r, c).data().toString();
    return texts;
}

TEST_F(WorkflowCommandsEndToEnd, RequestApprovalOnAnActionSendsItAndLeavesNoCommandRecord)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // Gives the task's button in the drawer, or null if it was not found, so it is asserted before
    // the click.
    QAbstractButton *tile =
        openWithTask(miravolt_api::ObjectType_Action, 4, QStringLiteral("Exercise valve"), QStringLiteral("Request Approval"));
    ASSERT_TRUE(tile) << "the drawer offers Request Approval";
    // Clearing the journal before the click makes the count of one below cover this approval
    // alone.
    server->control("DELETE", QStringLiteral("journal"));
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Please confirm the approval of this Request")); }))
        << topTexts().toStdString();
    screenshot(QStringLiteral("request_approval_question"));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The search covers the visible top-level windows, not just the client's root, so the
        // button is found even if the question has a window of its own. The assignment inside the
        // condition leaves the match in confirm for the click after the wait.
        for (QWidget *top : visibleWindows())
            if ((confirm = buttonWith(top, QStringLiteral("Confirm Approval"))) != nullptr)
                return true;
        return false;
    }));
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/RequestApproval")).isEmpty(); }));
    // The wait ends on a non-empty journal; the size check then fails if the one confirmation had
    // already sent the request twice.
    const QJsonArray sent = server->journal(QStringLiteral("ActionService/RequestApproval"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["ActionID"].toInt(), 4);

    // The key must match the one the command was stored under: the Command type, the object key of
    // action 4 and the command name. With a wrong name the lookup could find nothing, and the
    // check below would pass without proving anything.
    const meta::RecordKey commandKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 4}),
                                     std::nullopt, std::nullopt, "request_approval");
    EXPECT_TRUE(waitUntil([&] {
        // Polled because the record may be cleared after the request has reached the server. No
        // status and the status Cleared both count as gone; another status keeps the wait going.
        const std::optional<meta::StashItemStatus> status =
            testing_support::runTask(store::RecordStore::instance().getStatus(commandKey));
        return !status || *status == meta::StashItemStatus::Cleared;
    })) << "the command record is gone";
}

TEST_F(WorkflowCommandsEndToEnd, IssueWorkOrderOpensTheIssueDialogWhoseFormIssuesIt)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile =
        openWithTask(miravolt_api::ObjectType_Action, 4, QStringLiteral("Exercise valve"), QStringLiteral("Issue Work Order"));
    ASSERT_TRUE(tile) << "the drawer offers Issue Work Order";
    click(tile);
    // The work-order form, found again after every wait (it lays its rows out as they load).
    const auto form = [&]() -> actions::WorkOrderForm * {
        // Takes the first visible form under the root and gives null when there is none, which
        // serves both as "not open yet" and, at the end, as "closed".
        for (auto *at : root()->findChildren<actions::WorkOrderForm *>())
            if (at->isVisible())
                return at;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return form() != nullptr; })) << topTexts().toStdString();
    // The product is cut to a whole number and one pixel is allowed for rounding: a root 1000 wide
    // gives 900, so a form of 899 or more passes.
    EXPECT_GE(form()->width(), int(root()->width() * 0.9) - 1) << "the form nearly fills the window";
    // A format chosen, its preview made, the work order can be issued.
    const auto standard = [&]() -> actions::WorkOrderListRow * {
        // Keeps one lookup in a local, so the form tested for null is the one searched.
        actions::WorkOrderForm *shownForm = form();
        return shownForm ? shownForm->findChild<actions::WorkOrderListRow *>(QStringLiteral("row:Standard work order")) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return standard() != nullptr; })) << topTexts().toStdString();
    screenshot(QStringLiteral("issue_work_order_dialog"));
    click(standard());
    // The Issue button becoming enabled is the sign that the preview is ready. The limit is a full
    // minute because the report is made and exported first, and on a timeout the form's wait text
    // goes into the failure message.
    ASSERT_TRUE(waitUntil([&] { return form() && form()->issueButton() && form()->issueButton()->isEnabled(); }, 60'000))
        << (form() ? form()->waitText()->text().toStdString() : std::string("no form"));
    click(form()->issueButton());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/IssueWorkOrder")).isEmpty(); }));
    EXPECT_EQ(server->journal(QStringLiteral("ActionService/IssueWorkOrder"))[0].toObject()["request"].toObject()["ActionID"].toInt(),
              4);
    // The request is in the journal before the form has dealt with the answer, so closing is
    // waited for and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return form() == nullptr; })) << "the form closes once the work order is issued";
}

TEST_F(WorkflowCommandsEndToEnd, AssignmentHistoryOfARequestListsItsTwoAssignments)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile = openWithTask(miravolt_api::ObjectType_Request, 1, QStringLiteral("Low water pressure reported on Quay Road"),
                                         QStringLiteral("Assignment History"));
    ASSERT_TRUE(tile) << "the drawer offers Assignment History";
    click(tile);
    ASSERT_TRUE(waitUntil([&] {
        // One snapshot is taken per poll, so the three texts must be present together in the same
        // reading of the grid. They are looked for in whatever cell they stand, so the order of
        // rows and columns does not matter.
        const QStringList cells = historyCells();
        return cells.contains(QStringLiteral("Water Services")) && cells.contains(QStringLiteral("Harbourside Council")) &&
               cells.contains(QStringLiteral("Passed to the water network team"));
    })) << historyCells().join(" | ").toStdString() << " / " << topTexts().toStdString();
    EXPECT_TRUE(textShown(QStringLiteral("Organisation Assignment History")));
    // Delivers the pending layout requests first, then lets the event loop handle what they cause,
    // so that the screenshot shows the dialog laid out and not halfway there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    screenshot(QStringLiteral("assignment_history_of_request_1"));
    QAbstractButton *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Searches window by window, as the dialog may be a top-level window. The wait covers a
        // button that appears later than the cells.
        for (QWidget *top : visibleWindows())
            if ((ok = buttonWith(top, QStringLiteral("Ok"))) != nullptr)
                return true;
        return false;
    }));
    click(ok);
    // The dialog's title text disappearing is taken as the proof that "Ok" closed it.
    EXPECT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("Organisation Assignment History")); }));
}

} // namespace workflow_commands_end_to_end
