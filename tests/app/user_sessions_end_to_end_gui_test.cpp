// The current user sessions and the Microsoft login provider's tenant ids in the running client
// against the fixture server. From the drawer's "User Management", "Current User Sessions" lists
// the demo application's sessions with the user's own marked " (You)"; its "LOGOUT" opens
// nothing, another session's "LOGOUT" asks "Logout this session?", "Cancel" keeps it and "OK" ends
// it at the API server, after which the reloaded list lacks it. "Connect Microsoft Login
// Provider" shows the demo organisation's two tenant ids; a third typed on a new line is
// submitted (once again after the services tier asked for a new sign-in) and shown after the
// reload. No token and no ended session's id reaches the console or the log. A failed end and a
// failed load of the tenant ids show in the error dialog over the page.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "admin/current_user_sessions_page.h"
#include "admin/manage_azure_tenant_id_page.h"
#include "admin/user_sessions_rules.h"
#include "form/simple_text_editing_input.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/refreshable_object_list.h"
#include "meta/log/logging_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

const QString ownerOrganisation = QStringLiteral("6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10");

QStringList listedUsers(admin::CurrentUserSessionsPage *page)
{
    QStringList users;
    for (int row = 0; row < page->table()->options().rowCount; ++row)
        users << page->cellText(row, 0) + QLatin1Char('@') + page->cellText(row, 3);
    return users;
}

int rowOfDevice(admin::CurrentUserSessionsPage *page, const QString &device)
{
    for (int row = 0; row < page->table()->options().rowCount; ++row)
        if (page->cellText(row, 3) == device)
            return row;
    return -1;
}

QAbstractButton *logoutButtonOf(QWidget *page, int row)
{
    for (auto *button : page->findChildren<QAbstractButton *>(QStringLiteral("logoutSessionButton")))
        if (button->isVisible() && button->property("sessionRow").toInt() == row)
            return button;
    return nullptr;
}

