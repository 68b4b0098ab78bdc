// The send-email dialog's rules over the fixture server, the dialog as the user sees it, the
// e-mail command's ways to send, and the report viewer's page.

#include "actions/email_command_service.h"
#include "actions/email_controller.h"
#include "actions/report_viewer.h"
#include "actions/report_viewer_page.h"
#include "actions/send_email_dialog.h"
#include "api/client/miravolt_api_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/system_settings_client.h"
#include "api/system_service_client.h"
#include "commands/send_email_command.h"
#include "lists/wait_until.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/store.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"
#include "meta/settings/system_settings_api.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/url_launcher.h"
#include "record/command_form_state.h"
#include "record/controller_seams.h"
#include "record/job_monitor.h"
#include "shell/views/embedded_web_view.h"
#include "store/record_store.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/email/rich_text_delta.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "support/fake_clock.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QImage>
#include <QGuiApplication>
#include <QProgressBar>
#include <QUrlQuery>

namespace send_email_gui_test {

using actions::EmailController;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

// For objects with a numeric id; report keys are built directly in the tests because they carry a
// string.
ObjectKey keyOf(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// The literal the page assigns to `name`, read back as JSON reads a string.
QString literalOf(const QString &page, const QString &name)
{
    // The pattern stops at a quote or a line break, so a value with either left unescaped is not
    // read back whole. The two marker texts tell a missing literal and an unreadable one apart
    // from an empty value.
    const QRegularExpression line(QStringLiteral("\\b%1: '([^'\\n]*)',").arg(name));
    const QRegularExpressionMatch match = line.match(page);
    if (!match.hasMatch())
        return QStringLiteral("<no literal>");
    const QJsonDocument read = QJsonDocument::fromJson(("[\"" + match.captured(1) + "\"]").toUtf8());
    return read.isArray() ? read.array().at(0).toString() : QStringLiteral("<not a literal>");
}

TEST(ReportViewerPage, EmbedsTokenAndAddressAsLiteralsThatCannotEndTheScript)
{
    const actions::ReportScriptSource source{QStringLiteral("https://scripts.example.test/"), QStringLiteral("sha384-abc")};
    // Each text breaks something if it is pasted in unchanged: a quote or backslash ends or bends
    // the literal, a closing script tag ends the script element inside the string, and a line
    // break or U+2028 may count as the end of a line in JavaScript.
    const QString hostile[] = {QStringLiteral("it's"), QStringLiteral("back\\slash"), QStringLiteral("say \"hi\""),
                               QStringLiteral("</script><script>alert(1)</script>"), QStringLiteral("two\nlines\r"),
                               QString::fromUtf16(u"sep\u2028arated\u2029"), QStringLiteral("plain-token.123")};
    for (const QString &text : hostile) {
        SCOPED_TRACE(text.toStdString());
        // The text goes into both the token and the address, since both become literals on the
        // page and need the same escaping.
        const std::optional<QString> page = actions::reportViewerPage(text, QStringLiteral("https://r.test/?a=1&b=") + text, source);
        ASSERT_TRUE(page);
        EXPECT_EQ(literalOf(*page, "accessToken"), text);
        EXPECT_EQ(literalOf(*page, "embedUrl"), QStringLiteral("https://r.test/?a=1&b=") + text);
        // Only the page's own two script elements end.
        EXPECT_EQ(page->count(QStringLiteral("</script")), 2);
        EXPECT_FALSE(page->contains(QChar(0x2028)));
    }
    const QString page = *actions::reportViewerPage(QStringLiteral("t"), QStringLiteral("u"), source);
    // The host was given with a slash at its end, and the address still has a single slash before
    // npm. The integrity hash makes the browser refuse a script with other content, and for
    // another host that check needs the crossorigin attribute.
    EXPECT_TRUE(page.contains(QStringLiteral("<script src=\"https://scripts.example.test/npm/powerbi-client@2.22.4/dist/"
                                             "powerbi.min.js\" integrity=\"sha384-abc\" crossorigin=\"anonymous\">")));
    for (const char *line : {"type: 'report'", "tokenType: models.TokenType.Embed", "permissions: models.Permissions.Read",
                             "layoutType: models.LayoutType.Custom", "displayOption: models.DisplayOption.ActualSize",
                             "filters: { visible: false }", "pageNavigation: { visible: true }",
                             "background: models.BackgroundType.Transparent", "console.log('Report loaded')"})
        EXPECT_TRUE(page.contains(QLatin1String(line))) << line;
    // The container is cleared before the report is embedded in it; in the opposite order the
    // reset would remove the report just placed there.
    EXPECT_LT(page.indexOf(QStringLiteral("powerbi.reset(container)")), page.indexOf(QStringLiteral("powerbi.embed(")));

    // Without both the host and the hash no page loads any script.
    EXPECT_FALSE(actions::reportViewerPage("t", "u", {QStringLiteral("https://scripts.example.test"), QString()}));
    EXPECT_FALSE(actions::reportViewerPage("t", "u", {QString(), QStringLiteral("sha384-abc")}));
}

TEST(ReportEmail, NamesTheReportTheLocalTimeAndTheUser)
{
    // An afternoon hour with single-digit parts shows the whole format: day before month, two
    // digits throughout, and a 12-hour clock, so 14:05:09 on 2 March becomes 02/03/2026 02:05:09
    // PM.
    const QDateTime afternoon(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::LocalTime);
    const miravolt_api::EmailData data = actions::reportEmailData(QStringLiteral("Work order"), afternoon, "Dana Reyes");
    EXPECT_EQ(data.subject(), "Report: Work order");
    // A report proposes no recipient, so the dialog over it opens with Send disabled until the
    // user types one.
    EXPECT_EQ(data.emailaddress(), "");
    // Lines end in a break tag because this text is loaded into the dialog as HTML.
    EXPECT_EQ(data.text(), "Report Name: Work order<br>\nGenerated On: 02/03/2026 02:05:09 PM<br>\nGenerated By: Dana Reyes\n");
    EXPECT_EQ(actions::emailTimestampText(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime)),
              "02/03/2026 09:00:00 AM");
    // The message for the mail program has the same three lines without tags. A link stands where
    // the dialog would show an attachment.
    EXPECT_EQ(actions::reportMailMessage("Work order", afternoon, "Dana Reyes", "https://files.test/r?id=1"),
              "Report Name: Work order\nGenerated On: 02/03/2026 02:05:09 PM\nGenerated By: Dana Reyes\n\nAttachments\n"
              "WARNING: Link will be valid for a period of 30 days.\n\n• https://files.test/r?id=1");
}

// Stands in for the system's URL launcher: it claims to open any address and keeps it, so no mail
// program starts during a test.
class RecordingLauncher final : public platform::UrlLauncher {
public:
    std::vector<QUrl> launched;
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.push_back(url);
        co_return true;
    }
};

