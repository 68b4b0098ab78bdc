// The organisation administration pages on screen over services answered by hand: the
// administration page's title, picture buttons, busy veil and entries; the user list's rows,
// icons, role cells, enabled boxes and header filter, and its loading view while a full reload
// waits; the two forms' save control, read-only
// fields, role tiles and error dialog.
#include "admin/organisation/account_save_control.h"
#include "admin/organisation/licence_management_page.h"
#include "admin/organisation/new_miravolt_account_page.h"
#include "admin/organisation/services_administration_page.h"
#include "admin/organisation/user_grant_page.h"

#include "fake_organisation_admin.h"
#include "../shell/recording_presenter.h"

#include "form/custom_form_text_field.h"
#include "widgets/appbars/organisation_header.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/refreshable_object_list_loading.h"
#include "shell/start_up.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace organisation_admin_pages_gui_test {

using testing_support::FakeAdminWorld;
using testing_support::waitFor;

// The pages get their services from the world, which answers as the test has set it up and records
// each request as a line of text in calls; the presenter records the routes asked for. The
// navigator is declared last and so is destroyed first, while the services its pages were built on
// still exist.
class OrganisationAdminPagesGuiTest : public ::testing::Test {
protected:
    // Whatever the page should meet on its first load must be set in the world before this call.
    // The page then belongs to the navigator's route and can vanish when that closes. The check is
    // an EXPECT because a fatal one cannot be used in a function that returns a value.
    template <typename Page>
    Page *open()
    {
        auto *page = new Page(world.services());
        navigator.resize(1000, 620);
        navigator.push(page);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        return page;
    }

    // isVisibleTo(root) leaves out labels hidden inside the root, whether or not the root itself
    // is on screen. The texts come in the order of the widget tree, which the tests compare as it
    // is.
    QStringList labelTexts(QWidget *root, const QString &name) const
    {
        QStringList texts;
        for (QLabel *label : root->findChildren<QLabel *>(name))
            if (label->isVisibleTo(root))
                texts << label->text();
        return texts;
    }

    static QAbstractButton *buttonIn(QWidget *root, const QString &text)
    {
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    }

