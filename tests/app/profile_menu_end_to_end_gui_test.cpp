// The profile menu in the running client against the fixture server: a click on the header
// photo opens it; "About Miravolt" shows the fixture's database and server and leads to the
// troubleshooting page; a photo chosen in the menu is posted to "/profile/info" and shows in
// the header; "Sign out" ends the API session and brings back the sign-in page.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "admin/profile/profile_menu.h"
#include "admin/profile/profile_photo.h"
#include "admin/profile/profile_photo_state.h"
#include "admin/profile/profile_section_desktop_view.h"
#include "admin/troubleshooting_page.h"
#include "widgets/files/file_chooser.h"

#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// Answers the photo dialog with one file.
class ChosenPhoto final : public widgets::FileChooser {
public:
    explicit ChosenPhoto(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList) override { co_return m_path; }

private:
    QString m_path;
};

QLabel *visibleNamed(QWidget *root, const QString &name)
{
    for (QLabel *label : root->findChildren<QLabel *>(name))
        if (label->isVisible())
            return label;
    return nullptr;
}

class ProfileMenuEndToEnd : public ClientEndToEnd {
protected:
    // Clicks the header photo and waits for the menu to have opened.
    admin::ProfileMenu *openMenu()
    {
        auto *photo = shown<admin::ProfilePhoto>(root(), QStringLiteral("profilePhoto"));
        EXPECT_TRUE(photo) << "the header shows the photo";
        if (!photo)
            return nullptr;
        QTest::mouseClick(photo, Qt::LeftButton, {}, photo->rect().center());
        admin::ProfileMenu *menu = nullptr;
        waitUntil([&] { return (menu = admin::ProfileMenu::topmost()) && menu->scale() == 1.0; });
        return menu;
    }
};

TEST_F(ProfileMenuEndToEnd, TheHeaderPhotosMenuShowsAboutChangesThePhotoAndSignsOut)
{
    startClient();
    signInToHome();

    admin::ProfileMenu *menu = openMenu();
    ASSERT_TRUE(menu) << "a click on the header photo opens the profile menu";
    const api::SessionModel model = api::sessionStore().model();
    const api::ProfileInfo profile = *model.servicesSession()->profile();
    EXPECT_EQ(visibleNamed(menu, QStringLiteral("profileUserName"))->text(),
              QString::fromStdString(profile.firstName + " " + profile.lastName));
    testing_support::saveScreenshot(menu, "end_to_end_profile_menu");

    // "About Miravolt": the menu closes, the dialog names the fixture's database and server.
    click(menu->panel()->entryButton(admin::ProfileEntry::About));
    ASSERT_TRUE(waitUntil([&] { return admin::ProfileMenu::topmost() == nullptr; }));
    QLabel *message = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (message = visibleNamed(root(), QStringLiteral("message"))) != nullptr; }));
    const QString about = QTextDocumentFragment::fromHtml(message->text()).toPlainText();
    const std::string database = model.apiSession()->summary()->applicationdatabase();
    ASSERT_FALSE(database.empty());
    EXPECT_TRUE(about.contains(QStringLiteral("Connected to"))) << about.toStdString();
    EXPECT_TRUE(about.contains(QString::fromStdString(database))) << about.toStdString();
    EXPECT_TRUE(about.contains(model.apiSession()->serverAddress()->toString())) << about.toStdString();
    screenshot(QStringLiteral("about_dialog"));

    shell::Routes::clearTabGuard();
    click(buttonWith(root(), QStringLiteral("Troubleshooting")));
    ASSERT_TRUE(shown<admin::TroubleShootingPage>(root(), QStringLiteral("TroubleShootingPage")))
        << "\"Troubleshooting\" opens its page";
    screenshot(QStringLiteral("about_troubleshooting"));

    // A photo chosen in the menu goes to the server and shows in the header.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("me.png"));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(QColor(30, 160, 60));
    ASSERT_TRUE(picture.save(path, "PNG"));
    ChosenPhoto chooser(path);
    widgets::ScopedFileChooser scopedChooser(chooser);
    menu = openMenu();
    ASSERT_TRUE(menu);
    click(menu->panel()->photo());
    QJsonArray posted;
    ASSERT_TRUE(waitUntil([&] { return !(posted = server->journal(QStringLiteral("POST /profile/info"))).isEmpty(); }));
    const QJsonObject body = posted.last().toObject()["request"].toObject();
    EXPECT_EQ(body["FirstName"].toString().toStdString(), profile.firstName);
    EXPECT_EQ(body["LastName"].toString().toStdString(), profile.lastName);
    const QString dataUrl = body["ProfilePicture"].toString();
    ASSERT_TRUE(dataUrl.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    const auto jpeg = QByteArray::fromBase64Encoding(dataUrl.mid(23).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), QSize(48, 48));
    admin::ProfilePhoto *header = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        header = shown<admin::ProfilePhoto>(root(), QStringLiteral("profilePhoto"), 0);
        return header && header->state().pictureAddress() == QUrl(dataUrl) && !header->state().busy();
    })) << "the new photo shows in the header";
    EXPECT_EQ(header->state().source(), admin::PictureSource::Memory);
    EXPECT_GT(header->grab().toImage().pixelColor(header->rect().center()).green(), 120);
    testing_support::saveScreenshot(admin::ProfileMenu::topmost() ? static_cast<QWidget *>(admin::ProfileMenu::topmost())
                                                                   : root(),
                                    "end_to_end_profile_photo_changed");

    // A menu opened later shows the new photo from the updated session.
    admin::ProfileMenu::closeTopmost();
    ASSERT_TRUE(waitUntil([&] { return admin::ProfileMenu::topmost() == nullptr; }));
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->panel()->photo()->state().pictureAddress(), QUrl(dataUrl));

    // "Sign out" ends the API session and shows the sign-in page.
    click(menu->panel()->entryButton(admin::ProfileEntry::SignOut));
    ASSERT_TRUE(shown<QLineEdit>(root(), QStringLiteral("email"))) << "the sign-in page is back";
    EXPECT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("POST /end_session")).isEmpty(); }));
    screenshot(QStringLiteral("signed_out"));
}

} // namespace