// The record states the command service cleared.
class RecordActions final : public meta::StoreBase {
public:
    RecordActions()
    {
        // Listens for the store's action as it is dispatched, so a test sees that a record's state
        // was asked to be cleared without needing the record itself.
        on(store::clearRecordState, [this](const meta::RecordKey &key) { cleared.push_back(key); });
    }
    std::vector<meta::RecordKey> cleared;
};

// A job as it was handed to the monitor. The completion callback is kept, so a test decides when
// and how the job ends by calling it.
struct Monitored {
    miravolt_api::JobKey job;
    meta::RecordKey key;
    record::JobCompletion onCompleted;
};

// The fixture connects a session to the fixture server and puts its own recorders in place of the
// job monitor and the error notifications. A window with one page lies under the dialogs. The
// tests start the command's prepare step, work the dialog like a user, and read what was sent,
// monitored, posted or cleared.
class SendEmailTest : public ::testing::Test {
protected:
    // The settings API and the mode are saved before the body changes them, because both are
    // shared by the whole process and the destructor has to put them back.
    SendEmailTest()
        : server(FixtureServer::shared()), m_previousSettingsApi(meta::setSystemSettingsApi(nullptr)),
          m_workstation(widgets::workstationMode().value())
    {
        server.reset();
        api::SystemSettingsClient::install();
        connect();
        // Errors meant for the user end up in posted as text. One without a message becomes a
        // question mark, so it still counts as an entry.
        m_previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) {
            posted.push_back(n.error && n.error->message() ? *n.error->message() : std::string("?"));
        });
        // Nothing is monitored here. The job is only stored, so it makes no progress unless a test
        // calls its completion.
        m_previousStarter = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion onCompleted) {
                monitored.push_back({job, key, std::move(onCompleted)});
            });
        actions::installEmailCommandService();
        widgets::workstationMode().set(true);
        navigator.resize(1100, 800);
        page = new QWidget;
        // The dialogs open from this page, so it has to be on the navigator before a command is
        // prepared.
        navigator.push(page);
        navigator.show();
        // Clicks, keys and the colour checks need a window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    ~SendEmailTest() override
    {
        // The body of the destructor runs before the members go. The poster and the job starter
        // hold this object, so they are replaced while posted and monitored still exist. Factories
        // and report data are process-wide and would otherwise reach the next test.
        commands::EmailCommandService::shared().installPrepare({});
        commands::EmailCommandService::shared().setReportDataResult(std::nullopt);
        widgets::setFeatureDialogFactories({});
        widgets::workstationMode().set(m_workstation);
        record::installMonitorJob(m_previousStarter);
        meta::setNotificationPoster(m_previousPoster);
        meta::setSystemSettingsApi(m_previousSettingsApi);
    }

    void connect(std::string apiVersion = "4.4.3", bool previews = true)
    {
        // The old session ends before a new one begins, so a test can connect again to a server of
        // another version.
        session.reset();
        testing_support::SessionOptions options;
        options.apiVersion = std::move(apiVersion);
        auto features = std::make_shared<miravolt_api::AvailableFeatures>();
        features->set_emails(true);
        features->set_previewworkorder(previews);
        options.availableFeatures = features;
        session = std::make_unique<testing_support::FixtureSession>(server, options);
    }

    // The organisation's system preference, read again into the settings cache.
    void setPreference(const std::string &key, bool on, meta::SettingFactory<bool> setting)
    {
        miravolt_api::UpdateSystemSettingsCommand command;
        auto *entry = command.add_settings();
        entry->set_key(key);
        entry->set_value(on ? "true" : "false");
        // The value is stored on the server first and then loaded into the cache, the same way a
        // setting reaches the client. Changing the cache alone would leave the server with another
        // answer.
        const auto updated = testing_support::runTask(api::currentApiClient().call(
            [command](const api::Api &api) { return api.system().updateSystemSettings(command); }));
        // This ends the helper, not the test that called it, so a failure here is followed by
        // failures in the test.
        ASSERT_TRUE(updated.isSuccess()) << updated.error()->toString();
        testing_support::runTask(meta::SystemSetting<bool>::load(setting(), true));
    }

    QAbstractButton *button(const QString &caption)
    {
        // The first visible button with this caption. Dialogs that are covered or closing may
        // still own buttons of the same name, and a click on one of those would do nothing.
        for (auto *b : navigator.findChildren<QAbstractButton *>())
            if (b->text() == caption && b->isVisible())
                return b;
        return nullptr;
    }

    actions::SendEmailView *shownView()
    {
        // A view without an editor is still loading and does not count. Callers poll this until it
        // is not null and ask again each time instead of keeping the pointer.
        for (auto *view : navigator.findChildren<actions::SendEmailView *>())
            if (view->isVisible() && view->editor())
                return view;
        return nullptr;
    }

    // A controller whose proposal has loaded.
    std::unique_ptr<EmailController> loaded(ObjectKey key, std::optional<meta::RecordKey> recordKey = std::nullopt,
                                            std::optional<miravolt_api::ReportDataResult> report = std::nullopt)
    {
        auto controller = std::make_unique<EmailController>(key, std::move(recordKey), std::move(report));
        // A time-out is reported, but the controller is returned all the same, so the checks that
        // follow then run on one that is still loading.
        EXPECT_TRUE(lists_testing::waitUntil([&] { return !controller->loading(); }));
        return controller;
    }

    // Builds a command as a record's menu would hand it over, without any e-mail data. The type
    // parameter in the key is what the tests later look for on the monitored job.
    commands::FormState commandForm(ObjectType type, int id)
    {
        const ObjectKey key = keyOf(type, id);
        auto command = std::make_shared<miravolt_api::SendEmailCommand>();
        command->set_objecttype(type);
        command->set_objectid(id);
        return commands::FormState(meta::RecordKey(meta::RecordType::Command, key, std::nullopt, std::nullopt, "send_email"),
                                   std::move(command));
    }

    // The send step of the command framework: records the command and answers a job (or,
    // with an empty id, none).
    commands::SendFunction recordingSend(std::string jobId = "email-1")
    {
        // The job id is copied into the function because it is called later, after the user has
        // clicked. Each call adds to sent, so its size tells how often something really went out.
        return [this, jobId](commands::FormState form) -> QCoro::Task<commands::SendResult> {
            sent.push_back(*dynamic_cast<const miravolt_api::SendEmailCommand *>(form.command().get()));
            auto result = std::make_shared<miravolt_api::SendEmailResult>();
            result->mutable_job_key()->set_job_id(jobId);
            co_return commands::SendResult::success(meta::MessagePtr(result));
        };
    }

    FixtureServer &server;
    testing_support::TempAppData appData;
    // The fixed moment behind the 02/03/2026 02:05:09 PM in the report e-mails. It is given in
    // local time, so the text is the same in any time zone.
    testing_support::FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::LocalTime)};
    // The system settings a test reads again (the mail program allowed, a request's report
    // attached) stay in the shared settings cache and the settings store: each test starts
    // from its own, empty ones.
    testing_support::FakePreferenceStore settingsPreferences;
    meta::ScopedFutureValueStore futures;
    // Built on the preference store declared above it, so it must stay below that member.
    meta::ScopedSettingsStore settings{settingsPreferences};
    std::unique_ptr<testing_support::FixtureSession> session;
    RecordActions recordActions;
    std::vector<std::string> posted;
    std::vector<Monitored> monitored;
    std::vector<miravolt_api::SendEmailCommand> sent;
    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    meta::SystemSettingsApi *m_previousSettingsApi;
    meta::NotificationPoster m_previousPoster;
    record::JobStarter m_previousStarter;
    bool m_workstation;
};

