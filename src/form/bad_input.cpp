/*
 * Builds a bold, word-wrapping label in the theme's error colour; a given parent owns it, and
 * without one the caller has to delete it.
 */
#include "form/bad_input.h"

#include "form/theme_stand_in.h"

#include <QLabel>

namespace form {

QWidget *badInput(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("badInput"));
    label->setWordWrap(true);
    label->setContentsMargins(16, 8, 16, 8);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(theme::errorTextColor));
    label->setPalette(palette);
    return label;
}

} // namespace form