QWidget *logoutDialog(QWidget *root)
{
    for (QWidget *dialog : root->findChildren<QWidget *>(QStringLiteral("logoutSessionDialog")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Whether `secret` shows in the console or in any entry of the log.
bool leaked(const meta::ConsoleCapture &console, const QString &secret)
{
    const std::string text = secret.toStdString();
    if (text.empty() || console.contains(text))
        return !text.empty();
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        if (entry.toConsoleString().find(text) != std::string::npos ||
            entry.message().value_or(std::string()).find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(ClientEndToEnd, SessionsAreListedAndEndedAndTheTenantIdsEdited)
{
    startClient();
    signInToHome();

    shell::ContextMenuRow *entry = administrationRow(root(), QStringLiteral("User Management"));
    ASSERT_TRUE(entry) << "the demo administrator is offered User Management";
    shell::Routes::clearTabGuard();
    click(entry);
    // The administration page; its entries' routes are opened from it.
    QWidget *administration = shown(root(), QStringLiteral("ServicesAdministrationPage"));
    ASSERT_TRUE(administration);
    ASSERT_TRUE(desktopTabTitles().contains("User Management"));

    // "Current User Sessions", the route of the administration page's entry.
    shell::Routes::clearTabGuard();
    shell::runDetached(shell::Routes::showUserSessionsPage(administration));
    auto *page = shown<admin::CurrentUserSessionsPage>(root(), QStringLiteral("CurrentUserSessionsPage"));
    ASSERT_TRUE(page) << "the route opens the sessions page, not a stand-in";
    EXPECT_FALSE(labelWith(root(), QStringLiteral("not available yet")));
    EXPECT_TRUE(desktopTabTitles().contains("Current User Sessions")) << desktopTabTitles().join(", ").toStdString();
    const std::optional<api::MiravoltApiSession> session = api::sessionStore().model().apiSession();
    ASSERT_TRUE(session && session->summary() && session->accessToken());
    const QString ownId = QString::fromStdString(session->summary()->sessionid());
    ASSERT_TRUE(waitUntil([&] { return page->table()->options().rowCount == 3; })) << listedUsers(page).join(", ").toStdString();
    EXPECT_TRUE(page->refreshButton()->isVisible());

    int own = -1;
    for (int row = 0; row < 3; ++row)
        if (page->state().sessions()[std::size_t(row)]->id == ownId.toStdString())
            own = row;
    ASSERT_GE(own, 0) << "the user's own session is listed";
    EXPECT_EQ(page->cellText(own, 0), "Dana Reyes (You)");
    const int laptop = rowOfDevice(page, QStringLiteral("laptop-DR-02"));
    const int tablet = rowOfDevice(page, QStringLiteral("field-tablet-3"));
    ASSERT_GE(laptop, 0);
    ASSERT_GE(tablet, 0);
    EXPECT_EQ(page->cellText(laptop, 0), "Dana Reyes") << "the same user on another device is not the own session";
    EXPECT_EQ(page->cellText(laptop, 2), "") << "a session without a database";
    EXPECT_EQ(page->cellText(tablet, 0), "Sam Okafor");
    EXPECT_EQ(page->cellText(tablet, 1), "Harbourside Assets");
    EXPECT_EQ(page->cellText(tablet, 2), "harbourside_prod");
    ASSERT_TRUE(waitUntil([&] { return logoutButtonOf(page, own) && logoutButtonOf(page, tablet); }));
    screenshot(QStringLiteral("user_sessions_list"));

    // The own session's "LOGOUT" is greyed and opens nothing.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *ownLogout = logoutButtonOf(page, own);
    EXPECT_EQ(ownLogout->toolTip(), "you cannot logout your own user session");
    EXPECT_TRUE(ownLogout->property("greyed").toBool());
    click(ownLogout);
    testing_support::processPendingEvents();
    EXPECT_FALSE(logoutDialog(root()));

    // Another session's: "Cancel" keeps it, "OK" ends it.
    QAbstractButton *tabletLogout = logoutButtonOf(page, tablet);
    EXPECT_EQ(tabletLogout->toolTip(), "logout session");
    click(tabletLogout);
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = logoutDialog(root())) != nullptr; }));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Logout this session?")));
    screenshot(QStringLiteral("user_sessions_logout_dialog"));
    click(buttonWith(dialog, QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([&] { return !logoutDialog(root()); }));
    EXPECT_EQ(page->table()->options().rowCount, 3);

    click(logoutButtonOf(page, tablet));
    ASSERT_TRUE(waitUntil([&] { return (dialog = logoutDialog(root())) != nullptr; }));
    click(buttonWith(dialog, QStringLiteral("OK")));
    ASSERT_TRUE(waitUntil([&] {
        return page->table()->options().rowCount == 2 && rowOfDevice(page, QStringLiteral("field-tablet-3")) < 0;
    })) << listedUsers(page).join(", ").toStdString();
    EXPECT_TRUE(page->refreshButton()->isVisible());
    const QJsonArray endings = server->journal(QStringLiteral("POST /end_session"));
    ASSERT_EQ(endings.size(), 1) << "Cancel sent nothing, OK one request";
    const QJsonObject ending = endings[0].toObject();
    EXPECT_EQ(ending["request"].toObject()["session_id"].toString(), "session-okafor-tablet");
    const QJsonObject headers = ending["metadata"].toObject();
    EXPECT_EQ(headers["authorization"].toString(), QStringLiteral("Bearer ") + *session->accessToken());
    EXPECT_EQ(headers["request-timeout"].toString(), "10");
    EXPECT_FALSE(headers["x-deviceid"].toString().isEmpty());
    EXPECT_TRUE(headers["content-type"].toString().startsWith("application/x-www-form-urlencoded"));
    const QJsonArray lists = server->journal(QStringLiteral("POST /api/licences/leases"));
    ASSERT_GE(lists.size(), 1) << "the list is loaded again";
    const QJsonObject query = lists[0].toObject()["request"].toObject();
    EXPECT_EQ(query["ClientID"].toString(), "miravolt_api_harbourside");
    EXPECT_EQ(query["OrganisationID"].toString(), ownerOrganisation);
    EXPECT_EQ(query["ReturnExpired"], QJsonValue(false));
    screenshot(QStringLiteral("user_sessions_ended"));

    // "Connect Microsoft Login Provider": the organisation's two ids, one a line.
    shell::Routes::clearTabGuard();
    shell::runDetached(admin::showManageAzureTenantIdPage(page));
    auto *tenants = shown<admin::ManageAzureTenantIdPage>(root(), QStringLiteral("ManageAzureTenantIdPage"));
    ASSERT_TRUE(tenants);
    EXPECT_TRUE(desktopTabTitles().contains("Microsoft Login Provider")) << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(labelWith(tenants, QStringLiteral("Connect Microsoft Login Provider")));
    const QString loaded = QStringLiteral("9b4f2c1e-6a3d-4e8b-b7c5-1d2e3f4a5b60\n2d7a9c4e-1b3f-4a6d-8e0c-5f7a9b1c3d72");
    ASSERT_TRUE(waitUntil([&] { return tenants->textInput() && tenants->state().textController().text() == loaded; }))
        << tenants->state().textController().text().toStdString();
    // The card shows once the page has built it with the loaded text.
    EXPECT_TRUE(waitUntil([&] { return labelWith(tenants, QStringLiteral("Azure Tenant IDs")) != nullptr; }));
    EXPECT_FALSE(tenants->submitButton()->isVisible());
    EXPECT_FALSE(tenants->textInput()->editorHasFocus()) << "a load takes the keyboard focus from the text box";
    const QJsonArray reads = server->journal(QStringLiteral("GET /api/accounts/get-azure-tenant-ids"));
    ASSERT_GE(reads.size(), 1);
    screenshot(QStringLiteral("tenant_ids_loaded"));

    // A third id typed on a new line, a ";" in it dropped, shows the check button.
    QWidget *editor = tenants->textInput()->editor();
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("5c8e0a2b;-new"));
    ASSERT_TRUE(waitUntil([&] { return tenants->submitButton()->isVisible(); }));
    EXPECT_EQ(tenants->state().textController().text(), loaded + QStringLiteral("\n5c8e0a2b-new"));
    EXPECT_EQ(tenants->submitButton()->toolTip(), "Submit Azure Tenant ID");
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("tenant_ids_edited"));

    // The services tier asks for a new sign-in at the first submit; the client signs in again
    // and sends the list once more.
    server->control("DELETE", QStringLiteral("journal"));
    server->injectFault(QJsonObject{{"method", "/api/accounts/set-azure-tenant-id"}, {"kind", "reauth"}});
    click(tenants->submitButton());
    ASSERT_TRUE(waitUntil([&] {
        return !tenants->submitButton()->isVisible() &&
               server->journal(QStringLiteral("GET /api/accounts/get-azure-tenant-ids")).size() >= 1;
    }));
    const QJsonArray submits = server->journal(QStringLiteral("POST /api/accounts/set-azure-tenant-id"));
    ASSERT_EQ(submits.size(), 2) << "the refused submit and its retry";
    const QJsonObject body = submits[1].toObject()["request"].toObject();
    EXPECT_EQ(body["OrganisationID"].toString(), ownerOrganisation);
    QStringList sent;
    for (const QJsonValue &item : body["ExternalIdentityProviderOrganisations"].toArray())
        sent << item.toObject()["TenantID"].toString();
    EXPECT_EQ(sent, (QStringList{"9b4f2c1e-6a3d-4e8b-b7c5-1d2e3f4a5b60", "2d7a9c4e-1b3f-4a6d-8e0c-5f7a9b1c3d72",
                                 "5c8e0a2b-new"}));
    EXPECT_EQ(tenants->state().textController().text(), loaded + QStringLiteral("\n5c8e0a2b-new"));
    EXPECT_TRUE(console.contains("Successfully set Azure Tenant ID for orgID " + ownerOrganisation.toStdString()));
    screenshot(QStringLiteral("tenant_ids_submitted"));

    // Neither tier's token nor the ended session's id was printed or logged.
    const std::optional<api::MiravoltServicesSession> services = api::sessionStore().model().servicesSession();
    ASSERT_TRUE(services && services->accessToken());
    EXPECT_FALSE(leaked(console, *services->accessToken()));
    EXPECT_FALSE(leaked(console, *session->accessToken()));
    EXPECT_FALSE(leaked(console, *api::sessionStore().model().apiSession()->accessToken()));
    EXPECT_FALSE(leaked(console, QStringLiteral("session-okafor-tablet")));
}

