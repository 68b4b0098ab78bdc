#pragma once

#include <QString>

class QWidget;

namespace form {

// The display of a field whose input could not be built: the text in red, bold.
QWidget *badInput(const QString &text, QWidget *parent = nullptr);

} // namespace form
