/*
 * Builds two small widgets for the pages: a caption stacked over an input, and a title label
 * coloured from the theme.
 */
#include "documents/trim/trim_page_parts.h"

#include "widgets/display/form_field_label.h"
#include "widgets/theme/miravolt_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace documents::trim {

QWidget *labelledField(const QString &caption, QWidget *input, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    column->addWidget(widgets::formCustomFieldLabel(caption, box));
    // From here the box owns the input and deletes it, whatever parent it was created with.
    input->setParent(box);
    column->addWidget(input);
    return box;
}

QLabel *appBarTitle(const QString &text, const QWidget *themed)
{
    // Has no parent yet, so the caller owns the label until a layout or widget takes it; `themed`
    // serves just to look up the theme.
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("appBarTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(themed).newAppbarTextColor());
    title->setPalette(palette);
    return title;
}

} // namespace documents::trim