TEST_F(SendEmailTest, TheProposalComesFromTheServiceOfItsTypeAndAFailureOpensEmpty)
{
    // The type of the key picks the service: an action asks the action service, a request the
    // request service, each once.
    const auto action = loaded(keyOf(ObjectType::ObjectType_Action, 1));
    const QJsonArray asked = server.journal(QStringLiteral("ActionService/GetEmailDataForAction"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toObject()["request"].toObject()["ObjectKey"].toObject()["int32Value"].toInt(), 1);
    EXPECT_EQ(action->to(), "works@harbourside.test");
    EXPECT_EQ(action->subject(), "Action 1: Quarterly pump service");
    // The HTML body is formatted text.
    EXPECT_TRUE(widgets::deltaJsonFromDocument(*action->body()).contains(QStringLiteral("\"bold\":true")));
    EXPECT_TRUE(action->body()->toPlainText().startsWith(QStringLiteral("Please attend to Quarterly pump service.")));
    EXPECT_TRUE(action->sendEnabled());

    const auto request = loaded(keyOf(ObjectType::ObjectType_Request, 1));
    EXPECT_EQ(server.journal(QStringLiteral("RequestService/GetEmailDataForRequest")).size(), 1);
    EXPECT_EQ(request->subject(), "Request 1");
    // The plain text shows that the markup is gone, and the delta that the bold type is kept;
    // either check alone would miss half of a bad conversion.
    EXPECT_EQ(widgets::plainTextOf(*request->body()), "Low water pressure reported on Quay Road\nWe are looking into it.");
    EXPECT_TRUE(widgets::deltaJsonFromDocument(*request->body()).contains(QStringLiteral("\"bold\":true")));
    EXPECT_TRUE(posted.empty());

    // No action 999 exists. The failure is posted once and loading still ends, so the dialog can
    // open with empty fields. Without a recipient Send stays disabled.
    const auto missing = loaded(keyOf(ObjectType::ObjectType_Action, 999));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("not found"), std::string::npos) << posted[0];
    EXPECT_EQ(missing->to(), "");
    EXPECT_EQ(missing->subject(), "");
    EXPECT_EQ(widgets::plainTextOf(*missing->body()), "");
    EXPECT_FALSE(missing->sendEnabled());
}

