/*
 * Stacks a caption and a given input in a new widget, which takes over the input through Qt's
 * parent ownership, so deleting the field deletes the input too.
 */
#include "actions/captioned_field.h"

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace actions {

QWidget *captionedField(const QString &caption, QWidget *input, QWidget *parent)
{
    auto *field = new QWidget(parent);
    field->setObjectName(caption);
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(2);
    auto *label = new QLabel(caption, field);
    label->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    layout->addWidget(label);
    input->setParent(field);
    layout->addWidget(input);
    return field;
}

} // namespace actions
