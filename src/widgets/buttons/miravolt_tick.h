#pragma once

// The status tick of a record: a check mark, a thumbs-down, or a code glyph turning once
// every 200 ms while busy.

#include "widgets/icons/glyph_icon.h"

#include "meta/runtime/clock.h"

#include <QDateTime>
#include <QWidget>

namespace widgets {

enum class MiravoltTickStatus { None, Broken, Busy };

// The glyph of a status.
Glyph tickGlyph(MiravoltTickStatus status);

// The turn after `elapsed` of busy time, in degrees in [0, 360).
qreal tickRotation(meta::Duration elapsed);

inline constexpr meta::Duration tickTurn{200};

class MiravoltTick final : public QWidget {
    Q_OBJECT
public:
    MiravoltTick(MiravoltTickStatus status, QColor color, int size, QWidget *parent = nullptr);
    ~MiravoltTick() override;

    MiravoltTickStatus status() const { return m_status; }
    void setStatus(MiravoltTickStatus status);

    // The current turn of the glyph (0 unless busy).
    qreal rotation() const;
    bool rotating() const { return m_frame && m_frame->isActive(); }
    GlyphIcon *icon() const { return m_icon; }

private:
    void scheduleFrame();
    void stopRotation();

    MiravoltTickStatus m_status;
    GlyphIcon *m_icon;
    meta::Timer m_frame;
    QDateTime m_busySince;
};

} // namespace widgets
