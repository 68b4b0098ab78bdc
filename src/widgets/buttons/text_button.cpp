/*
 * Implements the button shared by the three kinds, and the factory that picks one. The constructor
 * derives the enabled state and cursor from the presence of a callback. Sizing and painting both
 * start from look(), which combines the kind with the current state, and both apply the kind's
 * outer margins.
 */
#include "widgets/buttons/text_button.h"

#include <QPainter>
#include <QPainterPath>

namespace widgets {

TextButton::TextButton(ButtonType type, const QString &label, Callback onPressed, QWidget *parent)
    : QAbstractButton(parent), m_type(type), m_onPressed(std::move(onPressed))
{
    setText(label);
    setObjectName(label);
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(!isDisabled());
    setCursor(isDisabled() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
}

ButtonState TextButton::state() const
{
    // Disabled here means that no callback was given; isEnabled is not consulted.
    return ButtonState{.disabled = isDisabled(), .pressed = isDown(), .hovered = underMouse(), .focused = hasFocus()};
}

QSize TextButton::sizeHint() const
{
    QFont f = font();
    // Bold text is wider, so the weight must be set before measuring.
    f.setBold(look().bold);
    const QFontMetrics metrics(f);
    const QMargins m = buttonMargins(m_type);
    const int w = std::max(buttonMinimumWidth, metrics.horizontalAdvance(text()) + 2 * buttonPadding);
    const int h = std::max(buttonMinimumHeight, metrics.height() + 8);
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void TextButton::paintEvent(QPaintEvent *)
{
    const ButtonLook l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margins stay outside the box but inside the widget, leaving room for the shadow and the
    // focus ring.
    const QRectF box = QRectF(rect()).marginsRemoved(buttonMargins(m_type).toMarginsF());
    if (l.elevation > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawRoundedRect(box.translated(0, 2), buttonRadius, buttonRadius);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(l.background);
    p.drawRoundedRect(box, buttonRadius, buttonRadius);
    if (l.border) {
        p.setPen(QPen(*l.border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel stroke within the box, on whole pixels.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), buttonRadius, buttonRadius);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(focusRingColor), 1));
        p.setBrush(Qt::NoBrush);
        // The extra 0.5 is half the pen, so the gap to the box is exactly focusRingDistance. With
        // a distance of 2 the stroke covers 2 to 3 pixels out, and margins under 3 would clip it.
        const qreal d = focusRingDistance + 0.5;
        p.drawRoundedRect(box.adjusted(-d, -d, d, d), focusRingRadius, focusRingRadius);
    }
    QFont f = font();
    f.setBold(l.bold);
    p.setFont(f);
    p.setPen(l.label);
    p.drawText(box.adjusted(buttonPadding, 0, -buttonPadding, 0), Qt::AlignCenter, text());
}

void TextButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // Focus changes both the look and the ring, so the whole button is redrawn.
    update();
}

void TextButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

TextButton *NewBuildButton(const QString &label, Callback onPressed, ButtonType buttonType, QWidget *parent)
{
    switch (buttonType) {
    case ButtonType::primary: return new PrimaryButton(label, std::move(onPressed), parent);
    case ButtonType::secondary: return new SecondaryButton(label, std::move(onPressed), parent);
    case ButtonType::tertiary: return new TertiaryButton(label, std::move(onPressed), parent);
    }
    // Reached only by a value outside the three kinds; the caller then gets null.
    return nullptr;
}

} // namespace widgets

#include "moc_text_button.cpp"
