// The asset list of a register of 20,000 assets in the client as the program starts it: its
// first page comes without freezing the window, and scrolling to its end brings the next page.
#include "app_end_to_end_large_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "stall_meter.h"

#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_wide_layout.h"
#include "lists/wide_list_rules.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <ctime>
#include <cstdint>

namespace {

using namespace end_to_end_testing;

constexpr int pageRows = 3000;

class ClientEndToEndLarge : public ClientEndToEnd {
protected:
    void SetUp() override
    {
        large = FixtureServer::startWithAssets(20'000);
        setUpWith(*large);
    }

    std::unique_ptr<FixtureServer> large;
};

TEST_F(ClientEndToEndLarge, TheFirstPageOfTwentyThousandAssetsLoadsWithoutFreezingAndTheNextFollows)
{
    startClient();
    signInToHome();
    // The find box opens the list of one asset; its filter popup's "Apply" with no conditions
    // lists the whole register.
    shell::Routes::clearTabGuard();
    findAsset(QStringLiteral("3"));
    QWidget *page = listPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return gridOf(page) && gridOf(page)->model()->rowCount() == 1; }));
    QWidget *popup = filterPopup(page);
    ASSERT_TRUE(popup);

    // Over the row limit the list asks first; the loading starts with "Yes".
    click(shown(popup, QStringLiteral("popupApply")));
    ASSERT_TRUE(waitUntil([&] { return labelShown(QStringLiteral("This query will return 20008 rows.")) != nullptr; }))
        << topTexts().toStdString();
    QAbstractButton *yes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (yes = buttonWith(root(), QStringLiteral("Yes"))) != nullptr; }));
    StallMeter meter;
    QElapsedTimer loading;
    loading.start();
    click(yes);
    // The first page is shown when the grid's footer counts the register.
    // (Looked up again only when it is gone: the condition runs between events, and its own
    // time would count as the window's.)
    QPointer<lists::ObjectListWideLayout> wide;
    const auto wideLayout = [&]() -> lists::ObjectListWideLayout * {
        if (!wide || !wide->isVisible())
            wide = shown<lists::ObjectListWideLayout>(page, QString(), 0);
        return wide;
    };
    const QString firstRows = QStringLiteral("Rows 1\u2013100 of 20008");
    ASSERT_TRUE(waitUntil([&] { return wideLayout() && wideLayout()->rowsLabel() && wideLayout()->rowsLabel()->text() == firstRows; },
                          60'000))
        << (wideLayout() && wideLayout()->rowsLabel() ? wideLayout()->rowsLabel()->text().toStdString() : "no footer");
    const qint64 shownAfter = loading.elapsed();
    // What follows the rows (the search index of the page) runs on the same loop.
    waitUntil([] { return false; }, 1'000);
    meter.stop();
    std::cout << "first page of " << pageRows << " rows shown after " << shownAfter
              << " ms; longest event loop stall " << meter.longestThreadMs() << " ms of the UI thread's own time ("
              << meter.longestMs() << " ms in real time)" << std::endl;
    EXPECT_FALSE(shown(root(), QStringLiteral("FilterConditionsPopup"), 0)) << "Apply closed the filter popup";
    auto *list = shown<lists::ObjectList>(page, QString(), 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows()->rowCount(), pageRows);
    EXPECT_EQ(gridOf(page)->model()->rowCount(), lists::wideRowsPerPage);
    screenshot(QStringLiteral("large_list"));
    EXPECT_LT(meter.longestThreadMs(), 100) << "the window froze while the first page loaded";

    // The footer's last-page button goes to the last loaded page and asks for the next server
    // page, whose rows are inserted after the loaded ones.
    QSignalSpy resets(list->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list->rows(), &QAbstractItemModel::rowsInserted);
    server->control("DELETE", QStringLiteral("journal"));
    click(wideLayout()->footerButton(QStringLiteral("lastPage")));
    ASSERT_TRUE(waitUntil([&] { return list->rows()->rowCount() == 2 * pageRows; }, 60'000))
        << list->rows()->rowCount() << " rows";
    const QJsonArray finds = server->journal(QStringLiteral("ViewService/Find"));
    ASSERT_EQ(finds.size(), 1);
    EXPECT_EQ(finds[0].toObject()["request"].toObject()["PageNo"].toInt(), 2);
    EXPECT_EQ(resets.count(), 0) << "the next page is inserted, not a reset";
    EXPECT_GE(inserted.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return wideLayout()->rowsLabel()->text().endsWith(QStringLiteral(" of 20008")) &&
                                       !wideLayout()->rowsLabel()->text().startsWith(QStringLiteral("Rows 1\u2013")); }));
    screenshot(QStringLiteral("large_list_next_page"));
}

} // namespace
