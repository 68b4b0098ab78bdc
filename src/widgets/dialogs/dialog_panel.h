#pragma once

// The panel of a modal dialog: the content above its action row, on the dialog background.

#include "widgets/widget_hooks.h"

#include <QMargins>
#include <QWidget>

namespace widgets {

struct DialogPanelOptions {
    QMargins contentPadding{24, 20, 24, 0};
    QMargins actionsPadding{0, 0, 0, 5};
    // A frame in this colour, 2 pixels wide (none when invalid), with corners of `radius`.
    QColor frame;
    int radius = 4;
};

class DialogPanel final : public QWidget {
    Q_OBJECT
public:
    DialogPanel(QWidget *content, const DialogActions &actions, DialogPanelOptions options = {},
                QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QWidget *actionRow() const { return m_actions; }

private:
    QWidget *m_content;
    QWidget *m_actions;
};

} // namespace widgets
