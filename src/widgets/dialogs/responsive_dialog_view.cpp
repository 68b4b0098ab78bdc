/*
 * Stacks an app bar, a body and an optional button bar in one of two forms, chosen once from
 * workstation mode at construction. The wide form scrolls the body and ends the app bar with a
 * close button; the narrow form starts it with a back button and places the body directly. Showing
 * the view reads the same stored flag to push it as a dialog or a page, so layout and presentation
 * agree even if the mode changes in between.
 */
#include "widgets/dialogs/responsive_dialog_view.h"

#include "widgets/buttons/buttons_bar.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace widgets {

ResponsiveDialogView::ResponsiveDialogView(QWidget *body, ResponsiveDialogOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_body(body)
{
    setObjectName(QString::fromUtf8("responsiveDialogView"));
    markRole(this, ThemeRole::Dialog);
    build();
}

void ResponsiveDialogView::build()
{
    m_wide = workstationMode().value();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QString::fromUtf8("appBar"));
    markRole(m_appBar, ThemeRole::AppBar);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 0, 8, 0);
    if (!m_wide) {
        auto *back = new IconButton(materialIcon("arrow_back"), QColor::fromRgba(0xFFFFFFFF), QString::fromUtf8("Back"), {},
                                    20, m_appBar);
        back->setObjectName(QString::fromUtf8("backButton"));
        connect(back, &QAbstractButton::clicked, back, [back] { handleCloseNavigation(back); });
        bar->addWidget(back);
    }
    auto *title = new QLabel(m_options.title, m_appBar);
    title->setObjectName(QString::fromUtf8("title"));
    markRole(title, ThemeRole::AppBarTitle);
    bar->addWidget(title, 1);
    if (m_wide)
        bar->addWidget(new CloseButtonWidget(m_appBar));
    column->addWidget(m_appBar);

    if (m_wide) {
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(m_body);
        column->addWidget(scroll, 1);
    } else {
        column->addWidget(m_body, 1);
    }

    m_buttonBar = m_options.buttonBar;
    if (!m_buttonBar) {
        // The callbacks capture a copy of the function, not the view. Calling an empty
        // std::function throws, hence the check in each.
        auto onClose = m_options.onClose;
        m_buttonBar = BuildButtonsBar(
            {{m_options.secondaryCaption, ButtonType::secondary,
              [onClose] {
                  if (onClose)
                      onClose(std::nullopt);
              }},
             {m_options.primaryCaption, ButtonType::primary,
              [onClose] {
                  if (onClose)
                      onClose(true);
              }}},
            this);
    }
    // The narrow form shows the bar in every case, the wide one only on request.
    m_buttonBarShown = !m_wide || m_options.buttonsInDialog;
    // A bar that is not shown is still given to the view, which then owns it, and is hidden
    // explicitly because no layout places it.
    m_buttonBar->setParent(this);
    m_buttonBar->setVisible(m_buttonBarShown);
    if (m_buttonBarShown)
        column->addWidget(m_buttonBar);
}

QCoro::Task<void> showResponsiveDialog(QWidget *context, ResponsiveDialogView *view, bool barrierDismissible, bool root)
{
    Navigator *navigator = root ? Navigator::rootOf(context) : Navigator::of(context);
    if (view->wideLayout()) {
        const QWidget *window = context ? context->window() : nullptr;
        // With no explicit width, a 1200-pixel window gives 600, and a null context falls back to
        // 800 and gives 400.
        view->setFixedWidth(view->dialogWidthIn(window ? window->width() : 800));
    }
    co_await navigator->push(view, {.dialog = view->wideLayout(), .barrierDismissible = barrierDismissible});
}

} // namespace widgets

#include "moc_responsive_dialog_view.cpp"
