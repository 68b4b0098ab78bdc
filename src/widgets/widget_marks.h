#pragma once

// Markers that pages set on their root widget, found again from any widget inside them.

class QWidget;

namespace widgets {

void setMark(QWidget *widget, const char *mark);
// Whether `widget` or one of its ancestors carries `mark`.
bool insideMarked(const QWidget *widget, const char *mark);

} // namespace widgets
