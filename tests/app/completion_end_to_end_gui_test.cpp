// The reports and the completions in the running client against the fixture server: an asset's
// "Reports" in its task drawer offers the reports of assets and opens the chosen one's page; "Complete Action" completes an action
// through its form and follows the job, or opens the form for a master action and its
// sub-actions, one group each; "Reverse Completion" reverses a completed master action.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "task_drawer_steps.h"

#include "custom_fields/report_input_rules.h"
#include "custom_fields/report_inputs.h"
#include "custom_fields/selectable_list.h"
#include "lists/list_item_tile.h"

#include "commands/command_for_record_model_page.h"
#include "form/combo_box.h"
#include "jobs/job_monitor_store.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/store.h"
#include "record/command_form_state.h"
#include "record/command_state.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace completion_end_to_end {

using namespace end_to_end_testing;

using CompletionEndToEnd = TaskDrawerEndToEnd;

// Walks from the drawer's tile through the selector to the report's page. Each step waits for the
// window to change before the next tap, and the server's journal shows which object type the
// selector asked for.
TEST_F(CompletionEndToEnd, AnAssetsReportsOfferTheReportsOfAssets)
{
    startClient();
    // A fatal check inside a helper returns only from that helper, so the wrapper is what stops
    // the test here when the sign-in fails.
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile = openWithTask(miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1"), QStringLiteral("Reports"));
    ASSERT_TRUE(tile) << "the drawer offers Reports";
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Select a report")); })) << topTexts().toStdString();
    // The reports are the rows of the selector's list, each a tile with the report icon.
    QStringList rows;
    // The predicate runs again on each poll, so it empties the list first. Otherwise the titles of
    // earlier passes would pile up and the comparison could not become true.
    EXPECT_TRUE(waitUntil([&] {
        rows.clear();
        for (QWidget *top : visibleWindows())
            for (auto *list : top->findChildren<custom_fields::SelectableListBase *>())
                for (std::size_t row = 0; row < list->rowCount(); ++row)
                    rows << list->tile(row)->content().title;
        // The comparison covers order and count: a third report, or the same two swapped, fails as
        // much as a missing one.
        return rows == QStringList{QStringLiteral("Asset register"), QStringLiteral("Asset condition summary")};
    })) << rows.join(", ").toStdString();
    screenshot(QStringLiteral("reports_selector"));
    // The last entry is the one examined, so if the selector asked more than once, its latest
    // request counts.
    const QJsonArray asked = server->journal(QStringLiteral("ReportService/GetReportsByObjectType"));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().toObject()["request"].toObject()["ObjectType"].toString(), QStringLiteral("ObjectType_Asset"));

    // A tap on a report ends the selector with it: the command goes on to the report form.
    lists::ListItemTile *first = nullptr;
    // Hidden and empty lists are passed over. The loops don't stop at a match, so with several
    // candidates the last one found supplies the tile. Row 0 is "Asset register" when the order
    // checked above holds.
    for (QWidget *top : visibleWindows())
        for (auto *list : top->findChildren<custom_fields::SelectableListBase *>())
            if (list->isVisible() && list->rowCount() > 0)
                first = list->tile(0);
    ASSERT_TRUE(first);
    click(first);
    EXPECT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("Select a report")); })) << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown(root(), QStringLiteral("CommandForRecordModelPage")) != nullptr; }))
        << "the report's page opens: " << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("loading ...")); })) << "the report's form loads";
    // The fixture's job ends with the report's data: the spinner gives way to the report's viewer.
    const auto previewContent = [] {
        // Both returns must have the same type for the lambda's type to be deduced, hence the
        // wrapped value here and the typed empty optional at the end. Empty means that no preview
        // is visible yet.
        for (QWidget *top : visibleWindows())
            for (auto *preview : top->findChildren<custom_fields::ReportPreview *>())
                if (preview->isVisible())
                    return std::optional(preview->content());
        return std::optional<custom_fields::ReportPreviewContent>();
    };
    // An empty optional is unequal to any value, so the wait also covers the time before the
    // preview exists. In the failure message -1 stands for no visible preview, and another number
    // is the content it was left at.
    EXPECT_TRUE(waitUntil([&] { return previewContent() == custom_fields::ReportPreviewContent::Viewer; }))
        << "the report's data shows in the preview: " << (previewContent() ? int(*previewContent()) : -1);
    screenshot(QStringLiteral("report_page"));
    dismissDialogs();
}

