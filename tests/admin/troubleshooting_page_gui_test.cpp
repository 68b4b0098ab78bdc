// The troubleshooting page on screen, signed in at the fixture server: the table with the
// fixture's two hosts as selectable text, the repairs' buttons, and the clearing dialog whose
// "Cancel" clears nothing and whose "Clear Data" clears.
#include "admin/troubleshooting_page.h"

#include "api/signin/session_store.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/navigation/navigator.h"

#include "../lists/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace troubleshooting_page_gui_test {

using lists_testing::waitUntil;

// Drives the page through a real navigator window and simulated mouse clicks. The fixture signs
// in, pushes the page and waits until the window is exposed, so a test can click at once. Buttons
// are looked up by their text across the whole navigator, which also reaches the clearing dialog's
// buttons. The test reads the table first, then opens the dialog twice, once to cancel and once to
// confirm, and counts the page's signal after both.
class TroubleShootingPageGuiTest : public ::testing::Test {
protected:
    TroubleShootingPageGuiTest()
    {
        navigator.resize(900, 600);
        page = new admin::TroubleShootingPage;
        navigator.push(page);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    // Returns null when no visible button has the text. The test uses this to tell whether the
    // dialog is open, so a click on a dialog button comes after a wait that has found it.
    QAbstractButton *button(const QString &text)
    {
        for (QAbstractButton *at : navigator.findChildren<QAbstractButton *>())
            if (at->isVisible() && at->text() == text)
                return at;
        return nullptr;
    }

    // "Clear Data" replaces the database of a temporary application data folder.
    testing_support::TempAppData appData;
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    // Declared after the session and the data folder, so the window is destroyed before what the
    // page was opened on.
    widgets::Navigator navigator;
    admin::TroubleShootingPage *page = nullptr;
};

TEST_F(TroubleShootingPageGuiTest, ShowsTheTableWithTheSessionsHostsAndAsksBeforeClearing)
{
    const auto rows = page->shownRows();
    // Must stop the test on a mismatch, since the rows are read by fixed index below.
    ASSERT_EQ(rows.size(), 8u);
    QStringList labels;
    for (const auto &[label, value] : rows)
        labels << label;
    EXPECT_EQ(labels, QStringList({"Data", "Documents", "Application", "Temporary", "Downloads", "Program Arguments",
                                   "Auth Host", "Services Host"}));
    const api::SessionInfo &info = api::sessionStore().model().apiSession()->sessionInfo();
    EXPECT_EQ(rows[6].second, info.signInAddress().toString());
    EXPECT_EQ(rows[7].second, info.servicesAddress().toString());
    EXPECT_FALSE(rows[7].second.isEmpty());
    for (QLabel *value : page->findChildren<QLabel *>("troubleShootingValue"))
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(button("Restore Device Defaults"));
    EXPECT_FALSE(button("Backup")) << "only for the maker's staff with features in development";
    testing_support::saveScreenshot(&navigator, "troubleshooting_page");

    QSignalSpy cleared(page, &admin::TroubleShootingPage::cachedDataCleared);
    QTest::mouseClick(button("Clear Unsaved Work and Downloaded Files"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button("Clear Data") != nullptr; }));
    EXPECT_TRUE(button("Cancel"));
    testing_support::saveScreenshot(&navigator, "troubleshooting_clear_dialog");
    QTest::mouseClick(button("Cancel"), Qt::LeftButton);
    // The dialog counts as closed once its confirming button is no longer visible.
    ASSERT_TRUE(waitUntil([&] { return button("Clear Data") == nullptr; }));
    // A signal could still arrive after the dialog has closed; the wait gives it time before the
    // count is read.
    QTest::qWait(50);
    EXPECT_EQ(cleared.size(), 0);

    QTest::mouseClick(button("Clear Unsaved Work and Downloaded Files"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button("Clear Data") != nullptr; }));
    QTest::mouseClick(button("Clear Data"), Qt::LeftButton);
    // The spy still held 0 after the cancelled round, so a size of 1 comes from this confirmation
    // alone.
    EXPECT_TRUE(waitUntil([&] { return cleared.size() == 1; }));
}

} // namespace troubleshooting_page_gui_test
