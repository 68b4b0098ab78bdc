// The search box of a filterable list and the captioned box of the filter tool bars.
#include "lists/filtered_list_controller.h"
#include "lists/filtered_search_text_input_view.h"
#include "lists/filtered_widget_view.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(FilteredViewsTest, TheSearchBoxHandsEditsOnButNotOneOrTwoCharacters)
{
    testing_support::FakeClock clock;
    lists::FilteredListController controller;
    // Set before the boxes are built, so that a box has to take its first text from the
    // controller.
    controller.setFilterToken(QStringLiteral("pump"));
    // Declared after the controller and so destroyed before it, together with the boxes, which
    // refer to the controller.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new lists::FilteredSearchTextInputView(&controller);
    auto *hinted = new lists::FilteredSearchTextInputView(&controller, 3, QMargins(1, 2, 3, 4), QStringLiteral("Find assets"));
    auto *captioned = new lists::FilteredWidgetView(QStringLiteral("A caption much longer than the box is wide"),
                                                    new QComboBox());
    // Adding a widget to the layout makes the window its parent, which is why the boxes created
    // with new are not deleted here.
    layout->addWidget(box);
    layout->addWidget(hinted);
    layout->addWidget(captioned);
    // The width of 260 is less than the long caption needs; the check for the shortened caption
    // depends on it.
    window.resize(260, 200);
    window.show();
    // Sizes and positions are settled once the window is exposed; the geometry checks below would
    // otherwise read values from before the layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    testing_support::processPendingEvents();

    EXPECT_EQ(box->input()->text(), QStringLiteral("pump"));
    EXPECT_EQ(box->input()->placeholderText(), QStringLiteral("Filter items"));
    EXPECT_EQ(hinted->input()->placeholderText(), QStringLiteral("Find assets"));
    EXPECT_EQ(box->layout()->contentsMargins(), QMargins(5, 10, 5, 5));
    EXPECT_EQ(hinted->layout()->contentsMargins(), QMargins(1, 2, 3, 4));
    const auto *icon = box->findChild<QLabel *>(QStringLiteral("searchIcon"));
    ASSERT_TRUE(icon);
    // The label is larger than its picture: at least 32 by 32 around an icon of 18 by 18.
    EXPECT_GE(icon->width(), 32);
    EXPECT_GE(icon->height(), 32);
    // The size is taken in device-independent units, because on a high-density screen the pixmap
    // has more pixels than 18 by 18.
    EXPECT_EQ(icon->pixmap().deviceIndependentSize().toSize(), QSize(18, 18));
    EXPECT_TRUE(box->findChild<QFrame *>(QStringLiteral("searchBox"))->styleSheet().contains(QStringLiteral("border-radius: 5px")));

    // Clearing removes "pump" from the filter. After "s" and "st" the token is still empty, and
    // the third key hands on the whole text "sta", not just the last character.
    box->input()->clear();
    QTest::keyClicks(box->input(), QStringLiteral("st"));
    EXPECT_EQ(controller.filterToken(), QString()) << "two characters filter nothing";
    QTest::keyClicks(box->input(), QStringLiteral("a"));
    EXPECT_EQ(controller.filterToken(), QStringLiteral("sta"));

    auto *caption = captioned->findChild<QLabel *>(QStringLiteral("caption"));
    auto *child = captioned->findChild<QWidget *>(QStringLiteral("childBox"));
    ASSERT_TRUE(caption && child);
    EXPECT_EQ(child->height(), 32);
    // The distance from the caption's lower edge to the top of the box below it.
    EXPECT_EQ(child->y() - (caption->y() + caption->height()), 5);
    // 0x2026 is the ellipsis character, which shows that the caption was cut to the width and not
    // clipped.
    EXPECT_TRUE(caption->text().endsWith(QChar(0x2026))) << caption->text().toStdString();

    testing_support::saveScreenshot(&window, QStringLiteral("filtered_views"));
}

// While the controller reads its list's texts, the box says how far it is.
TEST(FilteredViewsTest, TheSearchBoxShowsTheIndexingOfItsList)
{
    // The fake clock holds the reading back at its start, so the note can be checked before any
    // text is read.
    testing_support::FakeClock clock;
    auto model = std::make_shared<lists::FilteredListModel>();
    model->fetch = [](QString) -> QCoro::Task<std::vector<lists::TrigramIndex::ItemNumber>> { co_return {0, 1, 2, 3}; };
    model->keys = [](lists::TrigramIndex::ItemNumber item) { return std::vector<QString>{QStringLiteral("Pump %1").arg(item)}; };
    lists::FilteredListController controller(model);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new lists::FilteredSearchTextInputView(&controller);
    layout->addWidget(box);
    window.resize(260, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A widget is visible in Qt only if its parents are too. The window is already shown here, so
    // this tells that the note itself is hidden.
    EXPECT_FALSE(box->indexingNote()->isVisible()) << "nothing fetched";

    testing_support::runTask(controller.fetch());
    testing_support::processPendingEvents();
    EXPECT_TRUE(box->indexingNote()->isVisible());
    // None of the 4 items has been read yet, hence 0%.
    EXPECT_EQ(box->indexingNote()->text(), QStringLiteral("Indexing 0%"));
    testing_support::saveScreenshot(&window, QStringLiteral("filtered_search_indexing"));
    // Uses the controller's own constant, so the test keeps up when that delay changes. With four
    // short texts the reading ends in this step, and the note disappears.
    clock.advance(lists::FilteredListController::indexAfterFetch);
    testing_support::processPendingEvents();
    EXPECT_FALSE(controller.isIndexing());
    EXPECT_FALSE(box->indexingNote()->isVisible());
}

} // namespace