// Follows one completion from the form to the request and on to the job: what is typed into the
// notes must arrive in the server's journal, and the job must be found under the command's record
// key.
TEST_F(CompletionEndToEnd, CompleteActionSendsTheFormsNotesAndFollowsTheJob)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile =
        openWithTask(miravolt_api::ObjectType_Action, 4, QStringLiteral("Exercise valve"), QStringLiteral("Complete Action"));
    ASSERT_TRUE(tile) << "the drawer offers Complete Action";
    click(tile);
    QWidget *dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << "the single form opens" << topTexts().toStdString();
    QWidget *notes = nullptr;
    // The predicate stores the editor as it tests for it, so the pointer typed into further down
    // comes from the pass that succeeded.
    ASSERT_TRUE(waitUntil([&] { return (notes = fieldEdit(dialog, "Command.CompletionOptions.CompletionNotes")) != nullptr; }))
        << topTexts().toStdString();
    // The product is taken before the integer division, so little is lost to rounding: a window
    // 1200 wide asks for at least 1080. Written as 9 / 10 first, the limit would be 0.
    EXPECT_GE(dialog->width(), root()->width() * 9 / 10) << "a dialog the size of the window";
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Completed By")));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Exercise valve"))) << "the group is the action's name";
    // The read-only action type shows its name once the enumeration has loaded.
    EXPECT_TRUE(waitUntil([&] { return fieldText(dialog, "Details[0].ActionType") == QStringLiteral("Unscheduled"); }))
        << fieldText(dialog, "Details[0].ActionType").toStdString();
    // The editable cost type shows its value's text once its members are in, and keeps it
    // while another field is typed into.
    const auto costTypeText = [&] {
        // The field is found by its full path, then its first visible and enabled combo box is
        // read. Until both exist the result is an empty string, which keeps the wait below going.
        for (form::RecordField *field : dialog->findChildren<form::RecordField *>())
            if (field->isVisible() && field->fieldState().field().name() == "Command.CompletionOptions.CostType")
                for (form::ComboBoxBase *box : field->findChildren<form::ComboBoxBase *>())
                    if (box->isVisible() && box->isEnabled())
                        return box->closedText();
        return QString();
    };
    EXPECT_TRUE(waitUntil([&] { return costTypeText() == QStringLiteral("Other"); })) << costTypeText().toStdString();
    typeIntoEditor(notes, QStringLiteral("Valve exercised and greased"));
    // Read at once and without a wait, so a value that was lost through the typing and restored
    // later would still be caught.
    EXPECT_EQ(costTypeText(), QStringLiteral("Other"));
    // Laid out again after the enumerations loaded.
    for (int pass = 0; pass < 3; ++pass) {
        // The null receiver delivers the pending layout requests of all widgets. Handling one can
        // post another for an enclosing widget, so the pass is repeated to let the layout settle
        // before the screenshot.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    screenshot(QStringLiteral("complete_action_form"));

    // Marked as completed by the server's details, the form's button reads "Complete".
    QAbstractButton *complete = nullptr;
    // The button is looked up afresh on each poll and must also be enabled, since a click on a
    // disabled button does nothing.
    ASSERT_TRUE(waitUntil([&] {
        complete = buttonWith(dialog, QStringLiteral("Complete"));
        return complete && complete->isEnabled();
    })) << topTexts().toStdString();
    click(complete);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/CompleteAction")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonArray sent = server->journal(QStringLiteral("ActionService/CompleteAction"));
    // Exactly one call is allowed, so a form that submits twice fails here. The check is fatal
    // because the first entry is read next.
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject options = sent[0].toObject()["request"].toObject()["CompletionOptions"].toObject();
    EXPECT_EQ(options["CompletionNotes"].toString(), QStringLiteral("Valve exercised and greased"));
    // The job is looked up by this key, so its parts must match those the command used: the
    // Command type, action 4 and "complete_action". A key differing in any of them would name
    // another record.
    const meta::RecordKey commandKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 4}),
                                     std::nullopt, std::nullopt, "complete_action");
    ASSERT_TRUE(waitUntil([&] { return !jobs::jobMonitorStore().forObject(commandKey).empty(); }))
        << "the job is followed for the command's record key";
    EXPECT_EQ(jobs::jobMonitorStore().forObject(commandKey).front().job_key().job_id(), "complete-1");
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the form closes";
}

