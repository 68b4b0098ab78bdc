/*
 * Builds a column of four icon buttons and forwards each click to the matching callback. Two flags
 * set the enabled state in pairs, at construction and on later calls. The panel does not work out
 * the flags after a move, so its owner must call setEnabledFlags when the position changes.
 */
#include "widgets/move_up_down_panel.h"

#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"

#include <QPainter>
#include <QVBoxLayout>

namespace widgets {

namespace {

void setButtonEnabled(IconButton *button, bool enabled)
{
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

} // namespace

MoveUpDownPanel::MoveUpDownPanel(bool canMoveUp, bool canMoveDown, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("MoveUpDownPanel"));
    setFixedWidth(40);
    auto *layout = new QVBoxLayout(this);
    // The one-pixel margins at the left and top keep the buttons off the border lines that
    // paintEvent draws.
    layout->setContentsMargins(1, 1, 0, 0);
    layout->setSpacing(4);
    // Each button keeps a pointer to a member of m_callbacks, so that struct must stay in place
    // while the buttons can be clicked. An empty callback is tested for first, because calling an
    // empty std::function throws.
    const auto make = [this, layout](Glyph glyph, const char *tip, int size, std::function<void()> *action) {
        auto *button = new IconButton(glyph, QColor(0x42, 0x42, 0x42),
                                      QString::fromLatin1(tip), [action] {
                                          if (*action)
                                              (*action)();
                                      },
                                      size, this);
        // The tooltip doubles as the object name, so rewording it also changes what a lookup by
        // name finds.
        button->setObjectName(QString::fromLatin1(tip));
        layout->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    // The double chevrons of the Material font (keyboard_double_arrow_up and _down).
    m_toTop = make(Glyph{IconFont::Material, 0xeacf}, "Move to Top", 24, &m_callbacks.toTop);
    m_up = make(materialIcon(QStringLiteral("arrow_upward")), "Move Up", 25, &m_callbacks.up);
    m_down = make(materialIcon(QStringLiteral("arrow_downward")), "Move Down", 25, &m_callbacks.down);
    m_toBottom = make(Glyph{IconFont::Material, 0xead0}, "Move to Bottom", 24, &m_callbacks.toBottom);
    layout->addStretch(1);
    // Has to follow the creation of all four buttons, since it dereferences each of them.
    setEnabledFlags(canMoveUp, canMoveDown);
}

void MoveUpDownPanel::setEnabledFlags(bool canMoveUp, bool canMoveDown)
{
    setButtonEnabled(m_toTop, canMoveUp);
    setButtonEnabled(m_up, canMoveUp);
    setButtonEnabled(m_down, canMoveDown);
    setButtonEnabled(m_toBottom, canMoveDown);
}

void MoveUpDownPanel::paintEvent(QPaintEvent *)
{
    // The border on the top and left sides.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, 0, 0, height());
}

} // namespace widgets

#include "moc_move_up_down_panel.cpp"
