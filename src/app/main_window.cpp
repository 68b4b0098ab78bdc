/*
 * Gives the window its title and starting size, with no content.
 */
#include "app/main_window.h"

namespace app {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Miravolt"));
    resize(1280, 800);
}

} // namespace app

#include "moc_main_window.cpp"