TEST_F(SendEmailTest, AReportsEmailIsBuiltHereAndItsAttachmentLineNamesTheReport)
{
    miravolt_api::ReportDataResult report;
    report.set_reportname("Work order");
    const ObjectKey reportKey = meta::objectKeyFor(ObjectType::ObjectType_Report, {.stringValue = "work-order"});
    // The attachment travels as the second key of the record, a report key whose string is the
    // name shown in the dialog.
    const ObjectKey attachment = meta::objectKeyFor(ObjectType::ObjectType_Report, {.stringValue = "Actions-1-Work order"});
    const auto built = loaded(reportKey, meta::RecordKey(meta::RecordType::Command, reportKey, attachment), report);
    EXPECT_EQ(built->subject(), "Report: Work order");
    EXPECT_TRUE(widgets::plainTextOf(*built->body()).startsWith(QStringLiteral("Report Name: Work order\nGenerated On: 02/03/2026 02:05:09 PM\nGenerated By: ")));
    EXPECT_TRUE(built->hasAttachments());
    EXPECT_EQ(built->attachments(), "Actions-1-Work order");
    // Everything but the recipient is filled in, and that alone keeps Send off.
    EXPECT_FALSE(built->sendEnabled());
    EXPECT_TRUE(posted.empty());

    // Without report data there is no name to show, so the subject ends after the colon. The user
    // is told that the report failed, and the e-mail can still be written.
    const auto without = loaded(reportKey);
    EXPECT_EQ(without->subject(), "Report: ");
    EXPECT_FALSE(without->hasAttachments());
    EXPECT_EQ(posted, std::vector<std::string>{"An error occurred during report generation."});

    // A request's attachment is named after its loaded subject.
    const ObjectKey request = keyOf(ObjectType::ObjectType_Request, 1);
    const auto forRequest = loaded(request, meta::RecordKey(meta::RecordType::Command, request, attachment), report);
    // The request's name comes from its subject, Request 1, which gives Request-Request 1. The
    // string in the second key, Actions-1-Work order, is not shown for a request.
    EXPECT_EQ(forRequest->attachments(), "Request-Request 1");
    // A second key of another type shows no attachment.
    const auto plain = loaded(request, meta::RecordKey(meta::RecordType::Command, request, keyOf(ObjectType::ObjectType_Asset, 3)));
    EXPECT_FALSE(plain->hasAttachments());
}

TEST_F(SendEmailTest, SendNeedsEveryRecipientToBeAnAddressAndHandsTheBodyAsDelta)
{
    const auto controller = loaded(keyOf(ObjectType::ObjectType_Action, 1));
    struct Case {
        const char *to;
        bool enabled;
        const char *invalid;
    };
    // Recipients are split at semicolons and trimmed, and empty parts are dropped, so a semicolon
    // at the end does no harm. A blank field disables Send without naming a culprit. One bad
    // address is enough to disable it, and that part is the one reported.
    for (const Case &c : {Case{"a@b.test", true, ""}, Case{"  a@b.test ; c@d.test; ", true, ""}, Case{"   ", false, ""},
                          Case{"", false, ""}, Case{"a@b.test; not-an-address", false, "not-an-address"},
                          Case{"nobody", false, "nobody"}}) {
        controller->setTo(QString::fromUtf8(c.to));
        EXPECT_EQ(controller->sendEnabled(), c.enabled) << c.to;
        EXPECT_EQ(controller->invalidRecipient(), QString::fromUtf8(c.invalid)) << c.to;
    }
    // Edited back to its loaded text a field is no longer changed.
    controller->setTo(QStringLiteral(" x@y.test "));
    EXPECT_TRUE(controller->toChanged());
    controller->setSubject(QStringLiteral("  New subject "));
    EXPECT_TRUE(controller->subjectChanged());
    // Changed means different from the loaded text, not touched: typing the old subject again
    // removes the mark.
    controller->setSubject(QStringLiteral("Action 1: Quarterly pump service"));
    EXPECT_FALSE(controller->subjectChanged());
    EXPECT_FALSE(controller->bodyChanged());
    // A new cursor stands at the start of the document, so the words come before the proposed
    // text.
    QTextCursor(controller->body()).insertText(QStringLiteral("Hi. "));
    EXPECT_TRUE(controller->bodyChanged());

    const miravolt_api::EmailData email = controller->emailToSend();
    // The spaces typed around the address are gone in what is sent.
    EXPECT_EQ(email.emailaddress(), "x@y.test");
    EXPECT_EQ(email.subject(), "Action 1: Quarterly pump service");
    // The HTML the server proposed goes back as delta JSON.
    QTextDocument readBack;
    // Reading the delta back into a document checks its format and its content together, whatever
    // the exact JSON looks like.
    ASSERT_TRUE(widgets::setDocumentFromDeltaJson(readBack, QString::fromStdString(email.text())).isSuccess());
    EXPECT_TRUE(widgets::plainTextOf(readBack).startsWith(QStringLiteral("Hi. Please attend to")));
}

TEST_F(SendEmailTest, OldServersOnlyAskAndYesSendsTheCommandAsItWasBuilt)
{
    // For a server of this version the command asks yes or no and shows no editor.
    connect("4.1.0");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        auto preparing = testing_support::startTask(
            actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Action, 1), recordingSend()));
        // Both answers have to be visible before the click, as the question appears only once the
        // event loop runs.
        ASSERT_TRUE(lists_testing::waitUntil([&] { return button(QStringLiteral("Yes")) && button(QStringLiteral("No")); }));
        EXPECT_TRUE(navigator.findChild<QLabel *>() != nullptr);
        QTest::mouseClick(button(yes ? QStringLiteral("Yes") : QStringLiteral("No")), Qt::LeftButton);
        ASSERT_TRUE(lists_testing::waitUntil([&] { return preparing.isDone(); }));
        EXPECT_FALSE(shownView());
    }
    // Two rounds and one command: No sent nothing. The command carries no e-mail data, so the
    // server has to compose the text itself.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].objectid(), 1);
    EXPECT_FALSE(sent[0].has_data());
    ASSERT_EQ(monitored.size(), 1u);
    EXPECT_EQ(monitored[0].job.job_id(), "email-1");
}

