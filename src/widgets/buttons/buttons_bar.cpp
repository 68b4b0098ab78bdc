/*
 * Lays out a row of buttons, choosing each one's kind from its caption and place. The screen width
 * class is read once on construction and fixes the alignment for the bar's life.
 */
#include "widgets/buttons/buttons_bar.h"

#include "widgets/observable_values.h"
#include "widgets/theme/theme_roles.h"

#include <QHBoxLayout>

namespace widgets {

ButtonType buttonBarKind(const QString &caption, int position, int count)
{
    // The caption beats the position: "OK" as the first of three is primary, not tertiary.
    if (caption == QLatin1String("Save") || caption == QLatin1String("OK"))
        return ButtonType::primary;
    if (count == 1)
        return ButtonType::primary;
    if (position == 0)
        return count > 2 ? ButtonType::tertiary : ButtonType::secondary;
    if (position == 1)
        return count > 2 ? ButtonType::secondary : ButtonType::primary;
    // Third and later entries end here, so four give tertiary, secondary, primary, primary.
    return ButtonType::primary;
}

ButtonsBar::ButtonsBar(const std::vector<Button> &buttons, QWidget *parent)
    : QWidget(parent), m_endAligned(deviceWidth().value() == DeviceWidth::Wide)
{
    setObjectName(QStringLiteral("buttonsBar"));
    markRole(this, ThemeRole::ButtonBar);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    const int n = int(buttons.size());
    if (m_endAligned)
        layout->addStretch(1);
    for (int i = 0; i < n; ++i) {
        const Button &b = buttons[std::size_t(i)];
        // Outer gaps weigh 1 and inner ones 2: two buttons with 80 spare pixels get 20, 40 and 20.
        if (!m_endAligned)
            layout->addStretch(i == 0 ? 1 : 2);
        // A disabled entry is passed on as an empty callback.
        TextButton *button =
            NewBuildButton(b.caption, b.enabled ? b.onPressed : Callback(), buttonBarKind(b.caption, i, n), this);
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
    if (!m_endAligned)
        layout->addStretch(1);
}

ButtonsBar *BuildButtonsBar(const std::vector<Button> &buttons, QWidget *parent)
{
    return new ButtonsBar(buttons, parent);
}

} // namespace widgets

#include "moc_buttons_bar.cpp"
