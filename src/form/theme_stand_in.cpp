#include "form/theme_stand_in.h"

#include <QLabel>

namespace form::theme {

QWidget *formFieldItemLabel(const QString &text, bool required, QWidget *parent)
{
    auto *label = new QLabel(required && text != QLatin1String(" ") ? text + QStringLiteral(" *") : text, parent);
    label->setObjectName(QStringLiteral("FormFieldItemLabel"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace form::theme

namespace form::theme {

QLabel *iconLabel(const QString &name, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(name == QLatin1String("attach_money_sharp") ? QStringLiteral("$") : QStringLiteral("\u25CF"), parent);
    label->setObjectName(QStringLiteral("icon_") + name);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setFixedWidth(18);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(palette);
    return label;
}

} // namespace form::theme
