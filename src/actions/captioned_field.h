#pragma once

// A form's field as the actions' forms lay it out: the caption in small grey text above its
// input, both inset 16 px; the field is named after its caption.

class QString;
class QWidget;

namespace actions {

// Re-parents `input` into a new field under `parent`.
QWidget *captionedField(const QString &caption, QWidget *input, QWidget *parent);

} // namespace actions
