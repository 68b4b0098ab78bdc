// The application log page on screen over a log of its own: the rows a user sees, an entry
// coming in at the top, a long press opening the entry, the "more" button of a server answer,
// clearing after "Delete history?" and sharing.
#include "admin/log_file_model.h"
#include "admin/log_file_page.h"
#include "admin/log_file_rules.h"

#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/http_service_error.h"
#include "shell/views/display_text.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include "../lists/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QStyleHints>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace log_file_page_gui_test {

using lists_testing::waitUntil;

// Three entries, one second apart, are in the log before the page is built, so every test starts
// from the same rows: 0 the gRPC failure, 1 the HTTP failure with an HTML body, 2 the sign-in
// text. The navigator is declared after the log and so is destroyed before it, which matters
// because the page is given the log's address.
class LogFilePageGuiTest : public ::testing::Test {
protected:
    LogFilePageGuiTest()
    {
        // The call hands back the service it replaces, which is kept for the destructor. The
        // lambda writes into this fixture's list, so it must not stay installed after the test.
        m_previousShare = admin::setTextShareService([this](QWidget *, const QString &text) { shared << text; });
        log.forContext().info("Signed in as DREYES");
        clock.setNow(clock.now().addSecs(1));
        // Status 500 with a text/html type and no message: the row's title falls back to the body,
        // and the subtitle names the unexpected type.
        log.result(meta::LoggedResult{std::make_shared<meta::HttpServiceError>(
                                          "h", "GET", "/api/account/info", 500, std::nullopt, std::nullopt,
                                          "text/html", "<html><body>Proxy error</body></html>"),
                                      nullptr});
        clock.setNow(clock.now().addSecs(1));
        log.result(meta::LoggedResult{std::make_shared<meta::GrpcServiceError>(14, "connection refused", "api"), nullptr});
        navigator.resize(700, 500);
        page = new admin::LogFilePage(&log);
        navigator.push(page);
        navigator.show();
        // EXPECT because a fatal ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    // The destructor body runs before the members go, so the old service is back while the list of
    // shared texts still exists.
    ~LogFilePageGuiTest() override { admin::setTextShareService(std::move(m_previousShare)); }

    // Hidden buttons are passed over, so null means "not on screen" and the result can serve as a
    // condition for both the opening and the closing of a dialog. The search covers the whole
    // navigator and needs the exact text.
    QAbstractButton *dialogButton(const QString &text)
    {
        for (QAbstractButton *at : navigator.findChildren<QAbstractButton *>())
            if (at->isVisible() && at->text() == text)
                return at;
        return nullptr;
    }
    shell::DisplayTextPage *textPage()
    {
        for (auto *shown : navigator.findChildren<shell::DisplayTextPage *>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
    // The rectangle is in viewport coordinates, so the clicks must go to the list's viewport. With
    // atTheEnd the point lies 20 pixels in from the row's right edge, where a server answer row
    // reacts to a short click.
    QPoint rowPoint(int row, bool atTheEnd = false)
    {
        const QRect rect = page->list()->visualRect(page->model()->index(row));
        return atTheEnd ? QPoint(rect.right() - 20, rect.center().y()) : rect.center();
    }
    // A failing ASSERT here ends only this helper; the calling test goes on.
    void closeTextPage()
    {
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return textPage() == nullptr; }));
    }

    testing_support::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0), QTimeZone::utc())};
    meta::ConsoleCapture console;
    meta::LoggingClient log;
    widgets::Navigator navigator;
    admin::LogFilePage *page = nullptr;
    QStringList shared;

private:
    admin::TextShareService m_previousShare;
};