TEST_F(SendEmailTest, WithTheMailProgramAllowedTheProposalGoesThereAndNothingIsSent)
{
    setPreference("AllowOutlookWhenAvailable", true, &meta::SystemPreference::allowOutlookWhenAvailable);
    RecordingLauncher launcher;
    // The recorder is in use until the end of the test, and the real launcher is not called.
    platform::ScopedUrlLauncher scoped(launcher);
    // Runs to its end without a click: with the preference on, neither the question nor the dialog
    // appears.
    testing_support::runTask(actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Action, 1), recordingSend()));
    ASSERT_EQ(launcher.launched.size(), 1u);
    const QString link = launcher.launched[0].toString(QUrl::FullyEncoded);
    // Spaces must become %20 and not a plus sign, which a mail program would show as it is. The @
    // and the colon are encoded too.
    EXPECT_TRUE(link.startsWith(QStringLiteral("mailto:works%40harbourside.test?subject=Action%201%3A%20Quarterly%20pump%20service&body=")))
        << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("Please%20attend%20to%20Quarterly%20pump%20service"))) << link.toStdString();
    EXPECT_TRUE(sent.empty());
    // Neither way of sending was used, not the command and not the service's own call. From here
    // on the e-mail is in the user's hands.
    EXPECT_TRUE(server.journal(QStringLiteral("ActionService/SendEmailForAction")).isEmpty());

    // A report goes to the mail program with its download link and no recipient.
    launcher.launched.clear();
    miravolt_api::ReportDataResult report;
    report.set_reportname("Work order");
    report.set_downloadreporturl("https://files.test/reports/1?x=1");
    // The report data sits in the shared service and changes what the next command for the same
    // action proposes.
    commands::EmailCommandService::shared().setReportDataResult(report);
    testing_support::runTask(actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Action, 1), recordingSend()));
    ASSERT_EQ(launcher.launched.size(), 1u);
    // Reading the query back shows that the link's own question mark and equals sign were encoded;
    // otherwise they could be taken for parts of the mailto address.
    const QUrlQuery query(launcher.launched[0]);
    EXPECT_EQ(launcher.launched[0].path(), "");
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Report: Work order");
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Report Name: Work order\nGenerated On: 02/03/2026 02:05:09 PM"))) << body.toStdString();
    EXPECT_TRUE(body.endsWith(QStringLiteral("WARNING: Link will be valid for a period of 30 days.\n\n• https://files.test/reports/1?x=1")))
        << body.toStdString();
    EXPECT_TRUE(sent.empty());
}

TEST_F(SendEmailTest, TheDialogShowsTheProposalAndSendHandsTheEditedEmailThenFollowsTheJob)
{
    // Cancel comes first, then Send. As both rounds use the same recorders, a cancelled dialog
    // that sent anything would make two entries below.
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send);
        auto preparing = testing_support::startTask(
            actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Action, 1), recordingSend(send ? "email-9" : "")));
        ASSERT_TRUE(lists_testing::waitUntil([&] { return shownView() && shownView()->isVisible(); }));
        auto *view = qobject_cast<widgets::ResponsiveDialogView *>(navigator.topRoute());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->appBar()->findChild<QLabel *>("title")->text(), "Send Email");
        // The dialog is open before the proposal is in it, so the field's text is polled. The view
        // is looked up again each time because it can be replaced meanwhile.
        ASSERT_TRUE(lists_testing::waitUntil([&] {
            auto *shown = shownView();
            return shown && shown->editor()->toField()->text() == "works@harbourside.test";
        }));
        EXPECT_EQ(shownView()->editor()->subjectField()->text(), "Action 1: Quarterly pump service");
        EXPECT_FALSE(shownView()->editor()->attachmentsField());
        EXPECT_TRUE(button(QStringLiteral("Send"))->isEnabled());
        QLineEdit *to = shownView()->editor()->toField();
        // Selecting first makes the typed text replace the proposed address instead of being added
        // to it.
        to->selectAll();
        QTest::keyClicks(to, QStringLiteral("crew@harbourside.test; bad"));
        // One bad part among good ones disables Send, and the line below the field names just that
        // part. Typing a valid list hides the line again.
        EXPECT_FALSE(button(QStringLiteral("Send"))->isEnabled());
        EXPECT_TRUE(shownView()->editor()->toProblem()->isVisible());
        EXPECT_EQ(shownView()->editor()->toProblem()->text(), "Not an e-mail address: bad");
        to->selectAll();
        QTest::keyClicks(to, QStringLiteral("crew@harbourside.test"));
        EXPECT_TRUE(button(QStringLiteral("Send"))->isEnabled());
        EXPECT_FALSE(shownView()->editor()->toProblem()->isVisible());
        if (send)
            testing_support::saveScreenshot(&navigator, QStringLiteral("send_email_dialog"));
        QTest::mouseClick(button(send ? QStringLiteral("Send") : QStringLiteral("Cancel")), Qt::LeftButton);
        ASSERT_TRUE(lists_testing::waitUntil([&] { return preparing.isDone(); }));
    }
    // The edited recipient went out, not the proposed one, and the command still points at action
    // 1.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data().emailaddress(), "crew@harbourside.test");
    EXPECT_EQ(sent[0].objectkey().int32value(), 1);
    QTextDocument readBack;
    EXPECT_TRUE(widgets::setDocumentFromDeltaJson(readBack, QString::fromStdString(sent[0].data().text())).isSuccess());
    // A job in the answer is passed on under the command's own record key. Clearing the state is
    // left for later, so nothing is cleared yet.
    ASSERT_EQ(monitored.size(), 1u);
    EXPECT_EQ(monitored[0].job.job_id(), "email-9");
    EXPECT_EQ(monitored[0].key.typeParameter(), "send_email");
    EXPECT_TRUE(recordActions.cleared.empty());

    // An answer without a job clears the record's state.
    sent.clear();
    auto preparing = testing_support::startTask(
        actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Request, 1), recordingSend("")));
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        auto *shown = shownView();
        return shown && shown->editor()->toField()->text() == "customer@harbourside.test" && button(QStringLiteral("Send"));
    }));
    QTest::mouseClick(button(QStringLiteral("Send")), Qt::LeftButton);
    ASSERT_TRUE(lists_testing::waitUntil([&] { return preparing.isDone() && !recordActions.cleared.empty(); }));
    EXPECT_EQ(recordActions.cleared[0].objectKey().objecttype(), ObjectType::ObjectType_Request);
}

