/*
 * Spreads the drawing of a large layer over several paints by collecting its shapes in an
 * off-screen image, and can keep a finished image for a smaller layer. A sliced pass begins in one
 * paint, adds slices in later ones while a timer asks for repaints, then swaps the pending image
 * with the shown one. Until then the last finished image, if there is one, is drawn moved to the
 * current camera. Images are matched by view alone, so the owner must call `invalidate` when its
 * shapes change.
 */
#include "map/canvas/layers/sliced_layer_paint.h"

#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <utility>

namespace map {

SlicedLayerPaint::SlicedLayerPaint() = default;
SlicedLayerPaint::~SlicedLayerPaint() = default;

// The images themselves stay, so in a sliced layer the old finished one remains visible until the
// new pass completes.
void SlicedLayerPaint::invalidate()
{
    m_shownCurrent = false;
    m_drawing = false;
    m_atOnceCurrent = false;
}

bool SlicedLayerPaint::done() const
{
    // A camera move starts a pass while `m_shownCurrent` is still true, hence both checks.
    return !m_drawing && m_shownCurrent;
}

namespace {

thread_local SlicedLayerPaint::PaintBudget *currentBudget = nullptr;

} // namespace

SlicedLayerPaint::PaintBudget::PaintBudget() : m_outer(currentBudget)
{
    m_started.start();
    currentBudget = this;
}

// Nested budgets must end in the reverse order of their creation, or this would restore the wrong
// one.
SlicedLayerPaint::PaintBudget::~PaintBudget()
{
    currentBudget = m_outer;
}

std::optional<qint64> SlicedLayerPaint::PaintBudget::remainingMs()
{
    if (!currentBudget)
        return std::nullopt;
    return kSliceBudgetMs - currentBudget->m_started.elapsed();
}

void SlicedLayerPaint::drawSlice(std::size_t count, const DrawShape &draw)
{
    const qint64 budget = PaintBudget::remainingMs().value_or(kSliceBudgetMs);
    // Nothing is touched when the time is used up; the pass goes on in a later paint.
    if (budget <= 0)
        return;
    QElapsedTimer slice;
    slice.start();
    if (!m_pending.cleared) {
        // Filling a shared image would first copy its pixels, so one is reused only if it has the
        // right size and no other holder.
        if (m_pending.image.size() != m_pending.pixels || !m_pending.image.isDetached()) {
            m_pending.image = QImage(m_pending.pixels, QImage::Format_ARGB32_Premultiplied);
            m_pending.image.setDevicePixelRatio(m_pending.ratio);
        }
        m_pending.image.fill(Qt::transparent);
        m_pending.cleared = true;
    }
    QPainter painter(&m_pending.image);
    painter.setTransform(m_pending.transform);
    while (m_pending.drawn < count) {
        draw(painter, m_pending.drawn++);
        // The clock is read after every 16 shapes, so a slice that starts draws at least 16 or all
        // that remain, and may overrun its budget.
        if (m_pending.drawn % 16 == 0 && slice.elapsed() >= budget)
            break;
    }
}

void SlicedLayerPaint::paintAtOnce(QPainter &painter, const QSizeF &viewSize, std::size_t count, const DrawShape &draw,
    const std::function<void()> &restarted)
{
    const QTransform transform = painter.worldTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a part pixel is covered: 801 wide at a ratio of 1.5 is 1201.5 and gives
    // 1202.
    const QSize pixels(int(std::ceil(viewSize.width() * ratio)), int(std::ceil(viewSize.height() * ratio)));
    if (count < kKeptFrom || pixels.isEmpty()) {
        restarted();
        for (std::size_t i = 0; i < count; ++i)
            draw(painter, i);
        return;
    }
    if (!m_atOnceCurrent || m_atOnce.transform != transform || m_atOnce.pixels != pixels || m_atOnce.ratio != ratio) {
        if (m_atOnce.image.size() != pixels || !m_atOnce.image.isDetached())
            m_atOnce.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_atOnce.image.setDevicePixelRatio(ratio);
        m_atOnce.image.fill(Qt::transparent);
        m_atOnce.transform = transform;
        m_atOnce.pixels = pixels;
        m_atOnce.ratio = ratio;
        QPainter onto(&m_atOnce.image);
        // A new painter starts with default hints, so without this the kept image would differ
        // from direct drawing.
        onto.setRenderHints(painter.renderHints());
        onto.setTransform(transform);
        restarted();
        for (std::size_t i = 0; i < count; ++i)
            draw(onto, i);
        m_atOnce.drawn = count;
        m_atOnce.cleared = true;
        m_atOnceCurrent = true;
    }
    painter.save();
    // The shapes in the image already went through the transform, which would otherwise apply
    // twice.
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), m_atOnce.image);
    painter.restore();
}

void SlicedLayerPaint::paint(QPainter &painter, const QSizeF &viewSize, std::size_t count, const DrawShape &draw,
    const std::function<void()> &restarted, QGraphicsItem &item, QObject &context)
{
    if (!sliced(count)) {
        paintAtOnce(painter, viewSize, count, draw, restarted);
        return;
    }
    const QTransform transform = painter.worldTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(viewSize.width() * ratio)), int(std::ceil(viewSize.height() * ratio)));
    if (pixels.isEmpty())
        return;
    const auto showsThisView
        = [&](const Image &image) { return image.transform == transform && image.pixels == pixels; };
    if (!(m_shownCurrent && showsThisView(m_shown)) && !(m_drawing && showsThisView(m_pending))) {
        // Start over for this view.
        m_drawing = true;
        m_pending.transform = transform;
        m_pending.drawn = 0;
        m_pending.pixels = pixels;
        m_pending.ratio = ratio;
        m_pending.cleared = false;
        restarted();
    } else if (m_drawing) {
        // The first slice waits for the next paint: the paint that starts a pass (often in the
        // turn that set the layer) stays short.
        drawSlice(count, draw);
        if (m_pending.drawn >= count) {
            std::swap(m_shown, m_pending);
            m_drawing = false;
            m_shownCurrent = true;
            m_hasShown = true;
        }
    }
    // The newest finished image, moved to where the camera is now; the partial one before any.
    const Image &visible = m_hasShown ? m_shown : m_pending;
    if (visible.cleared && visible.drawn > 0) {
        painter.save();
        // Goes from the image's view back to the scene and on to the current view: after a pan of
        // 30 pixels to the right the image lands 30 pixels to the right.
        painter.setTransform(visible.transform.inverted() * transform);
        painter.drawImage(QPointF(0, 0), visible.image);
        painter.restore();
    }
    if (m_drawing) {
        // A timer rather than a posted call, so that the event loop runs its other work between.
        QTimer::singleShot(1, &context, [&item, alive = std::weak_ptr<bool>(m_alive)] {
            // The item may be gone when the timer fires; the weak pointer tells without touching
            // it.
            if (alive.lock())
                item.update();
        });
    }
}

} // namespace map