    // Finds the dialog by object name and skips hidden ones, so the same call can be waited on for
    // the opening and for the closing.
    QWidget *dialogShown()
    {
        for (QWidget *dialog : navigator.findChildren<QWidget *>(QStringLiteral("commonDialog")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    FakeAdminWorld world;
    shell_testing::RecordingPresenter presenter;
    widgets::Navigator navigator;
};

TEST_F(OrganisationAdminPagesGuiTest, AdministrationPageShowsTheOrganisationEntriesAndTheBusyVeil)
{
    // An engaged heldChange keeps the answer to the picture change back until the test completes
    // it. Without that the page could be idle again before the veil is looked at.
    world.heldChange.emplace();
    auto *page = open<admin::ServicesAdministrationPage>();
    EXPECT_EQ(page->title()->text(), "Demo Water");
    ASSERT_TRUE(page->updateButton() && page->removeButton());
    EXPECT_EQ(page->updateButton()->toolTip(), "Update picture");
    EXPECT_EQ(page->removeButton()->toolTip(), "Remove");
    EXPECT_EQ(labelTexts(page, QStringLiteral("administrationEntryCaption")),
              (QStringList{"Organisation Users", "Connect Microsoft Login Provider", "Current User Sessions"}));
    ASSERT_TRUE(page->organisation()->value());
    EXPECT_EQ(page->organisation()->value()->avatar, std::nullopt) << "the header fetches the picture itself";
    EXPECT_FALSE(page->busyOverlay()->isVisible());

    QTest::mouseClick(page->updateButton(), Qt::LeftButton);
    // Two recorded calls show that the click has reached the services, while the held answer is
    // still outstanding.
    waitFor([&] { return world.calls.size() == 2; });
    EXPECT_TRUE(page->busyOverlay()->isVisible());
    EXPECT_TRUE(page->organisationView()->graphicsEffect()) << "dimmed while busy";
    testing_support::saveScreenshot(&navigator, QStringLiteral("services_administration_busy"));
    // Only this answer ends the busy state; both the veil and the dimming effect must then be
    // gone.
    world.heldChange->complete(meta::Result<api::EmptyResponse>::empty());
    waitFor([&] { return !page->state().busy(); });
    EXPECT_FALSE(page->busyOverlay()->isVisible());
    EXPECT_FALSE(page->organisationView()->graphicsEffect());
    EXPECT_EQ(page->organisation()->value()->avatar, page->state().organisationInfo().avatar);

    const auto entries = page->findChildren<QAbstractButton *>(QStringLiteral("administrationEntry"));
    ASSERT_EQ(entries.size(), 3);
    for (QAbstractButton *entry : entries)
        QTest::mouseClick(entry, Qt::LeftButton);
    // The presenter keeps the requests in the order of the clicks, so the routes can be compared
    // as a list.
    waitFor([&] { return presenter.requests.size() == 3; });
    EXPECT_EQ(presenter.names(),
              (QStringList{"/licence_management", "/azure_id_settings", "/current-user-sessions"}));
    // The route's title is not the entry's caption, which reads "Connect Microsoft Login
    // Provider".
    EXPECT_EQ(presenter.requests[1].title, "Microsoft Login Provider");
}

TEST_F(OrganisationAdminPagesGuiTest, AdministrationPageHasNoPictureButtonsForOtherUsers)
{
    // Set before the page opens, because the buttons are looked for straight afterwards. The three
    // entries remain for every user; only the picture buttons depend on this flag.
    world.admin = false;
    auto *page = open<admin::ServicesAdministrationPage>();
    EXPECT_FALSE(page->updateButton());
    EXPECT_EQ(labelTexts(page, QStringLiteral("administrationEntryCaption")).size(), 3);
}

TEST_F(OrganisationAdminPagesGuiTest, UserListShowsMembersAgentsRolesAndTheEnabledFilter)
{
    auto *page = open<admin::LicenceManagementPage>();
    waitFor([&] { return page->state().shownUsers().size() == 4; });
    // The wait above looks only at the state. This turn lets queued widget work run before the
    // cells are read.
    QApplication::processEvents();
    EXPECT_EQ(labelTexts(page, QStringLiteral("userDisplayName")), (QStringList{"Ann", "Cat", "Dan", "Eve"}));
    // One fixed label and three drop-downs make up the four rows: the staff member's role is shown
    // as text and cannot be chosen.
    EXPECT_EQ(labelTexts(page, QStringLiteral("staffRole")), (QStringList{"Miravolt Staff"}));
    // Keyed by user id, so the checks do not depend on the order of the rows. Boxes hidden within
    // the page are left out.
    std::map<QString, QComboBox *> roles;
    for (QComboBox *box : page->findChildren<QComboBox *>(QStringLiteral("roleDropDown")))
        if (box->isVisibleTo(page))
            roles[box->property("userId").toString()] = box;
    // Fatal, because looking up a missing id in the map would add a null pointer, which the next
    // lines would then follow.
    ASSERT_EQ(roles.size(), 3u);
    EXPECT_EQ(roles["u1"]->currentText(), "Administrator");
    EXPECT_EQ(roles["u1"]->count(), 4);
    EXPECT_EQ(roles["u4"]->count(), 1) << "an unknown role cannot be changed";
    EXPECT_EQ(roles["u4"]->currentText(), "");
    for (QLabel *icon : page->findChildren<QLabel *>(QStringLiteral("userIcon"))) {
        if (icon->isVisibleTo(page)) {
            // Checks both directions: the agent's row must carry the mark and every other visible
            // row must not.
            EXPECT_EQ(icon->property("agent").toBool(), icon->parentWidget()->property("userId") == "a1");
        }
    }
    std::map<QString, QCheckBox *> boxes;
    for (QCheckBox *box : page->findChildren<QCheckBox *>(QStringLiteral("enabledBox")))
        if (box->isVisibleTo(page))
            boxes[box->property("userId").toString()] = box;
    // The cursor sets the two apart: a hand over a member's box, a plain arrow over the agent's.
    EXPECT_EQ(boxes["a1"]->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(boxes["u1"]->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(page->filterBox());
    EXPECT_TRUE(page->filterBox()->isVisibleTo(page));
    EXPECT_EQ(page->filterBox()->placeholderText(), "Filter items");
    testing_support::saveScreenshot(&navigator, QStringLiteral("licence_management_users"));

    // "User" for a member goes to the member's role call, then the list reloads.
    world.calls.clear();
    roles["u1"]->setCurrentIndex(2);
    // QComboBox sends activated only when a user picks an item, not for setCurrentIndex(), so the
    // test sends it itself.
    Q_EMIT roles["u1"]->activated(2);
    waitFor([&] { return world.calls.size() == 2; });
    // The number sent is the role's and not the position in the list: index 2 becomes 5. The order
    // matters too, as a reload ahead of the role call would fetch the old role.
    EXPECT_EQ(world.calls, (std::vector<QString>{"user-role u1 5", "users org-demo"}));

    // The header box: all, then only the disabled; the buttons leave with the last user.
    world.usersAnswer = meta::Result<testing_support::Users>::success({testing_support::userOf("u1", "Ann", api::Role::Customer)});
    testing_support::runTask(page->state().reload());
    ASSERT_TRUE(page->enabledHeaderBox());
    // Each click moves the box on one step, from checked through partly checked to unchecked. The
    // last step keeps only disabled users; Ann is enabled, so no row is left.
    EXPECT_EQ(page->enabledHeaderBox()->checkState(), Qt::Checked);
    QTest::mouseClick(page->enabledHeaderBox(), Qt::LeftButton);
    EXPECT_EQ(page->enabledHeaderBox()->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(page->enabledHeaderBox(), Qt::LeftButton);
    EXPECT_EQ(page->enabledHeaderBox()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(page->state().shownUsers().empty());
    EXPECT_FALSE(page->filterBox()->isVisibleTo(page));
    EXPECT_FALSE(page->newAccountButton()->isVisibleTo(page));
    testing_support::saveScreenshot(&navigator, QStringLiteral("licence_management_no_disabled_user"));
}

TEST_F(OrganisationAdminPagesGuiTest, UserListShowsTheLoadingViewWhileAFullReloadWaits)
{
    // Set before the page opens so that its very first load waits as well.
    world.holdUsers = true;
    auto *page = open<admin::LicenceManagementPage>();
    // Both halves are needed: the loading view takes the table's place and is not merely shown
    // beside it.
    const auto loadingShown = [page] {
        return page->loadingView()->isVisibleTo(page) && !page->table()->isVisibleTo(page);
    };
    // Answers every load waiting for the server.
    const auto answerAll = [this] {
        for (auto &answer : world.userAnswers)
            answer.complete(meta::Result<testing_support::Users>::success(testing_support::demoUsers()));
        world.userAnswers.clear();
    };
    waitFor([&] { return !world.userAnswers.empty(); });
    EXPECT_TRUE(loadingShown()) << "the first load";
    answerAll();
    waitFor([&] { return page->state().shownUsers().size() == 4; });
    EXPECT_FALSE(loadingShown());

    // A reload takes the old rows away until the answer is there.
    shell::runDetached(page->state().reload());
    waitFor([&] { return !world.userAnswers.empty(); });
    EXPECT_TRUE(loadingShown()) << "the old rows do not stay while reloading";
    testing_support::saveScreenshot(&navigator, QStringLiteral("licence_management_reloading"));
    answerAll();
    // The first half says that the new list has arrived, the second that no other load is still
    // held back.
    waitFor([&] { return page->state().loadedUsers().has_value() && world.userAnswers.empty(); });
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(page->state().shownUsers().size(), 4u);
}

TEST_F(OrganisationAdminPagesGuiTest, NewAccountSavesOnceCompleteAndKeepsTheFormOnAFailure)
{
    auto *page = open<admin::NewMiravoltAccountPage>();
    QAbstractButton *save = page->saveControl()->button();
    // While the form is incomplete the button is off and the tooltip says why.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(page->saveControl()->toolTip(), "Please fill out the form");
    // In the order of the page's fields: first name, last name, address. The recorded call below
    // puts the address first.
    const QStringList typed{"New", "Person", "new.person@demo.test"};
    for (int i = 0; i < 3; ++i) {
        form::GrowingTextEdit *editor = page->fields()[i]->cell()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, typed[i]);
    }
    EXPECT_TRUE(save->isEnabled());
    // The refusal has to be in place before the click, as the save may be answered at once.
    world.addAnswer = meta::Err(meta::ErrStatusCode::failed_precondition, "The user name is taken");
    QTest::mouseClick(save, Qt::LeftButton);
    // Not being busy is also true before the save begins, so the recorded call is asked for as
    // well.
    waitFor([&] { return !world.calls.empty() && !page->state().isBusy(); });
    // Comparing the whole list also shows that one click sends one request.
    EXPECT_EQ(world.calls, (std::vector<QString>{"add new.person@demo.test New Person"}));
    // The end of the busy state does not promise that the dialog is already up, hence a wait of
    // its own.
    waitFor([&] { return dialogShown() != nullptr; });
    QStringList texts;
    for (QLabel *label : dialogShown()->findChildren<QLabel *>())
        texts << label->text();
    // The heading must be a label's whole text, while the server's message may be part of a longer
    // one.
    EXPECT_TRUE(texts.contains("An error has occurred")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.join("|").contains("The user name is taken")) << texts.join("|").toStdString();
    bool ok = false;
    for (QAbstractButton *button : dialogShown()->findChildren<QAbstractButton *>())
        ok = ok || button->text() == "Ok";
    EXPECT_TRUE(ok);
    testing_support::saveScreenshot(&navigator, QStringLiteral("new_miravolt_account_error"));
    EXPECT_EQ(page->state().email, "new.person@demo.test") << "the typed values stay";
}

TEST_F(OrganisationAdminPagesGuiTest, GrantTilesToggleTheRoleAndTheOrganisationIsReadOnly)
{
    auto *page = open<admin::UserGrantPage>();
    EXPECT_TRUE(page->organisationField()->cell()->editor()->isReadOnly());
    EXPECT_EQ(page->organisationField()->cell()->editor()->toPlainText(), "Demo Water");
    ASSERT_EQ(page->roleTiles().size(), 3);
    // No tile is chosen beforehand, so saving needs a role as well as an address.
    for (admin::RoleTile *tile : page->roleTiles())
        EXPECT_FALSE(tile->radio()->isChecked()) << "no role is chosen yet";
    form::GrowingTextEdit *email = page->emailField()->cell()->editor();
    email->setFocus();
    QTest::keyClicks(email, "eve@partner.test");
    admin::RoleTile *administrator = page->roleTiles()[1];
    // The click lands 4 pixels from the tile's right edge, not on the radio button, to show that
    // the tile itself reacts. The radio button gets its own click further down.
    QTest::mouseClick(administrator, Qt::LeftButton, {}, QPoint(administrator->width() - 4, 8));
    EXPECT_TRUE(administrator->radio()->isChecked());
    EXPECT_TRUE(page->saveControl()->button()->isEnabled());
    testing_support::saveScreenshot(&navigator, QStringLiteral("user_grant_administrator"));
    // A second click takes the role away again, which a plain radio button would not do on its
    // own. Saving is then off although the address is still filled in.
    QTest::mouseClick(administrator, Qt::LeftButton, {}, QPoint(administrator->width() - 4, 8));
    EXPECT_FALSE(administrator->radio()->isChecked());
    EXPECT_FALSE(page->saveControl()->button()->isEnabled());
    QTest::mouseClick(administrator->radio(), Qt::LeftButton);
    EXPECT_TRUE(administrator->radio()->isChecked());
    QTest::mouseClick(page->saveControl()->button(), Qt::LeftButton);
    waitFor([&] { return !world.calls.empty(); });
    // The call carries the address, the organisation and the role's number; the second tile sends
    // 4.
    EXPECT_EQ(world.calls, (std::vector<QString>{"grant eve@partner.test org-demo 4"}));
}

TEST_F(OrganisationAdminPagesGuiTest, GrantShowsAFailureAndClosesWithTheServersAnswer)
{
    // An empty page beneath, so that the grant page has something to return to and closing it
    // leaves one route.
    navigator.push(new QWidget);
    // Closing may delete the page, and a QPointer then turns null where a plain pointer would
    // dangle.
    QPointer<admin::UserGrantPage> page = open<admin::UserGrantPage>();
    QStringList answers;
    QObject::connect(page, &admin::UserGrantPage::granted, &navigator, [&answers](const QString &a) { answers << a; });
    form::GrowingTextEdit *email = page->emailField()->cell()->editor();
    email->setFocus();
    QTest::keyClicks(email, "eve@partner.test");
    QTest::mouseClick(page->roleTiles()[2]->radio(), Qt::LeftButton);

    // Refused: the error dialog, the page stays with what was entered.
    world.grantAnswer = meta::Err(meta::ErrStatusCode::invalid_argument, "No Miravolt account eve@partner.test");
    QTest::mouseClick(page->saveControl()->button(), Qt::LeftButton);
    waitFor([&] { return dialogShown() != nullptr; });
    QStringList texts;
    for (QLabel *label : dialogShown()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.join("\n").contains("No Miravolt account eve@partner.test")) << texts.join(" | ").toStdString();
    testing_support::saveScreenshot(&navigator, QStringLiteral("user_grant_refused"));
    QTest::mouseClick(buttonIn(dialogShown(), QStringLiteral("Ok")), Qt::LeftButton);
    // The dialog must be gone before the save button behind it is pressed again.
    waitFor([&] { return dialogShown() == nullptr; });
    // Fatal, because the next lines read the page's state through this pointer.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->state().username(), "eve@partner.test");
    EXPECT_EQ(page->state().role(), api::Role::Customer);
    // A refusal must not send the granted signal; only a success may hand an answer on.
    EXPECT_TRUE(answers.isEmpty());

    // Granted: the page closes with the server's answer as its result.
    world.grantAnswer = meta::Result<QString>::success(QStringLiteral("Access granted to eve@partner.test"));
    QTest::mouseClick(page->saveControl()->button(), Qt::LeftButton);
    // The page may be deleted or only taken off the top. Null is tested first so that the
    // navigator is never asked about a page that no longer exists.
    waitFor([&] { return !page || !navigator.isInTopRoute(page); });
    EXPECT_EQ(answers, QStringList{"Access granted to eve@partner.test"});
    // Only the empty page pushed at the start is left, so the grant page alone was closed.
    EXPECT_EQ(navigator.routeCount(), 1);
}

} // namespace organisation_admin_pages_gui_test
