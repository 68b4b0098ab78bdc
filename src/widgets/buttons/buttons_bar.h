#pragma once

// The row of buttons at the foot of a page or dialog.

#include "widgets/buttons/text_button.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace widgets {

// One entry of a button bar. The bar hands the callback on only when `enabled`; its own kind
// is chosen by position (buttonBarKind), whatever `type` says.
struct Button {
    QString caption;
    ButtonType type = ButtonType::primary;
    Callback onPressed;
    bool enabled = true;
};

// The kind of the entry at `position` of `count` entries: "Save" and "OK" are primary; a
// single entry is primary; of two, secondary then primary; of more, tertiary, secondary,
// then primary.
ButtonType buttonBarKind(const QString &caption, int position, int count);

class ButtonsBar final : public QWidget {
    Q_OBJECT
public:
    // End-aligned on a wide screen (the shared width class), spread evenly otherwise.
    explicit ButtonsBar(const std::vector<Button> &buttons, QWidget *parent = nullptr);

    const std::vector<TextButton *> &buttons() const { return m_buttons; }
    bool endAligned() const { return m_endAligned; }

private:
    std::vector<TextButton *> m_buttons;
    bool m_endAligned;
};

ButtonsBar *BuildButtonsBar(const std::vector<Button> &buttons, QWidget *parent = nullptr);

} // namespace widgets
