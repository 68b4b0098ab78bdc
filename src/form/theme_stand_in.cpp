#include "form/theme_stand_in.h"

#include <QLabel>
#include <QMessageBox>

#include "meta/runtime/provider.h"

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

namespace form {

void displayCommonDialog(QWidget *from, const CommonDialog &dialog)
{
    if (auto *presenter = meta::find<CommonDialogPresenter>(from)) {
        presenter->displayCommonDialog(dialog);
        return;
    }
    auto *box = new QMessageBox(dialog.type == CommonDialog::Type::Information ? QMessageBox::Information
                                : dialog.type == CommonDialog::Type::Warning   ? QMessageBox::Warning
                                                                               : QMessageBox::Critical,
                                dialog.title, dialog.message, QMessageBox::NoButton, from ? from->window() : nullptr);
    for (const QString &action : dialog.actions.empty() ? std::vector<QString>{QStringLiteral("Ok")} : dialog.actions)
        box->addButton(action, QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace form