// The colour the window draws just inside the right edge of `widget`, half-way down.
QColor drawnAtRightEdge(QWidget *widget)
{
    // Draws the whole window, so what parents and overlays paint is included. Four pixels from the
    // right edge is clear of a short text: for a field 300 wide and 40 high the point is 296, 20.
    const QImage image = widget->window()->grab().toImage();
    return image.pixelColor(widget->mapTo(widget->window(), QPoint(widget->width() - 4, widget->height() / 2)));
}

TEST_F(SendEmailTest, WhileLoadingARingFillsSevenTenthsOfTheScreenAndAnEditedFieldIsDrawnHighlightedTillEditedBack)
{
    // Watched through a guarded pointer, so the lambdas below see null if the dialog closes itself
    // instead of touching a dead object.
    QPointer<widgets::ResponsiveDialogView> dialog(actions::newSendEmailDialog({.objectKey = keyOf(ObjectType::ObjectType_Action, 1)}));
    dialog->resize(900, 700);
    dialog->show();
    // Nothing has answered before the event loop runs: the loading box shows.
    const auto *loading = dialog->findChild<QWidget *>(QStringLiteral("emailLoading"));
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    // Seven tenths of the screen's height, cut to whole pixels: on a screen 1080 high the box is
    // 756. The size follows the screen, not the dialog's own 700.
    EXPECT_EQ(loading->height(), int(QGuiApplication::primaryScreen()->size().height() * 0.7));
    const auto *ring = loading->findChild<QProgressBar *>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->maximum(), 0); // busy, without an amount
    EXPECT_EQ(dialog->appBar()->findChild<QLabel *>("title")->text(), "Send Email");

    // Gives null until the editor is really visible, so the wait below covers both the end of
    // loading and the first drawing.
    const auto editor = [&]() -> actions::EmailEditor * {
        auto *view = dialog ? dialog->findChild<actions::SendEmailView *>() : nullptr;
        return view && view->editor() && view->editor()->isVisible() ? view->editor() : nullptr;
    };
    ASSERT_TRUE(lists_testing::waitUntil([&] { return editor() && editor()->toField()->text() == "works@harbourside.test"; }));
    const QColor highlight = widgets::MiravoltTheme::of(dialog).highlightedListItemColor();
    // The colour is checked before the first key as well, or a field that is highlighted from the
    // start would pass.
    EXPECT_NE(drawnAtRightEdge(editor()->toField()), highlight);
    QTest::keyClicks(editor()->toField(), QStringLiteral("x"));
    EXPECT_EQ(drawnAtRightEdge(editor()->toField()), highlight);
    EXPECT_NE(drawnAtRightEdge(editor()->subjectField()), highlight);
    // Taking back the one letter restores the loaded text, and the mark goes at once. The subject
    // was not touched and stayed plain throughout.
    QTest::keyClick(editor()->toField(), Qt::Key_Backspace);
    EXPECT_NE(drawnAtRightEdge(editor()->toField()), highlight);

    // The body's box, drawn again for each change of its highlight: the one shown.
    const auto shown = [&](const QString &name) -> QWidget * {
        // Boxes already replaced may still be children of the editor for a while, hidden. The
        // visible one is the one in use.
        for (auto *widget : editor()->findChildren<QWidget *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    };
    const auto bodyBox = [&] { return shown(QStringLiteral("emailBodyBox")); };
    const auto bodyEditor = [&] { return qobject_cast<QTextEdit *>(shown(QStringLiteral("emailEditor"))); };
    EXPECT_NE(drawnAtRightEdge(bodyBox()), highlight);
    bodyEditor()->setFocus();
    QTest::keyClicks(bodyEditor(), QStringLiteral("y"));
    // The new box appears after the event loop has run, so this waits, unlike the checks on the
    // recipient field. Both helpers search again on each call because an earlier pointer may
    // belong to a box that is gone.
    ASSERT_TRUE(lists_testing::waitUntil([&] { return bodyBox() && bodyBox()->isVisible() && drawnAtRightEdge(bodyBox()) == highlight; }));
    testing_support::saveScreenshot(dialog, QStringLiteral("send_email_edited_highlighted"));
    QTest::keyClick(bodyEditor(), Qt::Key_Backspace);
    ASSERT_TRUE(lists_testing::waitUntil([&] { return bodyBox() && bodyBox()->isVisible() && drawnAtRightEdge(bodyBox()) != highlight; }));

    // The dialog was shown without a navigator or a parent, so nobody else deletes it.
    delete dialog;
}

