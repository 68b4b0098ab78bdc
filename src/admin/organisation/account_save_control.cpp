/*
 * Builds a form's save action in one of two looks and keeps it in step with the form. The look is
 * fixed at construction by the brand theme's value at that moment: a text button, or a tool button
 * with a tick inside. The form pushes its condition in through update(), which sets enabling and
 * tooltips in both looks, but colour and busy state on the tick alone. accountFormScaffold()
 * places such a control in a scaffold's bar and hands its pointer back, so that the form can go on
 * updating it.
 */
#include "admin/organisation/account_save_control.h"

#include "admin/link_template_page_parts.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace admin {

AccountSaveControl::AccountSaveControl(std::function<void()> onPressed, QColor completeColour,
                                       QColor incompleteColour, QWidget *parent)
    : QWidget(parent), m_complete(completeColour), m_incomplete(incompleteColour)
{
    setObjectName(QStringLiteral("accountSaveControl"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // m_tick stays null in this branch, which is how update() later tells the two looks apart.
    if (widgets::newBrandThemeActive().value()) {
        m_button = new widgets::BuildButton(QStringLiteral("Save"), std::move(onPressed), QString(), this);
    } else {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        auto *inside = new QHBoxLayout(button);
        inside->setContentsMargins(4, 4, 4, 4);
        m_tick = new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, incompleteColour, 24, button);
        // Presses on the tick must land on the button that surrounds it.
        m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(m_tick);
        button->setMinimumSize(36, 36);
        // The callback is run unchecked, so it must hold a function: calling an empty
        // std::function throws.
        connect(button, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
        m_button = button;
    }
    m_button->setObjectName(QStringLiteral("saveButton"));
    row->addWidget(m_button);
}

void AccountSaveControl::update(bool enabled, bool complete, const QString &toolTip, bool busy)
{
    m_button->setEnabled(enabled);
    // A disabled button shows no tooltip of its own: the control around it does.
    setToolTip(toolTip);
    m_button->setToolTip(toolTip);
    if (!m_tick)
        return;
    const auto status = busy ? widgets::MiravoltTickStatus::Busy : widgets::MiravoltTickStatus::None;
    const QColor colour = complete ? m_complete : m_incomplete;
    // The property records the colour the present tick was made with. The constructor's tick
    // carries no such property and reads as an invalid colour, so the first update with a valid
    // colour replaces it.
    if (m_tick->property("tickColour").value<QColor>() != colour) {
        // The tick takes its colour when made.
        QLayout *inside = m_button->layout();
        // Deleting the tick also takes it out of the button's layout, so the new one fills the
        // same place.
        delete m_tick;
        m_tick = new widgets::MiravoltTick(status, colour, 24, m_button);
        m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tick->setProperty("tickColour", colour);
        inside->addWidget(m_tick);
        // A child made under a parent that is already visible starts hidden.
        m_tick->show();
        return;
    }
    m_tick->setStatus(status);
}

} // namespace admin

namespace admin {

// Both lambdas copy the callbacks and colours instead of moving them, since the bar can build its
// action more than once and each new control needs them intact.
QWidget *accountFormScaffold(const QString &title, QWidget *body, std::function<void()> onSave, QColor completeColour,
                             QColor incompleteColour, std::function<void(AccountSaveControl *)> made,
                             QWidget *parent)
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    return new widgets::ViewScaffold(
        {.title = linkTemplateAppBarTitle(title),
         .actions = [onSave, completeColour, incompleteColour, made](QWidget *context) -> QList<QWidget *> {
             auto *scope = new widgets::NotificationScope(
                 {.builder = [onSave, completeColour, incompleteColour, made](QWidget *parent) -> QWidget * {
                     auto *save = new AccountSaveControl(onSave, completeColour, incompleteColour, parent);
                     made(save);
                     return save;
                 }},
                 context);
             return {scope};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = body},
        parent);
}

} // namespace admin

#include "moc_account_save_control.cpp"
