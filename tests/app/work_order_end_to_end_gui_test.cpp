// The issue-work-order form in the running client against the fixture server: opened on
// action 4's page over the form state the issue-work-order command makes, choosing a format
// shows "Please wait, …" along the bottom while the program's job monitor follows the preview
// job, then the exported PDF in "Preview "; "Issue" sends IssueWorkOrder.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawn_text.h"
#include "object_page_steps.h"

#include "actions/preview_work_order_view.h"
#include "actions/work_order_form.h"
#include "actions/work_order_form_state.h"
#include "actions/work_order_report.h"
#include "api/action_service_client.h"
#include "api/api.h"
#include "api/client/miravolt_api_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/clock.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QTabWidget>

#include <google/protobuf/util/time_util.h>

#include <gtest/gtest.h>

namespace work_order_end_to_end {

using namespace end_to_end_testing;

// Routes to the action, then polls the widget tree for its page, so the result comes from the
// search and not from the route call. Returns null if no visible, settled page turns up before the
// wait gives up, which is why the caller asserts on the pointer first.
pages::ObjectPage *openAction(QWidget *root, int id, const QString &title)
{
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root, QStringLiteral("findToolHeaderView")), title,
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id}))));
    pages::ObjectPage *page = nullptr;
    waitUntil([&] {
        // The loop does not stop at a match: with two visible, settled pages, the later one in
        // findChildren order is returned.
        for (auto *at : root->findChildren<pages::ObjectPage *>())
            if (at->isVisible() && app_testing::settled(*at))
                page = at;
        return page != nullptr;
    });
    return page;
}

// The form state of the issue-work-order command for `actionId`, and its send.
commands::FormState issueFormState(int actionId)
{
    // The command is shared with the returned form state, and the same action id goes into both
    // the command and the record key, so the two must be changed together.
    auto command = std::make_shared<miravolt_api::IssueWorkOrderCommand>();
    command->set_actionid(actionId);
    command->set_issueby(miravolt_api::IssueBy_None);
    *command->mutable_issuedate() =
        google::protobuf::util::TimeUtil::MillisecondsToTimestamp(meta::clock().now().toMSecsSinceEpoch());
    // Calling the mutable accessor is enough to make the sub-message present, though empty;
    // without this line the field would be unset in the request.
    command->mutable_contractoremailmetadata();
    return commands::FormState(meta::RecordKey(meta::RecordType::Command,
                                               meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = actionId}),
                                               std::nullopt, std::nullopt, "issue_work_order"),
                               command);
}

// The send callback handed to openWorkOrderForm. The form state is taken by value, so the
// coroutine frame owns it across the co_await.
QCoro::Task<commands::SendResult> sendIssue(commands::FormState form)
{
    // The cast is unchecked. It holds because issueFormState puts an IssueWorkOrderCommand into
    // the state; a form state for another command must not be sent through here.
    const auto command = std::static_pointer_cast<const miravolt_api::IssueWorkOrderCommand>(form.command());
    // Captures the shared pointer by value, so the command stays alive as long as the lambda does.
    const auto send = [command](const api::Api &api) { return api.action().issueWorkOrder(*command); };
    const meta::Result<miravolt_api::IssueWorkOrderResult> answer = co_await api::currentApiClient().call(send);
    // The failure branch must come first, because the success path dereferences value(). A failed
    // call becomes a SendResult carrying the error, a good one a SendResult holding its own copy
    // of the answer.
    if (answer.isFailure())
        co_return commands::SendResult(answer.error());
    co_return commands::SendResult::success(std::make_shared<miravolt_api::IssueWorkOrderResult>(*answer.value()));
}

