// Organisation administration in the running client against the fixture server. The drawer's
// "User Management" shows the connected database's organisation with the picture buttons of an
// administrator, the organisation's name readable in the desktop layout; "Organisation Users"
// lists the demo organisation's enabled members and its agent after one re-authentication and
// retry; a role change and a disable reach the server and the reloaded list shows them; a
// refused role change shows its text; "New Miravolt Account" creates a user who is then listed;
// a load answered 502 is not retried and leaves an empty table.
// The services token reaches neither the console nor the log.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "admin/organisation/account_save_control.h"
#include "admin/organisation/licence_management_page.h"
#include "admin/organisation/new_miravolt_account_page.h"
#include "admin/organisation/services_administration_page.h"
#include "form/custom_form_text_field.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/refreshable_object_list.h"
#include "meta/log/logging_client.h"
#include "shell/start_up.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

QStringList listedNames(admin::LicenceManagementPage *page)
{
    QStringList names;
    for (const api::User &user : page->state().shownUsers())
        names << QString::fromStdString(user.displayName);
    return names;
}

QString idOf(admin::LicenceManagementPage *page, const QString &name)
{
    for (const api::User &user : page->state().shownUsers())
        if (QString::fromStdString(user.displayName) == name)
            return QString::fromStdString(user.id);
    return {};
}

template <typename W>
W *rowWidget(QWidget *page, const QString &name, const QString &userId)
{
    for (W *widget : page->findChildren<W *>(name))
        if (widget->isVisible() && widget->property("userId").toString() == userId)
            return widget;
    return nullptr;
}

bool adminSecretLeaked(const meta::ConsoleCapture &console, const QString &secret)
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

