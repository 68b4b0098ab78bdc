// The row-count question of object list and filter builder pages.
#include "lists/list_page_markers.h"
#include "lists/row_count_warning.h"

#include "meta/runtime/provider.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(RowCountWarningTest, AsksOnlyOnListAndFilterBuilderPagesAboveTheLimit)
{
    QWidget page;
    EXPECT_TRUE(testing_support::runTask(lists::askRowCountWarning(&page, 501, 500))) << "no marker: no question";
    lists::ObjectListPageMarker marker;
    meta::provide(&page, &marker);
    EXPECT_TRUE(testing_support::runTask(lists::askRowCountWarning(&page, 501, 0)));
    EXPECT_TRUE(testing_support::runTask(lists::askRowCountWarning(&page, 500, 500)));

    page.show();
    for (const auto &[button, expected] : {std::pair{QMessageBox::No, false}, std::pair{QMessageBox::Yes, true}}) {
        QString text;
        QTimer::singleShot(50, &page, [&text, button = button] {
            auto *box = qApp->activeModalWidget() ? qobject_cast<QMessageBox *>(qApp->activeModalWidget()) : nullptr;
            if (!box)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if ((box = qobject_cast<QMessageBox *>(w)) && box->isVisible())
                        break;
            ASSERT_TRUE(box);
            text = box->windowTitle() + "|" + box->text();
            if (button == QMessageBox::No)
                testing_support::saveScreenshot(box, QStringLiteral("row_count_warning"));
            box->button(button)->click();
        });
        EXPECT_EQ(testing_support::runTask(lists::askRowCountWarning(&page, 501, 500)), expected);
        EXPECT_EQ(text, QStringLiteral("Warning|This query will return 501 rows.\n\nDo you want to continue?"));
    }
}

} // namespace
