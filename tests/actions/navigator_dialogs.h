#pragma once

// The dialogs a navigator shows in the action screens' tests.

#include <QString>
#include <QWidget>

namespace actions_testing {

// The visible dialog of type D on `navigator`; one closed may still wait for its deletion.
template <typename D>
D *shownDialog(QWidget &navigator)
{
    for (D *dialog : navigator.findChildren<D *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// The barrier under `dialog`, where a tap is a tap outside it.
inline QWidget *dialogBarrier(QWidget *dialog)
{
    QWidget *at = dialog;
    while (at && at->objectName() != QLatin1String("dialogBarrier"))
        at = at->parentWidget();
    return at;
}

} // namespace actions_testing
