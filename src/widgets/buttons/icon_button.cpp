/*
 * Implements a flat glyph button and the variants built on it. A click runs the stored callback,
 * and painting takes its colours from roundLook(), for which the tertiary button has its own
 * version that follows hover and brand. The copy button's callback starts a coroutine that gathers
 * text and puts it on the clipboard; it can be suspended while the button is destroyed, so it
 * checks a guarded pointer after each wait.
 */
#include "widgets/buttons/icon_button.h"

#include "widgets/buttons/copy_diagnostics.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include "api/signin/session_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

namespace widgets {

IconButton::IconButton(Glyph glyph, QColor color, const QString &toolTip, Callback onPressed, int iconSize,
                       QWidget *parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)), m_glyph(glyph), m_color(color), m_iconSize(iconSize)
{
    setToolTip(toolTip);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback is looked up at click time, not captured, so a subclass may set m_onPressed
    // after this constructor has run.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
}

void IconButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void IconButton::setIconColor(QColor color)
{
    m_color = color;
    update();
}

void IconButton::setPadding(int padding)
{
    m_padding = padding;
    // The size hint depends on the padding, so the parent layout must ask for it again; a repaint
    // alone would keep the old size.
    updateGeometry();
}

QSize IconButton::sizeHint() const
{
    // Padding counts on both sides: a 20 pixel icon with padding 8 asks for 36 by 36.
    return {m_iconSize + 2 * m_padding, m_iconSize + 2 * m_padding};
}

RoundButtonLook IconButton::roundLook() const
{
    return RoundButtonLook{QColor::fromRgba(0x00000000), m_color, QColor()};
}

void IconButton::paintEvent(QPaintEvent *)
{
    const RoundButtonLook look = roundLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 2 pixels around the circle, just enough for the shadow, which is moved 2 down. At 36
    // by 36 the circle is 32 wide from (2, 2) and the shadow ends at 36.
    const int d = std::min(width(), height()) - 4;
    const QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    // Painted before the fill, which then covers all but the shadow's lower edge.
    if (look.shadow.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.shadow);
        p.drawEllipse(circle.translated(0, 2));
    }
    if (look.fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.fill);
        p.drawEllipse(circle);
    }
    // An invalid icon colour means the palette's button text colour; the copy button and
    // IconWithCursor rely on this.
    const QPixmap glyph = glyphPixmap(m_glyph, m_iconSize, look.icon.isValid() ? look.icon : palette().color(QPalette::ButtonText));
    p.drawPixmap(QPointF((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0), glyph);
}

IconButton *obscureButton(bool obscured, Callback onPressed, QWidget *parent)
{
    // The icon shows the present state, not what a click will do.
    auto *button = new IconButton(materialIcon(obscured ? "visibility_off" : "visibility"), QColor::fromRgba(0xFF000000),
                                  QString(), std::move(onPressed), 20, parent);
    button->setObjectName(QStringLiteral("obscureButton"));
    return button;
}

CopyButton::CopyButton(TextProvider provider, QWidget *parent)
    : IconButton(materialIcon("content_copy"), QColor(), QStringLiteral("Copy"), {}, 20, parent),
      m_provider(std::move(provider))
{
    setObjectName(QStringLiteral("copyButton"));
    // Set here rather than passed to the base, since the lambda needs the finished button. The
    // returned task is dropped and the coroutine runs on by itself.
    m_onPressed = [this] { copy(); };
}

QCoro::Task<void> CopyButton::copy()
{
    QPointer<CopyButton> self(this);
    if (!m_provider)
        co_return;
    const QString provided = co_await m_provider();
    // The pointer is tested before any member is used again. An empty text ends the copy early and
    // leaves the clipboard as it was.
    if (!self || provided.isEmpty())
        co_return;
    const BuildInformation build = co_await loadBuildInformation();
    if (!self)
        co_return;
    // The session is read after both waits, so the text describes the connection at the time of
    // copying, not of the click.
    const std::optional<QString> text =
        copyDiagnosticsText(build, connectedApiInfo(api::sessionStore().model()), provided);
    if (!text)
        co_return;
    QGuiApplication::clipboard()->setText(*text);
    // Sent only once the clipboard holds the text; the early returns above send nothing.
    Q_EMIT copied();
}

IconButton *questionMarkButton(meta::FailurePtr error, const QString &toolTip, DialogActions actions, bool coalesce,
                               QWidget *parent)
{
    auto *button = new IconButton(fontAwesomeGlyph(0xf059, FontAwesomeStyle::Regular), QColor::fromRgba(0xFFFF5252),
                                  toolTip, {}, 20, parent);
    button->setObjectName(QStringLiteral("questionMarkButton"));
    // The button is also the context object, so the connection and the captured error go away with
    // it.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, error, actions, coalesce] { presentError(button, error, actions, coalesce); });
    return button;
}

TertiaryCommonButton::TertiaryCommonButton(Options options, Callback onPressed, QWidget *parent)
    : IconButton(options.icon, options.iconColor, options.toolTip, std::move(onPressed), options.iconSize.value_or(20),
                 parent),
      m_muted(options.muted)
{
    if (options.padding)
        setPadding(*options.padding);
    // Replaces the pointing hand that the base constructor has set.
    setCursor(m_muted ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
}

RoundButtonLook TertiaryCommonButton::roundLook() const
{
    // Without the new brand, hover and muting leave the look unchanged.
    if (!newBrandThemeActive().value())
        return IconButton::roundLook();
    return tertiaryCommonLook(m_hovered, m_muted, iconColor(), MiravoltTheme::of(this).tertiaryCommonButtonHoverColor());
}

void TertiaryCommonButton::enterEvent(QEnterEvent *event)
{
    // The look depends on this flag, so each change of it asks for a repaint.
    m_hovered = true;
    update();
    IconButton::enterEvent(event);
}

void TertiaryCommonButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    IconButton::leaveEvent(event);
}

// `enabled` does not disable the widget in Qt's sense: it drops the callback and changes the
// cursor, so the tool tip still shows and a click does nothing.
IconWithCursor::IconWithCursor(Glyph icon, Callback onPressed, const QString &toolTip, bool enabled, int size,
                               QWidget *parent)
    : IconButton(icon, QColor(), toolTip, enabled ? std::move(onPressed) : Callback(), size, parent)
{
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

} // namespace widgets

#include "moc_icon_button.cpp"
