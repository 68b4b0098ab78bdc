// "Send Email" in an action's task drawer in the running client against the fixture server:
// the send-email dialog shows the server's proposal, and "Send" sends the edited e-mail as
// delta JSON and follows its job.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "task_drawer_steps.h"

#include "actions/send_email_dialog.h"
#include "jobs/job_monitor_store.h"
#include "meta/keys/object_key.h"
#include "widgets/email/rich_text_delta.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace send_email_end_to_end {

using namespace end_to_end_testing;

using SendEmailEndToEnd = TaskDrawerEndToEnd;

// Drives one e-mail from the task drawer to the server through real widgets, then checks the
// result from two sides: the request the fixture server journaled and the job store inside the
// client. Steps that depend on a reply are polled with waitUntil, since a single look could come
// too early. The order matters: the subject is overwritten only after the proposed recipient has
// appeared.
TEST_F(SendEmailEndToEnd, AnActionsSendEmailShowsTheProposalAndSendsTheEditedEmail)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile = openWithTask(miravolt_api::ObjectType_Action, 1, QStringLiteral("Quarterly pump service"),
                                         QStringLiteral("Send Email"));
    ASSERT_TRUE(tile) << "the drawer offers Send Email";
    click(tile);
    // Searches afresh on each call instead of keeping a pointer, so it gives null until a visible
    // view has its editor, and null again once the view is hidden or gone.
    const auto view = [&]() -> actions::SendEmailView * {
        for (QWidget *top : visibleWindows())
            for (auto *shown : top->findChildren<actions::SendEmailView *>())
                if (shown->isVisible() && shown->editor())
                    return shown;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return view() && view()->editor()->toField()->text() == "works@harbourside.test"; }))
        << topTexts().toStdString();
    EXPECT_EQ(view()->editor()->subjectField()->text(), "Action 1: Quarterly pump service");
    EXPECT_TRUE(textShown(QStringLiteral("Send Email")));
    QLineEdit *subject = view()->editor()->subjectField();
    // With the whole proposal selected, the first key typed replaces it; otherwise the new words
    // would be mixed into the old subject.
    subject->selectAll();
    QTest::keyClicks(subject, QStringLiteral("Pump service this week"));
    screenshot(QStringLiteral("send_email_from_drawer"));
    // Set again on every poll, so the click gets the button last seen enabled; a disabled one
    // would ignore it.
    QAbstractButton *send = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        send = buttonWith(root(), QStringLiteral("Send"));
        return send && send->isEnabled();
    })) << topTexts().toStdString();
    click(send);
    // The entry must exist before element 0 is read below.
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/SendEmailForAction")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonObject request =
        server->journal(QStringLiteral("ActionService/SendEmailForAction"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["ObjectID"].toInt(), 1);
    const QJsonObject data = request["Data"].toObject();
    EXPECT_EQ(data["Subject"].toString(), "Pump service this week");
    // The recipient was left unedited, so it has to arrive as proposed.
    EXPECT_EQ(data["EmailAddress"].toString(), "works@harbourside.test");
    QTextDocument body;
    EXPECT_TRUE(widgets::setDocumentFromDeltaJson(body, data["Text"].toString()).isSuccess()) << "the body is delta JSON";
    // Only the opening is compared, leaving the rest of the body free to vary.
    EXPECT_TRUE(widgets::plainTextOf(body).startsWith(QStringLiteral("Please attend to Quarterly pump service.")));
    const meta::RecordKey commandKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1}),
                                     std::nullopt, std::nullopt, "send_email");
    EXPECT_TRUE(waitUntil([&] { return !jobs::jobMonitorStore().forObject(commandKey).empty(); }))
        << "the e-mail's job is followed for the command's record key";
    // Relies on the lookup returning null for a hidden view too.
    EXPECT_TRUE(waitUntil([&] { return view() == nullptr; })) << "the dialog closes";
    dismissDialogs();
}

} // namespace send_email_end_to_end
