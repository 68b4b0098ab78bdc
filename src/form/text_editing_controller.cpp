/*
 * Holds one editor's text and selection and signals when either changes. setText goes through
 * setValue, so clamping and the equality check apply to both.
 */
#include "form/text_editing_controller.h"

#include <algorithm>

namespace form {

TextEditingController::TextEditingController(QString text, QObject *parent)
    : QObject(parent), m_value(EditedText::caretAtEnd(std::move(text)))
{
}

void TextEditingController::setText(const QString &text) { setValue(EditedText::caretAtEnd(text)); }

void TextEditingController::setValue(const EditedText &value)
{
    EditedText next = value;
    const int size = int(next.text.size());
    next.base = std::clamp(next.base, 0, size);
    next.extent = std::clamp(next.extent, 0, size);
    // Compared after clamping, so an out-of-range caret that lands on the current one stays
    // silent.
    if (next == m_value)
        return;
    m_value = std::move(next);
    Q_EMIT changed();
}

} // namespace form

#include "moc_text_editing_controller.cpp"
