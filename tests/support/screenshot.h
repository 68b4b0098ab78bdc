#pragma once

#include <QString>

class QImage;
class QWidget;

namespace testing_support {

// The folder under the build tree that the screenshots go to.
QString screenshotDirectory();

// Saves the widget as <build>/screenshots/<name>.png and answers the file's path.
QString saveScreenshot(QWidget *widget, const QString &name);

// Saves `picture` as <build>/screenshots/<name>.png the same way and answers the file's path.
QString savePicture(const QImage &picture, const QString &name);

} // namespace testing_support
