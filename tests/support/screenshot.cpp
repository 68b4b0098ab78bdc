#include "support/screenshot.h"

#include "test_support_gui_paths.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testing_support {

QString screenshotDirectory()
{
    return QStringLiteral(MIRAVOLT_SCREENSHOT_DIR);
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = screenshotDirectory();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // zlib's fastest level: the picture is the same, written in a third of the time.
    widget->grab().save(path, "PNG", 85);
    return path;
}

} // namespace testing_support
