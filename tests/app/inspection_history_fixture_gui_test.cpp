// The "Inspection History" of a condition history's cell in a list, with the client's wiring,
// against the fixture server: a dialog over the window that shows the history's object page,
// loaded from the server, and closes on its button.
#include "route_window.h"
#include "visible_windows.h"

#include "form/record_form.h"
#include "lists/cell_value.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using end_to_end_testing::visibleWindows;
using lists_testing::waitUntil;

QDialog *shownHistoryDialog()
{
    for (QWidget *top : visibleWindows())
        if (top->objectName() == QLatin1String("inspectionHistoryDialog"))
            return qobject_cast<QDialog *>(top);
    return nullptr;
}

bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

TEST(InspectionHistoryTest, AConditionHistoryCellShowsTheHistorysObjectPageInItsDialog)
{
    app_testing::WiredClient client;
    testing_support::FixtureServer &server = client.server();
    app_testing::RouteWindow window(QSize(1200, 800));
    window.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.root));

    // The fixture's server is newer than 4.3.10: the history opens in the dialog.
    miravolt_api::ObjectKey history;
    history.set_objecttype(miravolt_api::ObjectType_ConditionHistory);
    history.set_stringvalue("3,1");
    lists::CellValue cell;
    cell.objectKey = history;
    testing_support::runTask(cell.open(&window.root));

    QPointer<QDialog> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownHistoryDialog()) != nullptr; }));
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Inspection History")));
    auto *page = dialog->findChild<pages::ObjectPage *>();
    ASSERT_TRUE(page) << "the dialog shows the object page, not the key's text";
    EXPECT_FALSE(showsText(dialog, QString::fromStdString(meta::RecordKey(meta::RecordType::Object, history).toString())));
    EXPECT_EQ(page->controller().objectKey().stringvalue(), "3,1");
    ASSERT_TRUE(waitUntil([&] {
        const meta::RecordStatePtr state = page->controller().currentState();
        return state && !state->op() && !state->objectRecord().fields().entries().empty();
    })) << "the page loads the history";
    const QJsonArray calls = server.journal(QStringLiteral("AssetService/GetAssetConditionHistory"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toString(), QStringLiteral("3,1"));
    // The page shows the history's record form under its title.
    EXPECT_TRUE(waitUntil([&] {
        auto *recordForm = page->findChild<form::RecordForm *>();
        return recordForm && recordForm->isVisible() && showsText(page, QStringLiteral("Condition History"));
    }));
    testing_support::saveScreenshot(dialog, QStringLiteral("inspection_history_dialog"));

    QAbstractButton *close = dialog->findChild<QAbstractButton *>(QStringLiteral("inspectionHistoryClose"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

} // namespace