// Opens "Current User Sessions" from the administration page and waits for its rows.
admin::CurrentUserSessionsPage *openSessions(QWidget *root, int rows)
{
    shell::ContextMenuRow *entry = administrationRow(root, QStringLiteral("User Management"));
    if (!entry)
        return nullptr;
    shell::Routes::clearTabGuard();
    click(entry);
    QWidget *administration = shown(root, QStringLiteral("ServicesAdministrationPage"));
    if (!administration)
        return nullptr;
    shell::Routes::clearTabGuard();
    shell::runDetached(shell::Routes::showUserSessionsPage(administration));
    // The page loads its list when it is made and once more when it is first shown: a test that
    // acts on the rows after the first load would meet the second one's answer later. The page
    // is made before the route's first wait, so both loads' ends are counted.
    auto *made = root->findChild<admin::CurrentUserSessionsPage *>(QStringLiteral("CurrentUserSessionsPage"));
    if (!made)
        return nullptr;
    auto loads = std::make_shared<int>(0);
    QObject::connect(&made->state(), &admin::CurrentUserSessionsState::changed, made, [loads] { ++*loads; });
    auto *page = shown<admin::CurrentUserSessionsPage>(root, QStringLiteral("CurrentUserSessionsPage"));
    if (!page || !waitUntil([&] { return *loads >= 2 && page->table()->options().rowCount == rows; }))
        return nullptr;
    return page;
}