TEST_F(CompletionEndToEnd, CompleteActionWithoutTheServersDetailsShowsTheLoadsFailureOnTheForm)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile =
        openWithTask(miravolt_api::ObjectType_Action, 4, QStringLiteral("Exercise valve"), QStringLiteral("Complete Action"));
    ASSERT_TRUE(tile);
    // Both the command's own call and the form's load fail.
    server->injectFault(QJsonObject{{"method", "ActionService/GetActionCompletionDetails"}, {"kind", "status"},
                                    {"code", "internal"}, {"message", "Completion details are unavailable"}, {"count", 2}});
    // The fault is in place before this tap because the tap starts the first of the two calls.
    // With a count of 1 the second call would get through and the form would load.
    click(tile);
    QWidget *dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << "the single form opens over the minimal working copy" << topTexts().toStdString();
    // This is the text of the injected fault, so finding it on screen shows that the server's own
    // message reaches the user.
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Completion details are unavailable")); }))
        << "the form's load tells why it has nothing to show" << topTexts().toStdString();
    EXPECT_TRUE(textShown(QStringLiteral("An error has occurred")));
    screenshot(QStringLiteral("complete_action_details_failed"));
    // The failed load must not lead to a submission: the form is open, yet no completion has gone
    // out.
    EXPECT_TRUE(server->journal(QStringLiteral("ActionService/CompleteAction")).isEmpty());
}

TEST_F(CompletionEndToEnd, ACompletionStashedOfflineIsSentOnceByTheSyncWhenTheNetworkIsBack)
{
    // The service starts out online so that the client can start against the server. The network
    // is taken away only after that.
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    connectivity.report({"none"});
    // The working copy is stashed only once the client itself has gone offline, not merely after
    // the report was made.
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));

    // What an offline completion leaves: its working copy kept for the sync.
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 4}),
                              std::nullopt, std::nullopt, "complete_action");
    miravolt_api::GetActionCompletionDetailsResponse details;
    // The pointer leads into the response, so what is set through it changes "details" itself. The
    // sub-action entry added below is a copy, so it must come after the last of these settings.
    miravolt_api::ActionCompletionOptions *options = details.mutable_command()->mutable_completionoptions();
    *options->mutable_actionobjectkey() = key.objectKey();
    options->set_markascompleted(true);
    options->mutable_completionnotes()->set_value("Completed in the field");
    *details.mutable_command()->add_subactioncompletionoptions() = *options;
    // The form state gets its own copy of the response, made here. Fields set on "details" after
    // this line would not reach the stash.
    const record::CommandRecordFormState offlineForm(
        key, std::make_shared<const miravolt_api::GetActionCompletionDetailsResponse>(details));
    // The lambda's captures live in a temporary that ends with this statement, so the coroutine
    // has to finish within the runTask call.
    testing_support::runTask([&]() -> QCoro::Task<void> {
        co_await store::setRecordState.dispatch(offlineForm.toRecordState()->stashWorkingCopy()).wait();
    }());
    // The stash must be written before the network returns, or the sync could start with nothing
    // to send.
    ASSERT_TRUE(waitUntil([] { return !store::RecordStore::instance().stashPending(); }));
    EXPECT_TRUE(server->journal(QStringLiteral("ActionService/CompleteAction")).isEmpty()) << "nothing is sent offline";

    // The network is back: the sync sends it once and follows its job.
    connectivity.report({"ethernet"});
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/CompleteAction")).isEmpty(); }))
        << "the stashed completion is sent by the sync";
    // The call shows up in the journal while the sync may still be busy, so its end is awaited
    // before another one is started.
    ASSERT_TRUE(waitUntil([] { return !store::SyncManager::running(); }));
    // A second sync is started on purpose: the completion already sent must no longer be in the
    // stash, which the count of one call below proves.
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([] { return !store::SyncManager::running(); }));
    const QJsonArray sent = server->journal(QStringLiteral("ActionService/CompleteAction"));
    ASSERT_EQ(sent.size(), 1) << "sent once";
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["CompletionOptions"].toObject()["CompletionNotes"].toString(),
              QStringLiteral("Completed in the field"));
    EXPECT_TRUE(waitUntil([&] { return !jobs::jobMonitorStore().forObject(key).empty(); })) << "its job is followed";
}

