/*
 * Lays out a dialog card: padded content on top, the button row below, with background, corners
 * and optional frame drawn by a style sheet. The layouts reparent the content, so the panel owns
 * it from then on.
 */
#include "widgets/dialogs/dialog_panel.h"

#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QVBoxLayout>

namespace widgets {

DialogPanel::DialogPanel(QWidget *content, const DialogActions &actions, DialogPanelOptions options, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("dialogPanel"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // Looked up from `parent`, since the panel is still being built; with no parent the lookup
    // gets null.
    const ThemeData theme = MiravoltTheme::of(parent).theme();
    // Styled by its class, not by its name: a dialog may name its panel after itself
    // ("commonDialog"), and the card must keep its background and frame.
    QString css = QStringLiteral("widgets--DialogPanel { background: %1; border-radius: %2px;")
                      .arg(cssColor(theme.dialog.background))
                      .arg(options.radius);
    // The rule is still open here, so the border lands inside it; the closing brace follows below.
    if (options.frame.isValid())
        css += QStringLiteral(" border: 2px solid %1;").arg(cssColor(options.frame));
    setStyleSheet(css + QStringLiteral(" }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *contentBox = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(contentBox);
    contentLayout->setContentsMargins(options.contentPadding);
    contentLayout->addWidget(content);
    // The stretch gives spare height to the content and leaves the button row at its own height.
    column->addWidget(contentBox, 1);
    auto *actionBox = new QWidget(this);
    auto *actionLayout = new QVBoxLayout(actionBox);
    actionLayout->setContentsMargins(options.actionsPadding);
    m_actions = dialogActionButtons(actions, actionBox);
    actionLayout->addWidget(m_actions);
    column->addWidget(actionBox);
}

} // namespace widgets

#include "moc_dialog_panel.cpp"