TEST_F(ClientEndToEnd, AFailedEndAndAFailedTenantLoadShowOnThePage)
{
    startClient();
    signInToHome();
    admin::CurrentUserSessionsPage *page = openSessions(root(), 3);
    ASSERT_TRUE(page);

    // The end fails: its message shows, the table is empty and has no "Refresh" until a pull.
    server->injectFault(QJsonObject{{"method", "/end_session"}, {"kind", "http502"}});
    page->logoutPressed(rowOfDevice(page, QStringLiteral("field-tablet-3")));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = logoutDialog(root())) != nullptr; }));
    click(buttonWith(dialog, QStringLiteral("OK")));
    expectErrorDialog(QStringLiteral("Bad Gateway"));
    EXPECT_EQ(page->table()->options().rowCount, 0);
    EXPECT_FALSE(page->refreshButton()->isVisible());
    screenshot(QStringLiteral("user_sessions_end_failed"));
    dismissDialogs();
    testing_support::runTask(page->list()->refresh());
    ASSERT_TRUE(waitUntil([&] { return page->table()->options().rowCount == 3; }))
        << "the pull lists the sessions again, the one that failed to end among them";
    EXPECT_TRUE(page->refreshButton()->isVisible());

    // Both loads of the opening fail: the box is empty, no check button until something is typed.
    server->injectFault(QJsonObject{{"method", "/api/accounts/get-azure-tenant-ids"}, {"kind", "http502"}, {"count", 2}});
    shell::Routes::clearTabGuard();
    shell::runDetached(admin::showManageAzureTenantIdPage(page));
    auto *tenants = shown<admin::ManageAzureTenantIdPage>(root(), QStringLiteral("ManageAzureTenantIdPage"));
    ASSERT_TRUE(tenants);
    expectErrorDialog(QStringLiteral("Bad Gateway"));
    dismissDialogs();
    ASSERT_TRUE(waitUntil([&] {
        return server->journal(QStringLiteral("GET /api/accounts/get-azure-tenant-ids")).size() == 2 &&
               tenants->textInput() && tenants->state().tenantIds();
    }));
    dismissDialogs();
    EXPECT_EQ(tenants->state().textController().text(), "");
    EXPECT_FALSE(tenants->submitButton()->isVisible());
    QWidget *editor = tenants->textInput()->editor();
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("tenant-1"));
    ASSERT_TRUE(waitUntil([&] { return tenants->submitButton()->isVisible(); }));
    screenshot(QStringLiteral("tenant_ids_load_failed"));
}

} // namespace
