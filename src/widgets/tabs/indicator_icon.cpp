/*
 * Blinks an icon through two parts: a timer that wake() sets anew each time it fires, flipping
 * m_bright, and an animation whose values go to the opacity effect.
 */
#include "widgets/tabs/indicator_icon.h"

#include "widgets/display/clock_animation.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/tabs/tab_bar_rules.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace widgets {

IndicatorIcon::IndicatorIcon(Glyph glyph, QColor color, std::optional<int> size, QWidget *parent)
    : QWidget(parent), m_icon(new GlyphIcon(glyph, size.value_or(smallHeadlineSize), std::move(color), this)),
      m_effect(new QGraphicsOpacityEffect(this)), m_opacity(new ClockAnimation(this))
{
    setObjectName(QStringLiteral("indicatorIcon"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_icon);
    // The jump comes before the connection, so the effect is given its first value by hand.
    m_opacity->jumpTo(tab_bar::dimmedOpacity);
    m_effect->setOpacity(tab_bar::dimmedOpacity);
    setGraphicsEffect(m_effect);
    connect(m_opacity, &ClockAnimation::valueChanged, this, [this](qreal value) { m_effect->setOpacity(value); });
    m_sleep = meta::runAfter(tab_bar::dimmedFor, this, [this] { wake(); });
}

IndicatorIcon::~IndicatorIcon()
{
    if (m_sleep)
        m_sleep->cancel();
}

qreal IndicatorIcon::opacity() const
{
    return m_opacity->value();
}

int IndicatorIcon::iconSize() const
{
    return m_icon->iconSize();
}

void IndicatorIcon::wake()
{
    m_bright = !m_bright;
    m_opacity->animateTo(m_bright ? 1.0 : tab_bar::dimmedOpacity, tab_bar::opacityChange, curves::legacy());
    // The wait starts together with the fade, not after it: with a fade of one second and half a
    // second dimmed, the next call comes while the fade to dim is halfway.
    m_sleep = meta::runAfter(m_bright ? tab_bar::brightFor : tab_bar::dimmedFor, this, [this] { wake(); });
}

} // namespace widgets

#include "moc_indicator_icon.cpp"
