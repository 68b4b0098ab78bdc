/*
 * Sizes, paints and wires two kinds of text button, one framed or plain and one filled. Both
 * constructors store the callback and pass the button through one helper, which takes the enabled
 * state and the cursor from that callback and connects the click. Colours are worked out again at
 * each paint, while the framing is settled once at construction. The size hints repeat the margins
 * and font size that painting uses, so the two must change together.
 */
#include "widgets/buttons/legacy_buttons.h"

#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QPainter>

#include <cmath>

namespace widgets {

namespace {

// The lambda holds its own copy of the callback, so a click does not read the button's member. The
// button is also the connection's context, which ends the connection with it.
void wire(QAbstractButton *button, const Callback &onPressed)
{
    button->setAttribute(Qt::WA_Hover, true);
    button->setEnabled(bool(onPressed));
    button->setCursor(onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QObject::connect(button, &QAbstractButton::clicked, button, [onPressed] {
        if (onPressed)
            onPressed();
    });
}

const QMargins framedMargins(0, 10, 10, 10);

// A switched-off filled button: a faint grey fill under a grey label.
constexpr QRgb disabledFill = 0x1F000000;
// The top byte is alpha: 0x61 is 97 of 255, about 38% black. Both values need QColor::fromRgba, as
// QColor's plain QRgb constructor drops the alpha.
constexpr QRgb disabledLabel = 0x61000000;

} // namespace

BuildButton::BuildButton(const QString &label, Callback onPressed, const QString &key, QWidget *parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)),
      m_framed(meta::getSetting(&meta::enableDesktopLayout).value_or(false))
{
    setText(label);
    setObjectName(key.isEmpty() ? label : key);
    wire(this, m_onPressed);
}

std::optional<QColor> BuildButton::border() const
{
    return buildButtonBorder(m_framed, pressable(), MiravoltTheme::of(this).disabledColor());
}

bool BuildButton::pressable() const
{
    // A button its owner has switched off reads greyed like one without a callback: the save
    // of an unfinished form looked as if it could be pressed.
    return m_onPressed && isEnabled();
}

QSize BuildButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(text()) + 2 * buttonPadding;
    if (!m_framed)
        return {w, std::max(36, metrics.height() + 8)};
    // The height is 30 + 10 + 10 = 50 and the width grows by 0 + 10; paintEvent removes the same
    // margins and is left with a box 30 high.
    return {w + framedMargins.left() + framedMargins.right(), 30 + framedMargins.top() + framedMargins.bottom()};
}

void BuildButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = rect();
    if (m_framed) {
        box = box.marginsRemoved(framedMargins.toMarginsF());
        p.setPen(QPen(*border(), 1.2));
        p.setBrush(Qt::NoBrush);
        // Half the 1.2 pen width on each side keeps the whole stroke inside the box.
        p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 5, 5);
    }
    const MiravoltTheme theme = MiravoltTheme::of(this);
    p.setPen(pressable() ? theme.focusedTextColor() : theme.disabledColor());
    p.drawText(box.adjusted(buttonPadding, 0, -buttonPadding, 0), Qt::AlignCenter, text());
}

FilledButton::FilledButton(const QString &caption, Callback onPressed, std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)), m_color(color)
{
    setText(caption);
    setObjectName(caption);
    wire(this, m_onPressed);
}

QColor FilledButton::background() const
{
    // Switched off (its action not available yet), it reads greyed rather than pressable.
    if (!isEnabled())
        return QColor::fromRgba(disabledFill);
    return primaryButtonBackground(MiravoltTheme::of(this).theme(), underMouse(), newBrandThemeActive().value(), m_color);
}

QSize FilledButton::sizeHint() const
{
    QFont f = font();
    // Same rounding as in paintEvent, so the caption is measured in the font it is drawn in: 14
    // pixels give 18.2, set as 18.
    f.setPixelSize(int(std::lround(MiravoltTheme::of(this).theme().labelLarge.pixelSize * 1.3)));
    return {QFontMetrics(f).horizontalAdvance(text()) + 4 * buttonPadding, 45};
}

void FilledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    // The shadow starts 2 pixels down and the fill ends 2 pixels up, so at height 45 both are 43
    // high and the shadow shows as a strip below.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), buttonRadius, buttonRadius);
    p.setBrush(background());
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), buttonRadius, buttonRadius);
    QFont f = font();
    f.setPixelSize(int(std::lround(MiravoltTheme::of(this).theme().labelLarge.pixelSize * 1.3)));
    p.setFont(f);
    p.setPen(QColor::fromRgba(isEnabled() ? 0xFFFFFFFF : disabledLabel));
    p.drawText(rect(), Qt::AlignCenter, text());
}

FilledButton *primaryButton(const QString &caption, Callback onPressed, std::optional<QColor> color, QWidget *parent)
{
    auto *button = new FilledButton(caption, std::move(onPressed), color, parent);
    button->setFixedHeight(45);
    return button;
}

} // namespace widgets

#include "moc_legacy_buttons.cpp"