TEST_F(SendEmailTest, AnActionsReportIsAttachedAndARequestsReportIsLoadedFirst)
{
    miravolt_api::ReportDataResult report;
    report.set_reportname("Work order");
    report.set_reportdefinition("work-order");
    report.set_pbireportid("pbi-3");
    commands::EmailCommandService::shared().setReportDataResult(report);
    auto preparing = testing_support::startTask(
        actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Action, 1), recordingSend()));
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        auto *shown = shownView();
        // The attachment field and the subject together show that the report's own e-mail was
        // built and not the action's proposal.
        return shown && shown->editor()->attachmentsField() && shown->editor()->subjectField()->text() == "Report: Work order";
    }));
    // Made from the object's type in the plural, its id and the report's name.
    EXPECT_EQ(shownView()->editor()->attachmentsField()->text(), "Actions-1-Work order");
    EXPECT_TRUE(shownView()->editor()->attachmentsField()->isReadOnly());
    // "View" of the Attachments menu opens the report viewer, which says it is not configured
    // in a deployment without a script source.
    auto *more = shownView()->findChild<QToolButton *>(QStringLiteral("attachmentsMenu"));
    ASSERT_TRUE(more && more->menu());
    ASSERT_EQ(more->menu()->actions().size(), 1);
    EXPECT_EQ(more->menu()->actions()[0]->text(), "View");
    // Triggered directly, without opening the menu, which would wait for the user.
    more->menu()->actions()[0]->trigger();
    // The label goes away with the viewer, and the guarded pointer becomes null then instead of
    // pointing at a deleted widget.
    QPointer<QLabel> notice;
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        notice = navigator.findChild<QLabel *>(QStringLiteral("reportViewerNotConfigured"));
        return notice && notice->isVisible();
    }));
    EXPECT_EQ(notice->text(), "The report viewer is not configured.");
    widgets::handleCloseNavigation(notice.data());
    // The viewer must be gone and the e-mail view visible again, still with the text it had,
    // before typing goes on.
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        auto *shown = navigator.findChild<QLabel *>(QStringLiteral("reportViewerNotConfigured"));
        return (!shown || !shown->isVisible()) && shownView();
    }));
    // The field starts empty for a report, so nothing has to be selected before typing.
    QTest::keyClicks(shownView()->editor()->toField(), QStringLiteral("boss@harbourside.test"));
    QTest::mouseClick(button(QStringLiteral("Send")), Qt::LeftButton);
    ASSERT_TRUE(lists_testing::waitUntil([&] { return preparing.isDone(); }));
    ASSERT_EQ(sent.size(), 1u);
    // The report's id travels with the command, while the key still names the action and not the
    // report.
    EXPECT_EQ(sent[0].pbireportid(), "pbi-3");
    EXPECT_EQ(sent[0].data().subject(), "Report: Work order");
    EXPECT_EQ(sent[0].objectkey().objecttype(), ObjectType::ObjectType_Action);
    // With the old data left in place, the request below would use it instead of loading a report
    // of its own.
    commands::EmailCommandService::shared().setReportDataResult(std::nullopt);

    // A request with "Attach Request Report" loads its first report, then waits for the job.
    setPreference("AttachRequestReport", true, &meta::SystemPreference::attachRequestReport);
    sent.clear();
    monitored.clear();
    // This ends as soon as the report's job is handed to the monitor. No dialog is shown yet,
    // because there is nothing to attach.
    testing_support::runTask(actions::prepareSendEmail(page, commandForm(ObjectType::ObjectType_Request, 1), recordingSend()));
    const QJsonArray loads = server.journal(QStringLiteral("ReportService/LoadReport"));
    ASSERT_EQ(loads.size(), 1);
    const QJsonObject load = loads[0].toObject()["request"].toObject();
    EXPECT_EQ(load["ReportDefinition"].toString(), "request-summary");
    EXPECT_TRUE(load["ReportForEmail"].toBool());
    EXPECT_EQ(load["ObjectKey"].toObject()["int32Value"].toInt(), 1);
    ASSERT_EQ(monitored.size(), 1u);
    ASSERT_TRUE(monitored[0].onCompleted);
    EXPECT_FALSE(shownView());

    // A job ending badly posts its error; one ending well opens the dialog over its report.
    miravolt_api::JobState failed;
    failed.mutable_progress()->set_status(miravolt_api::JobStatus_CompletedWithError);
    failed.mutable_result()->mutable_error()->mutable_error()->set_value("Report 'x' not found");
    // The test plays the monitor here and calls the stored completion itself, first with a failure
    // and then, for the same job, with a success.
    monitored[0].onCompleted(record::MonitoredJob::started(monitored[0].job, monitored[0].key).withState(failed));
    EXPECT_EQ(posted, std::vector<std::string>{"Report 'x' not found"});
    miravolt_api::JobState done;
    done.mutable_progress()->set_status(miravolt_api::JobStatus_Completed);
    // Creates an empty result, so the state has one that carries no error.
    done.mutable_result();
    // The finished report comes back inside the command that created the job, and its name and id
    // are read from there.
    auto *loaded = done.mutable_creation_details()->mutable_load_report_command()->mutable_reportdataresultdata();
    loaded->set_reportname("Request summary");
    loaded->set_pbireportid("pbi-4");
    monitored[0].onCompleted(record::MonitoredJob::started(monitored[0].job, monitored[0].key).withState(done));
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        auto *shown = shownView();
        return shown && shown->editor()->attachmentsField() && shown->editor()->toField()->text() == "customer@harbourside.test";
    }));
    // Named after the request and not after the report, which is called Request summary.
    EXPECT_EQ(shownView()->editor()->attachmentsField()->text(), "Request-Request 1");
    QTest::mouseClick(button(QStringLiteral("Send")), Qt::LeftButton);
    // This command is sent after the prepare task has already ended, so the test waits for the
    // entry in sent and not for a task.
    ASSERT_TRUE(lists_testing::waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent[0].pbireportid(), "pbi-4");
}

} // namespace send_email_gui_test

