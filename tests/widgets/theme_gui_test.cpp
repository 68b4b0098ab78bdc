/*
 * Builds real widgets under an installed theme and checks what is painted and measured: the app
 * bar's colour and height, scrollbar thickness, and the application's font, icon size and palette.
 * Settings and brand are set first, then the theme is installed, then widgets are created and
 * shown. Pending events are processed before sizes or pixels are read, since layout and polishing
 * happen there.
 */
#include "widgets_fixture.h"

#include "support/screenshot.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_installer.h"
#include "widgets/theme/theme_roles.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using namespace widgets;

struct SamplePage {
    // Owns the whole widget tree; the raw pointers below are borrowed from it and are valid only
    // while it lives.
    std::unique_ptr<QWidget> page;
    QWidget *appBar = nullptr;
    QTableView *table = nullptr;
    QScrollArea *outside = nullptr;
};

// An app bar strip, a button bar, a card and a table under applyTheme.
SamplePage samplePage()
{
    SamplePage s;
    s.page = std::make_unique<QWidget>();
    markRole(s.page.get(), ThemeRole::Page);
    auto *column = new QVBoxLayout(s.page.get());
    column->setContentsMargins(0, 0, 0, 0);

    s.appBar = new QWidget;
    markRole(s.appBar, ThemeRole::AppBar);
    auto *bar = new QHBoxLayout(s.appBar);
    auto *title = new QLabel(QStringLiteral("Assets"));
    markRole(title, ThemeRole::AppBarTitle);
    bar->addWidget(title);
    column->addWidget(s.appBar);

    auto *card = new QLabel(QStringLiteral("A card on the page"));
    markRole(card, ThemeRole::Card);
    card->setMinimumHeight(60);
    column->addWidget(card);

    // A view does not take ownership of its model, so the page is made the parent to have it
    // deleted with the rest.
    auto *model = new QStandardItemModel(30, 3, s.page.get());
    model->setHorizontalHeaderLabels({"Id", "Name", "Status"});
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 3; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("R%1C%2").arg(r).arg(c)));
    s.table = new QTableView;
    s.table->setModel(model);
    // The layout takes the widget that applyTheme returns, not the table itself, and the stretch
    // of 1 gives it the spare height.
    column->addWidget(applyTheme(s.table, false, s.page.get()), 1);

    // Added without applyTheme, so it shows the plain theme's scrollbars. Content 500 high in an
    // area of 40 makes sure there is something to scroll.
    s.outside = new QScrollArea;
    auto *tall = new QWidget;
    tall->setMinimumHeight(500);
    s.outside->setWidget(tall);
    s.outside->setFixedHeight(40);
    column->addWidget(s.outside);

    column->addWidget(BuildButtonsBar({{"Cancel", ButtonType::primary, [] {}}, {"Apply", ButtonType::primary, [] {}}}));
    s.page->resize(480, 420);
    return s;
}

class ThemeGuiTest : public widgets_testing::WidgetsTest {};

TEST_F(ThemeGuiTest, SamplePageUnderBothBrands)
{
    for (bool newBrand : {false, true}) {
        // The brand comes before installTheme because the theme's blue is taken from it when the
        // theme is made.
        useBrand(newBrand);
        installTheme(getMiravoltThemData());
        SamplePage s = samplePage();
        s.page->show();
        testing_support::processPendingEvents();
        testing_support::saveScreenshot(s.page.get(), newBrand ? "theme_sample_new_brand" : "theme_sample_old_brand");
        const QImage image = s.page->grab().toImage();
        // A point near the right edge, clear of the title text at the left, so that plain bar
        // background is sampled.
        const QPoint inBar = s.appBar->mapTo(s.page.get(), QPoint(s.appBar->width() - 5, 5));
        // The grabbed image is in device pixels while the point is in logical ones: at a ratio of
        // 2, x = 475 becomes 950.
        EXPECT_EQ(image.pixelColor(inBar * image.devicePixelRatio()).rgba(), newBrand ? 0xFF3366FFu : 0xFF215389u);
        EXPECT_EQ(s.appBar->height(), 46);

        // Scrollbars: invisible outside applyTheme, 12 thick inside it.
        QScrollBar *inside = s.table->verticalScrollBar();
        EXPECT_EQ(inside->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, inside), 12);
        EXPECT_EQ(inside->sizeHint().width(), 12);
        EXPECT_EQ(s.outside->verticalScrollBar()->sizeHint().width(), 0);
        // The same look-up gives 12 or 0 depending on the widget asked, so the theme in force
        // follows the widget's place in the tree.
        EXPECT_EQ(MiravoltTheme::of(s.table).theme().scrollbar.thickness, 12);
        EXPECT_EQ(MiravoltTheme::of(s.outside).theme().scrollbar.thickness, 0);
    }
}

TEST_F(ThemeGuiTest, InstalledPaletteFontAndIconMetric)
{
    // Has to precede getMiravoltThemData, which puts the font size into the theme it returns.
    widgets_testing::setSetting(&meta::explorerFontSize, 18.0);
    installTheme(getMiravoltThemData());
    EXPECT_EQ(QApplication::font().pixelSize(), 18);
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize), 20);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(installedTheme().bodyMedium.pixelSize, 18);
}

TEST_F(ThemeGuiTest, HideScrollBarThemeKeepsTheScrollbarsInForce)
{
    installTheme(getMiravoltThemData());
    auto *table = new QTableView;
    auto *inner = new QTableView;
    QWidget *outer = applyTheme(table);
    // The true argument leaves the scrollbars already in force alone. Inside outer those are 12
    // thick, so the expected width is 12 and not the 0 of the installed theme.
    QWidget *hidden = applyTheme(inner, true, outer);
    outer->layout()->addWidget(hidden);
    // Both wrappers and both tables are in outer's tree by now, so this one pointer frees them
    // all.
    std::unique_ptr<QWidget> owner(outer);
    outer->show();
    testing_support::processPendingEvents();
    EXPECT_EQ(inner->verticalScrollBar()->sizeHint().width(), 12);
    EXPECT_EQ(MiravoltTheme::of(inner).theme().scrollbar.thickness, 12);
}

} // namespace
