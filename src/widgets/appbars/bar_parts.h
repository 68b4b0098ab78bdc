#pragma once

// Small pieces the bars share: a label in a given look, and a solid background.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace widgets {

struct TextStyle;

QLabel *styledLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
// Paints `widget`'s background in `color`.
void fillBackground(QWidget *widget, const QColor &color);

} // namespace widgets

namespace widgets {

// A picture asset (SVG or bitmap) drawn `height` pixels high at its own aspect ratio.
QWidget *assetPicture(const QString &assetPath, int height, QWidget *parent = nullptr);

// The logo of the brand in force, `height` pixels high.
QWidget *brandLogo(int height, QWidget *parent = nullptr);

} // namespace widgets
