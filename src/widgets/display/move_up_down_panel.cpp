/*
 * Builds the column from a table of four entries, each with its tooltip, icon, size and callback,
 * then lets setFlags enable or disable the buttons. The table's order is also the order of
 * m_buttons, which setFlags relies on: 0 and 1 move up, 2 and 3 move down.
 */
#include "widgets/display/move_up_down_panel.h"

#include "widgets/buttons/icon_button.h"

#include <QVBoxLayout>

namespace widgets {

MoveUpDownPanel::MoveUpDownPanel(MoveCallback toTop, MoveCallback up, MoveCallback down, MoveCallback toBottom,
                                 bool canMoveUp, bool canMoveDown, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("MoveUpDownPanel"));
    setFixedWidth(40);
    // The id selector matches the object name set above and keeps the borders off the buttons.
    setStyleSheet(QStringLiteral("#MoveUpDownPanel { border-top: 1px solid #dddddd; border-left: 1px solid #dddddd; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    struct Entry {
        const char *tip;
        const char *icon;
        int size;
        MoveCallback callback;
    };
    const std::array<Entry, 4> entries{{
        {"Move to Top", "vertical_align_top", 24, std::move(toTop)},
        {"Move Up", "arrow_drop_up", 25, std::move(up)},
        {"Move Down", "arrow_drop_down", 25, std::move(down)},
        {"Move to Bottom", "vertical_align_bottom", 24, std::move(toBottom)},
    }};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        // A copy for the lambda to own: the table is gone once the constructor returns, and the
        // buttons outlive it.
        MoveCallback callback = entry.callback;
        auto *button = new IconButton(materialIcon(QString::fromLatin1(entry.icon)), QColor(0x33, 0x33, 0x33),
                                      QString::fromLatin1(entry.tip), [callback] {
                                          // An empty std::function would throw when called.
                                          if (callback)
                                              callback(true);
                                      },
                                      entry.size, this);
        button->setPadding(4);
        button->setCursor(Qt::PointingHandCursor);
        column->addWidget(button, 0, Qt::AlignHCenter);
        m_buttons[i] = button;
    }
    column->addStretch(1);
    // Comes after the loop, as setFlags uses all four pointers.
    setFlags(canMoveUp, canMoveDown);
}

void MoveUpDownPanel::setFlags(bool canMoveUp, bool canMoveDown)
{
    m_buttons[0]->setEnabled(canMoveUp);
    m_buttons[1]->setEnabled(canMoveUp);
    m_buttons[2]->setEnabled(canMoveDown);
    m_buttons[3]->setEnabled(canMoveDown);
}

} // namespace widgets

#include "moc_move_up_down_panel.cpp"