namespace send_email_gui_test {

// The page engine of the viewer's tests: records the pages it was given.
class RecordingWebView final : public shell::EmbeddedWebView {
public:
    // The widget belongs to its parent and the list to the test. The list is written to even while
    // a viewer is being destroyed, so it must outlive the viewer.
    explicit RecordingWebView(QWidget *parent, std::vector<QString> *pages) : m_widget(new QWidget(parent)), m_pages(pages) {}
    QWidget *widget() const override { return m_widget; }
    void load(const QUrl &, const Headers &) override {}
    void setHtml(const QString &html) override { m_pages->push_back(html); }

private:
    QWidget *m_widget;
    std::vector<QString> *m_pages;
};

TEST(ReportViewer, ShowsThePageReportsItsConsoleAndLeavesAnEmptyPage)
{
    std::vector<QString> pages;
    std::vector<RecordingWebView *> views;
    // The factory is shared by the process. The one in place before is kept and put back at the
    // end of the test.
    const auto previous = shell::EmbeddedWebView::install([&](QWidget *parent) {
        auto view = std::make_unique<RecordingWebView>(parent, &pages);
        // A plain pointer for raising signals; it is valid while the viewer in the block below is
        // alive.
        views.push_back(view.get());
        return view;
    });
    {
        actions::ReportViewer viewer(QStringLiteral("token-1"), QStringLiteral("https://r.test/embed/3"),
                                     {QStringLiteral("https://scripts.test"), QStringLiteral("sha384-abc")});
        std::vector<QString> console;
        viewer.setConsoleCallback([&](int, const QString &message) { console.push_back(message); });
        // The page is handed over during construction, with no event loop in between.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(literalOf(pages[0], "accessToken"), "token-1");
        Q_EMIT views[0]->consoleMessage(0, QStringLiteral("Report loaded"));
        EXPECT_EQ(console, std::vector<QString>{QStringLiteral("Report loaded")});
    }
    // The end of the block destroyed the viewer, which first replaced the report by an empty page.
    // A report left in the engine could go on running.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], "<html><body></body></html>");

    // Not configured: it says so and loads nothing.
    actions::ReportViewer unconfigured(QStringLiteral("t"), QStringLiteral("u"), {});
    const auto *notice = unconfigured.findChild<QLabel *>(QStringLiteral("reportViewerNotConfigured"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "The report viewer is not configured.");
    // Still the two pages of the first viewer, so no third one came from here.
    EXPECT_EQ(pages.size(), 2u);

    // A form's report field makes its viewer through the factory the client installs.
    actions::installEmailCommandService();
    {
        // The field's code asks for a viewer without naming the class; the installed factory is
        // what ties the two together.
        std::unique_ptr<QWidget> fromField(widgets::makeReportViewer(QStringLiteral("token-2"), QStringLiteral("https://r.test/embed/4")));
        EXPECT_TRUE(qobject_cast<actions::ReportViewer *>(fromField.get()));
    }
    // Installing left a prepare step and dialog factories behind in shared places. They are taken
    // out again, so that a later test starts without them.
    commands::EmailCommandService::shared().installPrepare({});
    widgets::setFeatureDialogFactories({});
    shell::EmbeddedWebView::install(previous);
}

} // namespace send_email_gui_test

namespace send_email_gui_test {

TEST(EmailJobRecordKey, AReportsJobIsFollowedOnItsSecondObjectAndAnyOtherOnTheCommandKey)
{
    const ObjectKey report = meta::objectKeyFor(ObjectType::ObjectType_Report, {.stringValue = "work-order"});
    const ObjectKey action = keyOf(ObjectType::ObjectType_Action, 1);
    // The report is the first object and the action it was made for is the second.
    const meta::RecordKey reportCommand(meta::RecordType::Command, report, action, std::nullopt, "send_email");
    const meta::RecordKey followed = actions::emailJobRecordKey(reportCommand);
    EXPECT_EQ(followed.objectKey().objecttype(), ObjectType::ObjectType_Action);
    // The second object moves to the first place and leaves its own empty, so the key looks like
    // one built for the action. The type parameter goes along unchanged.
    EXPECT_FALSE(followed.objectKey2());
    EXPECT_EQ(followed.typeParameter(), "send_email");
    // Without a second object there is nothing to switch to, and the key stays on the report.
    const meta::RecordKey alone(meta::RecordType::Command, report, std::nullopt, std::nullopt, "send_email");
    EXPECT_EQ(actions::emailJobRecordKey(alone).objectKey().stringvalue(), "work-order");
    const meta::RecordKey actionCommand(meta::RecordType::Command, action, std::nullopt, std::nullopt, "send_email");
    EXPECT_EQ(actions::emailJobRecordKey(actionCommand), actionCommand);
    EXPECT_EQ(actions::reportAttachmentKey(actionCommand, "Work order").stringvalue(), "Actions-1-Work order");
    // Here too a report gives way to its second object: request 7 and the name Summary make
    // Requests-7-Summary.
    EXPECT_EQ(actions::reportAttachmentKey(meta::RecordKey(meta::RecordType::Command, report, keyOf(ObjectType::ObjectType_Request, 7)),
                                           "Summary")
                  .stringvalue(),
              "Requests-7-Summary");
}

} // namespace send_email_gui_test
