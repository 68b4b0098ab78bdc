// The account corner on screen: the photo's circle, hover ring and busy dots; the profile
// menu opened from the header photo with its panel following the session and the network;
// the about dialog with its header, texts and buttons; a photo changed in the menu showing in
// the header; and the compact profile card.
#include "admin/profile/about_miravolt_section.h"
#include "admin/profile/jumping_dots.h"
#include "admin/profile/profile_menu.h"
#include "admin/profile/profile_name_block.h"
#include "admin/profile/profile_photo.h"
#include "admin/profile/profile_photo_state.h"
#include "admin/profile/profile_section_desktop_view.h"
#include "admin/profile/profile_section_mobile_view.h"
#include "api/network/network_status.h"
#include "api/session/package_info.h"
#include "api/signin/session_actions.h"
#include "meta/results/err.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include "../lists/wait_until.h"
#include "../shell/recording_presenter.h"
#include "profile_session_models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace profile_gui_test {

using lists_testing::waitUntil;
using profile_testing::profileModel;

// The picture is filled with one colour and stored as PNG, which is lossless, so tests can look
// for the exact red value 220 after decoding and painting.
QString redDotDataUrl()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor(220, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the bytes end up in the array the
    // buffer was given.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Lists texts in the order findChildren walks the widget tree, which the tests compare with the
// expected order of entries. Buttons without text, such as icon buttons, are skipped, and
// isVisible() is true just when the window itself is shown.
QStringList visibleButtonTexts(QWidget *root)
{
    QStringList texts;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->text();
    return texts;
}

// Takes the first visible match by object name, because a hidden widget of the same name may still
// be in the tree. Returns nullptr when there is none, which the waiting loops use as "not there
// yet".
QLabel *visibleLabel(QWidget *root, const QString &name)
{
    for (QLabel *label : root->findChildren<QLabel *>(name))
        if (label->isVisible())
            return label;
    return nullptr;
}

// A nullptr result also serves as the sign that a dialog has closed, so check or wait for the
// button before clicking it.
QAbstractButton *visibleButton(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

// Plays the service's part by calling onResult directly; the photo state has therefore handled the
// answer by the time this returns, and callers can check it on the next line.
void answerUpdate(api::UpdateProfileParameters &parameters, bool succeed)
{
    if (succeed)
        parameters.onResult(meta::Result<api::EmptyResponse>::success(api::EmptyResponse{}));
    else
        parameters.onResult(meta::Result<api::EmptyResponse>(
            meta::FailurePtr(std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, "refused"))));
}

struct NamedPackageInfo final : api::PackageInfoSource {
    api::PackageInfo load() const override { return {"Miravolt Desktop", "miravolt", "1.0.0", "1", ""}; }
};

// Throws from load() to show that the about dialog still opens and falls back to a fixed title.
struct FailingPackageInfo final : api::PackageInfoSource {
    api::PackageInfo load() const override { throw std::runtime_error("no package"); }
};

// Shows widgets in a real navigator window while time and network are driven by the test.
// Animations move just when the fake clock is advanced, which makes their intermediate states
// checkable.
class ProfileGuiTest : public ::testing::Test {
protected:
    ProfileGuiTest()
    {
        // The file is blue while the session picture is red, so a single pixel tells which of the
        // two is painted.
        pngPath = dir.filePath(QStringLiteral("me.png"));
        QImage image(60, 60, QImage::Format_ARGB32);
        image.fill(QColor(20, 90, 200));
        image.save(pngPath, "PNG");
    }

    // A navigator window whose page holds `content` at its top right, as the header does.
    void showInNavigator(QWidget *content)
    {
        // The width is a reference for the tests: the compact card expects 300 pixels, 30 % of
        // these 1000.
        navigator.resize(1000, 700);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // Adding the widget to the layout makes the page its parent, so callers create it with new
        // and do not delete it.
        layout->addWidget(content, 0, Qt::AlignRight | Qt::AlignTop);
        layout->addStretch();
        navigator.push(page);
        navigator.show();
        // Inside this helper ASSERT_TRUE ends the helper and not the calling test. The wait
        // matters because visibility checks and mouse clicks need a window that is really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }

    // The order of these members matters: the scoped clock and network refer to the fakes declared
    // before them. The navigator comes last and is destroyed first, while the clock and network
    // its widgets may use still exist.
    testing_support::FakeClock clock;
    meta::ScopedClock scopedClock{clock};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    QTemporaryDir dir;
    QString pngPath;
    widgets::Navigator navigator;
};

TEST_F(ProfileGuiTest, ThePhotoIsACircleWithAHoverRingAndBusyDots)
{
    testing_support::ScopedSession session(profileModel({.profilePicture = redDotDataUrl().toStdString()}));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    // The second argument makes the small header photo with radius 15; without it the photo is the
    // large one with radius 50.
    auto *small = new admin::ProfilePhoto({}, true, row);
    auto *large = new admin::ProfilePhoto({}, false, row);
    layout->addWidget(small);
    layout->addWidget(large);
    showInNavigator(row);
    EXPECT_EQ(small->radius(), 15);
    EXPECT_EQ(large->radius(), 50);
    EXPECT_EQ(small->toolTip(), "Edit");
    EXPECT_EQ(large->state().source(), admin::PictureSource::Memory);
    EXPECT_EQ(large->grab().toImage().pixelColor(large->rect().center()).red(), 220) << "the picture fills the circle";

    large->state().setHovered(true);
    std::vector<api::UpdateProfileParameters> updates;
    // The updater stores the parameters instead of sending them. The change stays unanswered until
    // answerUpdate is called, which keeps the photo busy for the checks in between.
    large->state().setProfileUpdater([&](api::UpdateProfileParameters p) { updates.push_back(std::move(p)); });
    large->state().changePhotoFromFile(pngPath);
    ASSERT_EQ(updates.size(), 1u);
    auto *dots = large->findChild<admin::JumpingDots *>();
    ASSERT_TRUE(dots);
    EXPECT_TRUE(dots->isVisible());
    const QColor faded = large->grab().toImage().pixelColor(large->rect().center());
    // Half opacity over white lifts green to about 147 for the red picture (40) and about 172 for
    // the blue one (90). Both opaque values lie below 100, so the limit tells faded from opaque
    // whichever picture is shown.
    EXPECT_GT(faded.green(), 100) << "half opacity over white";
    const int phase = dots->phase();
    clock.advance(meta::Duration(250));
    EXPECT_NE(dots->phase(), phase) << "the dots move";
    testing_support::saveScreenshot(row, "profile_photo_hovered_busy");

    // A refused update has to undo the change: the dots go, busy ends and the centre is the
    // session's red again, not the blue of the file.
    answerUpdate(updates[0], false);
    EXPECT_FALSE(dots->isVisible());
    EXPECT_FALSE(large->state().busy());
    EXPECT_EQ(large->grab().toImage().pixelColor(large->rect().center()).red(), 220) << "the previous picture, opaque";

    // A plain http address is not used as a picture here: the photo reports the Asset source and
    // shows the default avatar.
    testing_support::ScopedSession http(profileModel({.profilePicture = "http://pictures.example.test/me.jpg"}));
    admin::ProfilePhoto plain({}, false);
    EXPECT_EQ(plain.state().source(), admin::PictureSource::Asset);
    EXPECT_EQ(plain.shownImage(), QImage(QString::fromLatin1(admin::defaultAvatarAsset)));
}

TEST_F(ProfileGuiTest, ThePanelShowsTheSessionAndFollowsItAndTheNetwork)
{
    testing_support::ScopedSession session(profileModel({.supportUser = true}));
    QStringList calls;
    // The callbacks write into one list, so it records the order in which the panel calls them as
    // well as the calls themselves.
    admin::ProfileActions actions;
    actions.closeMenu = [&] { calls << "close"; };
    actions.showSettings = [&] { calls << "settings"; };
    actions.offlineModeActive = [] { return false; };
    auto *panel = new admin::ProfileSectionDesktopView(&navigator, {}, nullptr, actions);
    showInNavigator(panel);
    using Rows = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(panel->shownConnectionRows(), (Rows{{"APP Engine", "Harbourside Assets"}, {"Database", "harbourside_prod"}}));
    EXPECT_EQ(visibleButtonTexts(panel),
              QStringList({"Switch database", "Support", "Help", "About Miravolt", "Settings", "Sign out"}));
    EXPECT_EQ(panel->nameBlock()->userName()->text(), "Jane Doe");
    EXPECT_EQ(panel->nameBlock()->organisationName()->text(), "Harbourside");
    EXPECT_TRUE(panel->nameBlock()->organisationName()->toolTip().isEmpty());
    // The expected icon is computed from the current session with the same functions, so this
    // check does not depend on a fixed initial connection state.
    EXPECT_EQ(panel->shownConnectivityIcon(), admin::connectivityIcon(admin::apiHostConnected(api::sessionStore().model())));
    testing_support::saveScreenshot(&navigator, "profile_panel");

    QTest::mouseClick(panel->entryButton(admin::ProfileEntry::Settings), Qt::LeftButton);
    // The menu must close before the settings open, hence the order of the two entries.
    EXPECT_EQ(calls, QStringList({"close", "settings"}));

    // The device reports no network: after the debounce the switch shows the crossed-out cloud.
    connectivity.report({"none"});
    clock.advance(meta::Duration(3000));
    ASSERT_TRUE(waitUntil([&] { return panel->shownConnectivityIcon() == "cloud_off"; }));

    // A new session while the panel is open: a test database on a developer services address.
    testing_support::runTask(api::setSession
                                 .dispatch(profileModel({.productionDatabase = false,
                                                         .servicesAddress = "https://tenant-dev.services.example.test"}))
                                 .wait());
    // The engine row is gone for this session, and the Support entry below goes with it, since
    // this model no longer sets supportUser. The panel was not rebuilt by the test, so it must
    // follow the session itself.
    EXPECT_EQ(panel->shownConnectionRows(), (Rows{{"Database", "harbourside_prod"}}));
    EXPECT_EQ(visibleButtonTexts(panel), QStringList({"Switch database", "Help", "About Miravolt", "Settings", "Sign out"}));
    // A database that is not a production one is marked by the deep orange user name, and the tool
    // tip shows the first label of the services host: "tenant-dev" from
    // tenant-dev.services.example.test.
    EXPECT_EQ(panel->nameBlock()->userName()->palette().color(QPalette::WindowText), admin::profile_look::deepOrange());
    EXPECT_EQ(panel->nameBlock()->organisationName()->toolTip(), "tenant-dev");
    testing_support::saveScreenshot(&navigator, "profile_panel_developer");

    testing_support::runTask(api::setSession.dispatch(profileModel({.withProfile = false})).wait());
    EXPECT_FALSE(panel->findChild<QWidget *>("profileCard")->isVisible()) << "nothing without a services profile";
}

TEST_F(ProfileGuiTest, TheHeaderPhotoOpensTheMenuWhoseAboutEntryShowsTheDialog)
{
    testing_support::ScopedSession session(profileModel({.productionDatabase = false, .databaseUpToDate = true}));
    NamedPackageInfo package;
    // The source is installed by pointer to a local object, so it has to stay alive while
    // installed; the test ends by installing nullptr before the locals go.
    api::PackageInfoSource::install(&package);
    shell_testing::RecordingPresenter presenter;
    auto *header = new admin::ProfilePhoto({}, true);
    showInNavigator(header);

    QTest::mouseClick(header, Qt::LeftButton);
    admin::ProfileMenu *menu = admin::ProfileMenu::topmost();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    // The fake clock has not moved since the click, so the opening animation is caught before its
    // end; advancing it by 250 brings the scale to exactly 1.
    EXPECT_LT(menu->scale(), 1.0) << "it opens with a scale animation";
    clock.advance(meta::Duration(250));
    EXPECT_EQ(menu->scale(), 1.0);
    EXPECT_EQ(menu->panel()->photo()->radius(), 50) << "the panel's photo is in edit mode";
    testing_support::saveScreenshot(menu, "profile_menu");

    // A photo changed in the menu shows in the header at once.
    std::vector<api::UpdateProfileParameters> updates;
    menu->panel()->photo()->state().setProfileUpdater([&](api::UpdateProfileParameters p) { updates.push_back(std::move(p)); });
    menu->panel()->photo()->state().changePhotoFromFile(pngPath);
    ASSERT_EQ(updates.size(), 1u);
    answerUpdate(updates[0], true);
    // The header photo is a separate widget with its own state, yet it takes the address sent from
    // the menu's photo once the update has succeeded.
    EXPECT_EQ(header->state().pictureAddress(), QUrl(QString::fromStdString(updates[0].profilePicture)));
    EXPECT_EQ(header->state().source(), admin::PictureSource::Memory);
    EXPECT_EQ(header->grab().toImage().pixelColor(header->rect().center()).blue() > 150, true);

    QTest::mouseClick(menu->panel()->entryButton(admin::ProfileEntry::About), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return admin::ProfileMenu::topmost() == nullptr; })) << "the menu closes first";
    QLabel *title = nullptr;
    // The condition also stores the label it finds, so title is valid as soon as the wait
    // succeeds.
    ASSERT_TRUE(waitUntil([&] { return (title = visibleLabel(&navigator, "aboutTitle")) != nullptr; }));
    EXPECT_EQ(title->text(), "Miravolt Desktop");
    QLabel *message = visibleLabel(&navigator, "message");
    ASSERT_TRUE(message);
    // The message is HTML; reducing it to plain text lets the search ignore markup that could
    // split a phrase such as "admin = false".
    const QString shown = QTextDocumentFragment::fromHtml(message->text()).toPlainText();
    for (const char *part : {"Build", "Codestamp", "Connected to", "database* = harbourside_prod", "Connected as", "jdoe",
                             "admin = false", "Device Info"})
        EXPECT_TRUE(shown.contains(part)) << part << " in " << shown.toStdString();
    const QStringList buttons = visibleButtonTexts(&navigator);
    // Both buttons must be present before their order is compared: indexOf gives -1 for a missing
    // text, which would let the comparison below pass without Troubleshooting.
    ASSERT_TRUE(buttons.contains("Troubleshooting") && buttons.contains("Ok")) << buttons.join(", ").toStdString();
    EXPECT_LT(buttons.indexOf("Troubleshooting"), buttons.indexOf("Ok"));
    testing_support::saveScreenshot(&navigator, "about_dialog");

    QTest::mouseClick(visibleButton(&navigator, "Troubleshooting"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !presenter.requests.empty(); }));
    EXPECT_EQ(presenter.names(), QStringList({"/troubleshooting"}));
    EXPECT_FALSE(visibleButton(&navigator, "Troubleshooting")) << "the dialog closed before the page opened";

    // A failing package information port titles the dialog "Unknown".
    FailingPackageInfo failing;
    api::PackageInfoSource::install(&failing);
    // The section is created and clicked directly, without the menu, and the dialog still appears
    // in the navigator window that holds the header.
    admin::AboutMiravoltSection about(header);
    about.click();
    ASSERT_TRUE(waitUntil([&] { return visibleLabel(&navigator, "aboutTitle") != nullptr; }));
    EXPECT_EQ(visibleLabel(&navigator, "aboutTitle")->text(), "Unknown");
    QTest::mouseClick(visibleButton(&navigator, "Ok"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return visibleButton(&navigator, "Ok") == nullptr; }));
    api::PackageInfoSource::install(nullptr);
}

