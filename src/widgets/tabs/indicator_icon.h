#pragma once

// A status icon that blinks until it goes: dimmed (0.4) for half a second, full for six
// seconds, dimmed for half a second, and so on, each change of opacity taking a second.
// Timed on meta::clock().

#include "widgets/icons/icon_glyphs.h"

#include "meta/runtime/clock.h"

#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace widgets {

class ClockAnimation;
class GlyphIcon;

// The theme's small headline size, the indicator's size when none is given.
inline constexpr int smallHeadlineSize = 24;

class IndicatorIcon final : public QWidget {
    Q_OBJECT
public:
    IndicatorIcon(Glyph glyph, QColor color, std::optional<int> size = std::nullopt, QWidget *parent = nullptr);
    ~IndicatorIcon() override;

    qreal opacity() const;
    int iconSize() const;

private:
    void wake();

    GlyphIcon *m_icon;
    QGraphicsOpacityEffect *m_effect;
    ClockAnimation *m_opacity;
    bool m_bright = false;
    meta::Timer m_sleep;
};

} // namespace widgets