TEST_F(ClientEndToEnd, OrganisationUsersAreListedChangedAndAdded)
{
    startClient();
    signInToHome();

    shell::ContextMenuRow *entry = administrationRow(root(), QStringLiteral("User Management"));
    ASSERT_TRUE(entry);
    shell::Routes::clearTabGuard();
    click(entry);
    auto *administration =
        shown<admin::ServicesAdministrationPage>(root(), QStringLiteral("ServicesAdministrationPage"));
    ASSERT_TRUE(administration);
    const std::optional<api::MiravoltApiSession> session = api::sessionStore().model().apiSession();
    ASSERT_TRUE(session && session->database());
    EXPECT_EQ(administration->title()->text(), QString::fromStdString(session->database()->organisationName));
    EXPECT_FALSE(administration->title()->text().isEmpty());
    // Readable in the desktop layout: bold, in dark text on the light bar.
    QLabel *title = administration->title();
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(title->font().bold());
    EXPECT_LT(title->palette().color(title->foregroundRole()).lightness(), 100);
    const QImage drawn = title->grab().toImage();
    bool darkText = false;
    for (int y = 0; y < drawn.height() && !darkText; ++y)
        for (int x = 0; x < drawn.width() && !darkText; ++x)
            darkText = drawn.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(darkText) << "the organisation's name is drawn";
    ASSERT_TRUE(administration->updateButton()) << "the demo user administers the organisation";
    EXPECT_TRUE(administration->updateButton()->isVisible());
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("organisation_administration"));

    // "Organisation Users": the enabled members and the agent.
    QAbstractButton *users = nullptr;
    for (QAbstractButton *tile : administration->findChildren<QAbstractButton *>(QStringLiteral("administrationEntry")))
        if (!users)
            users = tile;
    ASSERT_TRUE(users);
    // The services tier asks for a new sign-in at the first load: one re-authentication and
    // one retry with the new token.
    server->control("DELETE", QStringLiteral("journal"));
    server->injectFault(QJsonObject{{"method", "/api/accounts/users"}, {"kind", "reauth"}});
    shell::Routes::clearTabGuard();
    click(users);
    auto *page = shown<admin::LicenceManagementPage>(root(), QStringLiteral("LicenceManagementPage"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->state().shownUsers().size() == 5; })) << listedNames(page).join(", ").toStdString();
    EXPECT_EQ(listedNames(page), (QStringList{"Dana Reyes", "Priya Nair", "Lee Ward", "Max Locke", "Ola Berg"}));
    const QJsonArray loads = server->journal(QStringLiteral("GET /api/accounts/users"));
    ASSERT_EQ(loads.size(), 2) << "one load when the page opens, and its retry";
    EXPECT_EQ(loads[0].toObject()["fault"].toString(), "reauth");
    EXPECT_EQ(loads[1].toObject()["fault"].toString(), "") << "one retry, answered";
    EXPECT_EQ(loads[1].toObject()["request"].toObject(), QJsonObject()) << "the body {}";
    const std::optional<api::MiravoltServicesSession> services = api::sessionStore().model().servicesSession();
    ASSERT_TRUE(services && services->accessToken());
    EXPECT_NE(loads[0].toObject()["metadata"].toObject()["authorization"].toString(),
              loads[1].toObject()["metadata"].toObject()["authorization"].toString());
    EXPECT_EQ(loads[1].toObject()["metadata"].toObject()["authorization"].toString(),
              QStringLiteral("Bearer ") + *services->accessToken());
    int refusals = 0;
    for (const QJsonValue &load : loads)
        refusals += load.toObject()["fault"].toString() == "reauth" ? 1 : 0;
    EXPECT_EQ(refusals, 1);
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("organisation_users"));

    // "User" for Priya Nair, then Lee Ward disabled.
    const QString priya = idOf(page, QStringLiteral("Priya Nair"));
    auto *role = rowWidget<QComboBox>(page, QStringLiteral("roleDropDown"), priya);
    ASSERT_TRUE(role);
    server->control("DELETE", QStringLiteral("journal"));
    role->setCurrentIndex(2);
    Q_EMIT role->activated(2);
    ASSERT_TRUE(waitUntil([&] {
        const auto &shown = page->state().shownUsers();
        return std::any_of(shown.begin(), shown.end(), [&](const api::User &u) {
            return QString::fromStdString(u.id) == priya && u.role == api::Role::Customer;
        });
    }));
    const QJsonArray roles = server->journal(QStringLiteral("POST /api/accounts/set-user-role"));
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(roles[0].toObject()["request"].toObject()["Role"].toString(), "5");

    const QString lee = idOf(page, QStringLiteral("Lee Ward"));
    QCheckBox *enabled = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (enabled = rowWidget<QCheckBox>(page, QStringLiteral("enabledBox"), lee)); }));
    // On the box itself: the cell is wider than the box.
    QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(8, enabled->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return !listedNames(page).contains("Lee Ward") && page->state().loadedUsers(); }));
    const QJsonArray disables = server->journal(QStringLiteral("POST /api/accounts/disable-user"));
    ASSERT_EQ(disables.size(), 1);
    EXPECT_EQ(disables[0].toObject()["request"].toObject()["Disabled"].toString(), "true");

    // A refused role change shows the server's text.
    const QString max = idOf(page, QStringLiteral("Max Locke"));
    QComboBox *refused = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (refused = rowWidget<QComboBox>(page, QStringLiteral("roleDropDown"), max)); }));
    refused->setCurrentIndex(0);
    Q_EMIT refused->activated(0);
    ASSERT_TRUE(waitUntil([&] { return labelShown(QStringLiteral("The role of Max Locke cannot be changed")) != nullptr; }));
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("organisation_users_refused_role"));
    click(buttonWith(root(), QStringLiteral("Ok")));
    ASSERT_TRUE(waitUntil([&] { return !labelShown(QStringLiteral("The role of Max Locke cannot be changed")); }));

    // "New Miravolt Account": the page closes and the list shows the new user.
    shell::Routes::clearTabGuard();
    click(page->newAccountButton());
    auto *account = shown<admin::NewMiravoltAccountPage>(root(), QStringLiteral("NewMiravoltAccountPage"));
    ASSERT_TRUE(account);
    const QStringList typed{"New", "Person", "new.person@harbourside.test"};
    for (int i = 0; i < 3; ++i) {
        form::GrowingTextEdit *editor = account->fields()[i]->cell()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, typed[i]);
    }
    ASSERT_TRUE(waitUntil([&] { return account->saveControl() && account->saveControl()->button()->isEnabled(); }));
    screenshot(QStringLiteral("new_miravolt_account"));
    shell::Routes::clearTabGuard();
    click(account->saveControl()->button());
    ASSERT_TRUE(waitUntil([&] {
        for (auto *list : root()->findChildren<admin::LicenceManagementPage *>(QStringLiteral("LicenceManagementPage")))
            if (list->isVisible() && listedNames(list).contains("New Person"))
                return true;
        return false;
    }));
    EXPECT_EQ(server->journal(QStringLiteral("POST /api/accounts/add-user")).size(), 1);
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("organisation_users_with_new_account"));

    // Any other failure gets no retry: a pull to refresh answered 502 empties the table, shows
    // the answer's text once and takes the app-bar actions away.
    admin::LicenceManagementPage *listed = nullptr;
    for (auto *list : root()->findChildren<admin::LicenceManagementPage *>(QStringLiteral("LicenceManagementPage")))
        if (list->isVisible())
            listed = list;
    ASSERT_TRUE(listed);
    server->control("DELETE", QStringLiteral("journal"));
    server->injectFault(QJsonObject{{"method", "/api/accounts/users"}, {"kind", "http502"}});
    auto *pull = listed->findChild<lists::RefreshableObjectList *>(QStringLiteral("organisationUsersList"));
    ASSERT_TRUE(pull);
    shell::runDetached(pull->refresh());
    ASSERT_TRUE(waitUntil([&] { return labelShown(QStringLiteral("Bad Gateway")) != nullptr; }));
    EXPECT_EQ(server->journal(QStringLiteral("GET /api/accounts/users")).size(), 1);
    EXPECT_TRUE(listed->state().shownUsers().empty());
    EXPECT_FALSE(listed->newAccountButton()->isVisibleTo(listed));
    EXPECT_FALSE(listed->grantButton()->isVisibleTo(listed));
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("organisation_users_load_failed"));
    click(buttonWith(root(), QStringLiteral("Ok")));

    EXPECT_FALSE(adminSecretLeaked(console, *services->accessToken()));
}

} // namespace
