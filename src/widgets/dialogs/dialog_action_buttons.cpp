/*
 * Builds the button row for dialogs and a ready-made close button. Both close through
 * handleCloseNavigation, which is handed the pressed button itself. DialogPanel puts the row under
 * its content.
 */
#include "widgets/dialogs/dialog_action_buttons.h"

#include "widgets/buttons/buttons_bar.h"
#include "widgets/navigation/close_navigation.h"

#include <QHBoxLayout>
#include <QPointer>

#include <memory>

namespace widgets {

// The fallback entry carries an empty function, so pressing "Ok" only closes the dialog.
DialogActions actionsOrOk(const DialogActions &actions)
{
    if (actions.empty())
        return {{QStringLiteral("Ok"), {}}};
    return actions;
}

QWidget *dialogActionButtons(const DialogActions &given, QWidget *parent)
{
    const DialogActions actions = actionsOrOk(given);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("dialogActionButtons"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    const int n = int(actions.size());
    for (int i = 0; i < n; ++i) {
        const auto &[caption, callback] = actions[std::size_t(i)];
        // The click handler must exist before the button it refers to, so it shares this holder,
        // filled in right after creation. The QPointer inside turns null if the button is
        // destroyed.
        auto holder = std::make_shared<QPointer<TextButton>>();
        TextButton *button = NewBuildButton(
            caption,
            [holder, callback] {
                if (*holder)
                    handleCloseNavigation(*holder);
                if (callback)
                    callback();
            },
            buttonBarKind(caption, i, n), row);
        *holder = button;
        layout->addWidget(button);
    }
    return row;
}

CloseButtonWidget::CloseButtonWidget(QWidget *parent)
    : IconButton(materialIcon("clear"), QColor::fromRgba(0xFFFFFFFF), QStringLiteral("Close"), {}, 20, parent)
{
    setObjectName(QStringLiteral("closeButton"));
    // Set here because the handler needs `this`; the base constructor gets an empty one.
    m_onPressed = [this] { handleCloseNavigation(this); };
}

} // namespace widgets

#include "moc_dialog_action_buttons.cpp"
