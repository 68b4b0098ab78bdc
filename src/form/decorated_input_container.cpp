/*
 * Paints the frames around form inputs: a flat box with a bottom line that reacts to taps, and a
 * rounded card that stacks a label over an input. Both lay out the widgets they are given, paint
 * their own background behind them and take standard colours when none are passed.
 */
#include "form/decorated_input_container.h"

#include "form/record_button_decoration.h"
#include "form/theme_stand_in.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace form {

InputBoxDecoration InputBoxDecoration::defaultInputBorder()
{
    return InputBoxDecoration{theme::inputBackgroundColor, theme::inputBorderLineColor};
}

DecoratedInputContainer::DecoratedInputContainer(QWidget *child, std::function<void()> onTap, bool dropDown,
                                                 QMargins padding, std::optional<InputBoxDecoration> decoration,
                                                 QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)),
      m_decoration(decoration.value_or(InputBoxDecoration::defaultInputBorder()))
{
    setObjectName(QStringLiteral("DecoratedInputContainer"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    child->setParent(this);
    row->addWidget(child, 1);
    if (dropDown)
        row->addWidget(new DropDownArrow(24, theme::grey700, this));
    // The padding comes on top of the 48-pixel row: 4 above and 4 below make the box at least 56
    // high.
    setMinimumHeight(48 + padding.top() + padding.bottom());
}

void DecoratedInputContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(m_decoration.background));
    // Drawn second, since the background fill covers this last row too.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(m_decoration.bottomLine));
}

void DecoratedInputContainer::mouseReleaseEvent(QMouseEvent *event)
{
    // After a drag the release may lie outside the box; only one inside its rect counts as a tap.
    if (m_onTap && rect().contains(event->position().toPoint()))
        m_onTap();
}

InputFieldCard::InputFieldCard(QWidget *label, QWidget *input, std::optional<QRgb> colour, QWidget *parent)
    : QWidget(parent), m_colour(colour.value_or(theme::inputBackgroundColor))
{
    setObjectName(QStringLiteral("InputFieldCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without a label the input is the column's only item.
    if (label)
        column->addWidget(label);
    column->addWidget(input);
}

void InputFieldCard::setColour(QRgb colour)
{
    m_colour = colour;
    update();
}

void InputFieldCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_colour));
    // The inset of 1 pixel on each side leaves 98 by 48 pixels of colour in a 100 by 50 card.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

} // namespace form

#include "moc_decorated_input_container.cpp"