TEST_F(CompletionEndToEnd, CompleteActionOnAMasterActionOpensTheFormForSeveralActions)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile = openWithTask(miravolt_api::ObjectType_Action, 1, QStringLiteral("Quarterly pump service"),
                                         QStringLiteral("Complete Action"));
    ASSERT_TRUE(tile) << "the master action's drawer offers Complete Action";
    click(tile);
    QWidget *bulk = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(bulk) << topTexts().toStdString();
    // One group per action, the master's first, each titled with its action's name and id.
    for (const QString &group : {QStringLiteral("Quarterly pump service (1)"), QStringLiteral("Replace mechanical seals (2)"),
                                 QStringLiteral("Vibration check (3)")})
        EXPECT_TRUE(waitUntil([&] { return labelWith(root(), group) != nullptr; })) << group.toStdString() << topTexts().toStdString();
    // Index 0 is the first sub-action, action 2. The master action is not in this list, as its
    // options have a field of their own in the command.
    EXPECT_TRUE(waitUntil([&] { return fieldEdit(root(), "Command.SubActionCompletionOptions[0].CompletionNotes") != nullptr; }))
        << "the open sub-action's notes are editable";
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    screenshot(QStringLiteral("complete_master_action"));

    // Confirming sends the master's and both sub-actions' options in one call (the master-action
    // question, when asked, answered "No").
    QAbstractButton *complete = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        complete = buttonWith(bulk, QStringLiteral("Complete"));
        return complete && complete->isEnabled();
    })) << topTexts().toStdString();
    click(complete);
    // The predicate also acts: it looks for the call first, and only while there is none does it
    // answer the question with "No". It then returns false, so the next poll looks at the journal
    // again.
    ASSERT_TRUE(waitUntil([&] {
        if (!server->journal(QStringLiteral("ActionService/CompleteAction")).isEmpty())
            return true;
        if (QAbstractButton *no = buttonWith(root(), QStringLiteral("No")); no && no->isVisible())
            click(no);
        return false;
    })) << topTexts().toStdString();
    const QJsonObject command = server->journal(QStringLiteral("ActionService/CompleteAction"))[0].toObject()["request"].toObject();
    EXPECT_EQ(command["CompletionOptions"].toObject()["ActionID"].toInt(), 1);
    const QJsonArray subs = command["SubActionCompletionOptions"].toArray();
    // Two entries and not three, because the master action travels in CompletionOptions. The fatal
    // check guards the two indexed reads that follow.
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[0].toObject()["ActionID"].toInt(), 2);
    EXPECT_EQ(subs[1].toObject()["ActionID"].toInt(), 3);
}

TEST_F(CompletionEndToEnd, ReverseCompletionOfACompletedMasterActionReversesItAgainstTheServer)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile = openWithTask(miravolt_api::ObjectType_Action, 40, QStringLiteral("Annual switchboard overhaul"),
                                         QStringLiteral("Reverse Completion"));
    ASSERT_TRUE(tile) << "the completed master action's drawer offers Reverse Completion";
    click(tile);
    // The confirmation, then the question about the sub-actions.
    for (const QString &answer : {QStringLiteral("Reverse Completion"), QStringLiteral("Yes")}) {
        QAbstractButton *button = nullptr;
        // The search is limited to dialogs because the drawer's tile bears the same caption,
        // "Reverse Completion", and a search of the whole window could find that instead. A
        // missing answer is recorded without ending the test.
        if (waitUntil([&] {
                for (QWidget *barrier : root()->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
                    if (barrier->isVisible() && (button = buttonWith(barrier, answer)) != nullptr)
                        return true;
                return (button = dialogButton(answer)) != nullptr;
            }))
            click(button);
        else
            ADD_FAILURE() << "no " << answer.toStdString() << topTexts().toStdString();
    }
    // Waiting for just any call would be too early, as the sub-actions go first: the journal could
    // hold 41 alone. Action 40 as the latest entry marks the end of the sequence.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray sent = server->journal(QStringLiteral("ActionService/ReverseActionCompletion"));
        return !sent.isEmpty() && sent.last().toObject()["request"].toObject()["ActionID"].toInt() == 40;
    })) << topTexts().toStdString();
    // "Yes" to the sub-actions: both are reversed before the master action.
    std::vector<int> reversed;
    for (const QJsonValue &call : server->journal(QStringLiteral("ActionService/ReverseActionCompletion")))
        reversed.push_back(call.toObject()["request"].toObject()["ActionID"].toInt());
    // Comparing the whole vector checks order and count together: 40 ahead of 41, or a repeated
    // call for 42, would fail.
    EXPECT_EQ(reversed, (std::vector<int>{41, 42, 40}));
    screenshot(QStringLiteral("reverse_completion_done"));
}

} // namespace completion_end_to_end
