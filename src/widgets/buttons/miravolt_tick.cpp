/*
 * Shows a status as a glyph and keeps that glyph turning while the status is busy. Entering the
 * busy state records the start time and arms a timer whose callback sets the angle and arms the
 * next one. The angle comes from the elapsed time and not from a count of frames, so late frames
 * do not slow the turn.
 */
#include "widgets/buttons/miravolt_tick.h"

#include <QHBoxLayout>

namespace widgets {

namespace {

// The redraw interval of the turning glyph.
constexpr meta::Duration frameInterval{10};

} // namespace

Glyph tickGlyph(MiravoltTickStatus status)
{
    switch (status) {
    case MiravoltTickStatus::None: return materialIcon("check");
    case MiravoltTickStatus::Broken: return fontAwesomeGlyph(0xf165, FontAwesomeStyle::Regular);
    case MiravoltTickStatus::Busy: return materialIcon("code");
    }
    return materialIcon("check");
}

qreal tickRotation(meta::Duration elapsed)
{
    // Whole turns drop out: 450 ms leaves 50 of 200, which is 90 degrees.
    const auto within = elapsed.count() % tickTurn.count();
    return 360.0 * qreal(within) / qreal(tickTurn.count());
}

MiravoltTick::MiravoltTick(MiravoltTickStatus status, QColor color, int size, QWidget *parent)
    : QWidget(parent), m_status(status), m_icon(new GlyphIcon(tickGlyph(status), size, color, this))
{
    setObjectName(QStringLiteral("miravoltTick"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon);
    if (m_status == MiravoltTickStatus::Busy) {
        m_busySince = meta::clock().now();
        scheduleFrame();
    }
}

MiravoltTick::~MiravoltTick()
{
    stopRotation();
}

void MiravoltTick::setStatus(MiravoltTickStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_icon->setGlyph(tickGlyph(status));
    // The pending frame is cancelled before the angle is reset, or it could turn a glyph that is
    // no longer busy. Going busy again then starts a single new chain from angle 0.
    stopRotation();
    m_icon->setRotation(0);
    if (status == MiravoltTickStatus::Busy) {
        m_busySince = meta::clock().now();
        scheduleFrame();
    }
}

qreal MiravoltTick::rotation() const
{
    if (m_status != MiravoltTickStatus::Busy)
        return 0;
    return tickRotation(meta::Duration(m_busySince.msecsTo(meta::clock().now())));
}

void MiravoltTick::scheduleFrame()
{
    // Each frame replaces m_frame with the next timer, so stopRotation has just one to cancel.
    m_frame = meta::runAfter(frameInterval, this, [this] {
        m_icon->setRotation(rotation());
        scheduleFrame();
    });
}

void MiravoltTick::stopRotation()
{
    if (m_frame)
        m_frame->cancel();
    m_frame.reset();
}

} // namespace widgets

#include "moc_miravolt_tick.cpp"
