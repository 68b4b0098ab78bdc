/*
 * Builds plain and checked rows for a popup menu. A plain row is an ordinary action, with the
 * hover colour added to the menu's style sheet; a checked row is a widget inside a widget action.
 * That widget handles the mouse itself, so its signal is connected to trigger the action and close
 * the menu.
 */
#include "widgets/buttons/popup_menu_items.h"

#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>

namespace widgets {

CheckedPopupMenuItem::CheckedPopupMenuItem(QVariant value, bool checked, bool enabled, int height, QWidget *child,
                                           QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_checked(checked),
      m_checkBox(new GlyphIcon(materialIcon(checked ? "check_box" : "check_box_outline_blank"), 22,
                               checked ? MiravoltTheme::of(parent).focusedTextColor() : QColor::fromRgba(0x73000000),
                               this))
{
    setObjectName(QStringLiteral("checkedPopupMenuItem"));
    setEnabled(enabled);
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(16);
    layout->addWidget(m_checkBox);
    if (child)
        layout->addWidget(child, 1);
}

// Only a left release inside the row chooses it, so dragging off before letting go cancels. Qt
// sends no mouse events to a disabled widget, which keeps a disabled row silent.
void CheckedPopupMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT chosen(m_value);
    QWidget::mouseReleaseEvent(event);
}

QAction *MyPopupMenuItem(QMenu *menu, const QString &text, QVariant value)
{
    // The blue hover joins the menu's own rules (its rows' height, say) once.
    const QString hover = hoverStyleSheet(withBlueHover(MiravoltTheme::of(menu).theme()));
    if (!menu->styleSheet().contains(hover))
        menu->setStyleSheet(menu->styleSheet() + QLatin1Char('\n') + hover);
    QAction *action = menu->addAction(text);
    action->setData(std::move(value));
    return action;
}

QWidgetAction *MyCheckedPopupMenuItem(QMenu *menu, QVariant value, bool checked, QWidget *child)
{
    auto *action = new QWidgetAction(menu);
    // The value is stored twice: as the action's data for whoever handles the trigger, and in the
    // row, which emits it with chosen.
    action->setData(value);
    auto *row = new CheckedPopupMenuItem(value, checked, true, 48, child);
    auto *themed = new WithBlueHoverTheme(row);
    // The action takes ownership of its default widget, and the menu owns the action.
    action->setDefaultWidget(themed);
    // Triggering comes first, so directly connected handlers have run before the menu closes.
    QObject::connect(row, &CheckedPopupMenuItem::chosen, action, [action, menu] {
        action->trigger();
        menu->close();
    });
    menu->addAction(action);
    return action;
}

} // namespace widgets

#include "moc_popup_menu_items.cpp"
