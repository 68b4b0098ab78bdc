#pragma once

// The action row of a message dialog and the close (×) button of bars.

#include "widgets/buttons/icon_button.h"
#include "widgets/widget_hooks.h"

#include <QWidget>

namespace widgets {

// One button per entry, in order, kinds by position as in the button bar; an empty list is
// the single "Ok". A press first closes the dialog (the close navigation of the button) and
// then runs the entry's callback. End-aligned, 2 pixels apart.
QWidget *dialogActionButtons(const DialogActions &actions, QWidget *parent = nullptr);

// The actions a dialog shows: `actions`, or the single "Ok" without a callback.
DialogActions actionsOrOk(const DialogActions &actions);

// A white clear (×) icon with the tool tip "Close"; a press runs the close navigation.
class CloseButtonWidget final : public IconButton {
    Q_OBJECT
public:
    explicit CloseButtonWidget(QWidget *parent = nullptr);
};

} // namespace widgets
