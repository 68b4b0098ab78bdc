/*
 * Shows the application's main window and checks its title and that a screenshot of it gives a
 * non-empty file.
 */
#include "app/main_window.h"

#include "support/screenshot.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(MainWindow, OpensWithItsTitle)
{
    app::MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Miravolt"));
    const QString shot = testing_support::saveScreenshot(&window, QStringLiteral("main_window"));
    EXPECT_GT(QFileInfo(shot).size(), 0);
}
