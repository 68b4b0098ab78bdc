/*
 * Paints a translucent layer that takes mouse input over its parent, and builds a styled title
 * label and an error dialog. The veil starts hidden and follows its parent's size through an event
 * filter; setUp() switches it on and off.
 */
#include "admin/link_template_page_parts.h"

#include "shell/start_up.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_roles.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace admin {

QColor linkTemplateVeilColor()
{
    QColor grey = QColor::fromRgba(0xFF9E9E9E);
    // 0.2 of 255 is an alpha of 51, so the covered widgets show through.
    grey.setAlphaF(0.2f);
    return grey;
}

LinkTemplateVeil::LinkTemplateVeil(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formVeil"));
    // The parent must not be null: it is dereferenced here and later through parentWidget().
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void LinkTemplateVeil::setUp(bool up)
{
    if (up) {
        setGeometry(parentWidget()->rect());
        show();
        // Siblings created after the veil stack above it and would otherwise stay uncovered.
        raise();
    } else {
        hide();
    }
}

bool LinkTemplateVeil::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool LinkTemplateVeil::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A double click arrives as a press and then a double-click event, so it counts as 2.
        ++m_presses;
        [[fallthrough]];
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // An ignored mouse or wheel event would travel on to the parent widget; accepting it ends
        // it here.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void LinkTemplateVeil::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), linkTemplateVeilColor());
}

QLabel *linkTemplateAppBarTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("appBarTitle"));
    widgets::markRole(title, widgets::ThemeRole::AppBarTitle);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    // The title's own rule: the application's rule for bar titles (white) would hide it on the
    // light bar of the workstation layout.
    title->setStyleSheet(QStringLiteral("color: %1;").arg(widgets::cssColor(widgets::MiravoltTheme::of(parent).newAppbarTextColor())));
    return title;
}

void showLinkTemplateError(QWidget *context, meta::FailurePtr failure)
{
    // This function is no coroutine, so the dialog's task is handed over instead of awaited.
    shell::runDetached(widgets::displayCommonDialog(context, QStringLiteral("An error has occurred"),
                                                    std::move(failure), widgets::DialogType::danger,
                                                    {.barrierDismissible = false}));
}

} // namespace admin

#include "moc_link_template_page_parts.cpp"