TEST_F(LogFilePageGuiTest, ShowsTheLogNewestFirstAndANewEntryComesInAtTheTop)
{
    ASSERT_EQ(page->model()->rowCount(), 3);
    EXPECT_EQ(page->findChild<QLabel *>("logFileTitle")->text(), "Application Log");
    EXPECT_EQ(page->model()->index(0).data().toString(), "connection refused");
    EXPECT_EQ(page->model()->index(1).data().toString(), "<html><body>Proxy error</body></html>");
    EXPECT_EQ(page->model()->index(1).data(admin::LogFileModel::SubtitleRole).toString(),
              "500 /api/account/info\nunexpected Content-Type: text/html");
    // The oldest entry keeps the clock's first reading, 09:30:00, as the clock was moved on only
    // after it was written.
    EXPECT_EQ(page->model()->index(2).data(admin::LogFileModel::SubtitleRole).toString(), "I | 20240305 09:30:00");

    clock.setNow(clock.now().addSecs(5));
    log.forContext().debug("Opened the log");
    // The model takes up log changes in a later turn of the event loop, so the count is polled.
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 4; }));
    EXPECT_EQ(page->model()->index(0).data().toString(), "Opened the log");
    // A row in the model is not yet a row on screen; a valid rectangle shows that the list has
    // given it a place.
    EXPECT_TRUE(page->list()->visualRect(page->model()->index(0)).isValid());
    testing_support::saveScreenshot(&navigator, "log_file_page");
}

TEST_F(LogFilePageGuiTest, ALongPressOpensTheEntryAndMoreOpensTheServersAnswer)
{
    QWidget *viewport = page->list()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowPoint(0));
    // The button stays down 100 ms longer than the platform's press-and-hold interval. Released
    // sooner, it would count as a short click.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowPoint(0));
    ASSERT_TRUE(waitUntil([&] { return textPage() != nullptr; }));
    EXPECT_EQ(textPage()->titleLabel()->text(), "Logfile Entry");
    EXPECT_EQ(textPage()->text().toStdString(), log.view()[0].toConsoleString());
    // The entry's page has to be gone before the list beneath it is clicked again.
    closeTextPage();

    // A short click on a text row opens nothing; on the end of a server answer row the answer.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(0, true));
    // That nothing opens cannot be polled for, so the event loop runs a fixed 50 ms in which a
    // page could appear.
    QTest::qWait(50);
    EXPECT_EQ(textPage(), nullptr);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(1, true));
    ASSERT_TRUE(waitUntil([&] { return textPage() != nullptr; }));
    EXPECT_EQ(textPage()->titleLabel()->text(), "Server Response");
    EXPECT_EQ(textPage()->text(), "<html><body>Proxy error</body></html>");
}

TEST_F(LogFilePageGuiTest, DeleteAsksCancelKeepsTheLogClearEmptiesItAndSharingNeedsEntries)
{
    auto *clear = page->findChild<QAbstractButton *>("logFileClear");
    auto *share = page->findChild<QAbstractButton *>("logFileShare");
    ASSERT_TRUE(clear && share);

    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.front(), page->model()->shareText());
    // Three entries joined by line breaks hold at least two; an entry whose own text spans lines
    // adds more.
    EXPECT_EQ(shared.front().count(QLatin1Char('\n')) >= 2, true);

    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialogButton("Cancel") != nullptr; }));
    EXPECT_TRUE(dialogButton("Clear"));
    testing_support::saveScreenshot(&navigator, "log_file_page_delete_history");
    QTest::mouseClick(dialogButton("Cancel"), Qt::LeftButton);
    // Waiting for the dialog to close means the counts below are read after the answer has been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return dialogButton("Cancel") == nullptr; }));
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(page->model()->rowCount(), 3);

    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialogButton("Clear") != nullptr; }));
    QTest::mouseClick(dialogButton("Clear"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 0; }));
    EXPECT_EQ(log.size(), 0u);

    // The count stays at 1 from the share at the start of the test, so this click has added
    // nothing.
    QTest::mouseClick(share, Qt::LeftButton);
    EXPECT_EQ(shared.size(), 1) << "an empty log shares nothing";
}

} // namespace log_file_page_gui_test