TEST_F(ProfileGuiTest, TheCompactCardKeepsTheSessionItWasMadeWith)
{
    testing_support::ScopedSession session(profileModel({.productionDatabase = false}));
    auto *card = new admin::ProfileSectionMobileView;
    showInNavigator(card);
    ASSERT_TRUE(card->databaseLabel());
    EXPECT_EQ(card->databaseLabel()->text(), "harbourside_prod");
    EXPECT_EQ(card->photo()->radius(), 50);
    EXPECT_EQ(card->findChild<QWidget *>("profileMobileCard")->width(), 300) << "30 % of the window";
    testing_support::saveScreenshot(&navigator, "profile_mobile_card");

    testing_support::runTask(api::setSession.dispatch(profileModel({.productionDatabase = true})).wait());
    // Delivers whatever the session change may have queued, so an unwanted update of the card
    // would have happened before the next check.
    testing_support::processPendingEvents();
    EXPECT_EQ(card->databaseLabel()->text(), "harbourside_prod") << "no subscription";

    // A card made after the change has no database label at all, so the label depends on the
    // session at the time of construction, and the older card kept its label on purpose.
    admin::ProfileSectionMobileView production;
    EXPECT_EQ(production.databaseLabel(), nullptr);
}

} // namespace profile_gui_test