TEST_F(ClientEndToEnd, AWorkOrderIsPreviewedAsPdfAndIssued)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openAction(root(), 4, QStringLiteral("Exercise valve"));
    ASSERT_TRUE(page);
    // The task is started but not awaited, so the test can drive the form while the task is
    // pending. It is checked for completion at the end, once the form has issued the work order.
    auto opened = testing_support::startTask(actions::openWorkOrderForm(page, issueFormState(4), sendIssue));

    // Looks the form up afresh at each use instead of keeping a pointer, and gives null while no
    // form is visible. The last check of the test relies on that null.
    const auto form = [&]() -> actions::WorkOrderForm * {
        for (auto *at : root()->findChildren<actions::WorkOrderForm *>())
            if (at->isVisible())
                return at;
        return nullptr;
    };
    // Rows are found by object name, the prefix "row:" plus the title, so "Standard work order" is
    // looked up as "row:Standard work order". Null if the form or the row is not there yet, which
    // lets the wait below poll it.
    const auto row = [&](const QString &title) -> actions::WorkOrderListRow * {
        actions::WorkOrderForm *shownForm = form();
        return shownForm ? shownForm->findChild<actions::WorkOrderListRow *>(QStringLiteral("row:") + title) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("Standard work order")) != nullptr; })) << topTexts().toStdString();
    ASSERT_TRUE(form()->tabs());
    // The trailing space is part of the expected tab text here and on the next tab.
    EXPECT_EQ(form()->tabs()->tabText(0), QStringLiteral("Work Order Detail "));
    EXPECT_EQ(form()->tabs()->tabText(1), QStringLiteral("Preview "));
    screenshot(QStringLiteral("work_order_form"));

    click(row(QStringLiteral("Standard work order")));
    ASSERT_TRUE(waitUntil([&] { return form()->waitBar()->isVisible(); }));
    // A prefix match, so text that follows the fixed opening does not fail the check.
    EXPECT_TRUE(form()->waitText()->text().startsWith(QStringLiteral("Please wait, Report is getting generated...")));
    screenshot(QStringLiteral("work_order_waiting"));

    // The job monitor follows the preview job to its end; the export follows (about 6 s).
    ASSERT_TRUE(waitUntil(
        [&] {
            // The report model may still be null while polling, hence the test before the PDF is
            // asked for. The file is looked up by the format's path, not by the title shown in the
            // row.
            const actions::WorkOrderReport *model = form()->state().workOrderReport();
            return model && model->pdfFile(QStringLiteral("WorkOrders/Standard"));
        },
        60'000))
        << form()->waitText()->text().toStdString() << " "
        << form()->state().workOrderReport()->errorFor(QStringLiteral("WorkOrders/Standard")).toStdString();
    // Index 1 is the tab whose text was checked as "Preview " above.
    form()->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] {
        // The preview, its viewer and the document are tested in turn, since one may exist before
        // the next. Waiting for Ready matters because the page count read afterwards is meaningful
        // just for a loaded document.
        actions::PdfFileViewer *viewer = form()->preview() ? form()->preview()->viewer() : nullptr;
        return viewer && viewer->document() && qobject_cast<QPdfDocument *>(viewer->document())->status() == QPdfDocument::Status::Ready;
    }));
    EXPECT_EQ(qobject_cast<QPdfDocument *>(form()->preview()->viewer()->document())->pageCount(), 1);
    // The page is drawn once rendered: some of it is dark text.
    EXPECT_TRUE(waitUntil([&] { return showsDarkInk(form()->preview()->viewer()->view()->viewport()); }));
    // isHidden() looks at the widget's own hidden state, so this passes even if a parent is not on
    // the screen.
    EXPECT_FALSE(form()->findChild<QWidget *>(QStringLiteral("Action Description"))->isHidden());
    screenshot(QStringLiteral("work_order_preview"));

    // Empties the journal before the click, so the first IssueWorkOrder entry read below comes
    // from this click and not from earlier traffic.
    server->control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(waitUntil([&] { return form()->issueButton() && form()->issueButton()->isEnabled(); }));
    click(form()->issueButton());
    QJsonArray issued;
    // The predicate assigns as it polls, so the journal that ended the wait is the one examined
    // below, with no second read.
    ASSERT_TRUE(waitUntil([&] { return !(issued = server->journal(QStringLiteral("ActionService/IssueWorkOrder"))).isEmpty(); }));
    const QJsonObject sent = issued.first().toObject().value(QStringLiteral("request")).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("ActionID")).toInt(), 4);
    EXPECT_EQ(sent.value(QStringLiteral("Report")).toObject().value(QStringLiteral("ReportId")).toString(), QStringLiteral("report?4#a"));
    // The form is looked for after the opening task has finished; checking earlier could still
    // find it on the screen.
    ASSERT_TRUE(waitUntil([&] { return opened.isDone(); }));
    EXPECT_FALSE(form());
    screenshot(QStringLiteral("work_order_issued"));
}

} // namespace work_order_end_to_end
