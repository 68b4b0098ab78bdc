#pragma once

// Painting a large vector layer in slices, so that no paint holds the UI thread for long: the
// layer's shapes are drawn into an image of the view, a slice of at most `kSliceBudgetMs` of
// work per paint, and the paint asks for the next one until every shape is in. Until then the
// last finished image stays on screen (moved with the camera), so a pan or a new layer never
// shows a half-drawn layer over an empty map; before the first one is done the shapes drawn so
// far show. Layers of fewer than `kSlicedFrom` shapes are painted at once, as before; from
// `kKeptFrom` shapes on (a few hundred shapes take tens of milliseconds at a high zoom) at once
// into an image of the view, which later paints of the same view show again.

#include <QElapsedTimer>
#include <QImage>
#include <QTransform>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsItem;
class QObject;
class QPainter;

namespace map {

class SlicedLayerPaint {
public:
    static constexpr std::size_t kSlicedFrom = 512;
    static constexpr int kSliceBudgetMs = 4;
    static constexpr std::size_t kKeptFrom = 64;

    // Draws shape `index` with the painter set to the item's transform.
    using DrawShape = std::function<void(QPainter &painter, std::size_t index)>;

    SlicedLayerPaint();
    ~SlicedLayerPaint();

    // While one lives, the slices of every layer painted on this thread share one budget of
    // `kSliceBudgetMs`, counted from its start: the canvas holds one over each paint of the
    // view, so a view of several large layers is no slower to paint than one of a single
    // layer. A layer whose turn finds the budget spent draws nothing this paint and asks for
    // the next; the first layer always draws some shapes, so every paint gets on.
    class PaintBudget {
    public:
        PaintBudget();
        ~PaintBudget();
        PaintBudget(const PaintBudget &) = delete;
        PaintBudget &operator=(const PaintBudget &) = delete;

        // What is left of the budget of this thread's paint; none outside one.
        static std::optional<qint64> remainingMs();

    private:
        QElapsedTimer m_started;
        PaintBudget *m_outer;
    };

    // Whether a layer of `count` shapes is painted in slices.
    static bool sliced(std::size_t count) { return count >= kSlicedFrom; }

    // One paint of `item`: a small layer is drawn at once; a large one goes on drawing shapes
    // of the image in progress for the painter's transform and view size (starting over when
    // they changed), shows the newest finished image, and updates `item` by a timer of
    // `context` when shapes are left for a later paint. `restarted` is called before the first
    // shape of each pass (to reset what the item counts).
    void paint(QPainter &painter, const QSizeF &viewSize, std::size_t count, const DrawShape &draw,
        const std::function<void()> &restarted, QGraphicsItem &item, QObject &context);
    // The layer's shapes changed: the image in progress starts over (the finished one stays
    // on screen until the new one is done).
    void invalidate();
    bool done() const;

private:
    struct Image {
        QImage image;
        QTransform transform;
        // The size in device pixels and the ratio it is drawn for.
        QSize pixels;
        qreal ratio = 1;
        // The shapes drawn into it so far; the image is cleared with the first slice.
        std::size_t drawn = 0;
        bool cleared = false;
    };
    void drawSlice(std::size_t count, const DrawShape &draw);
    void paintAtOnce(QPainter &painter, const QSizeF &viewSize, std::size_t count, const DrawShape &draw,
        const std::function<void()> &restarted);
    Image m_pending;
    Image m_shown;
    // An image is being drawn into `m_pending`.
    bool m_drawing = false;
    // `m_shown` holds the current shapes (no `invalidate` since it was finished).
    bool m_shownCurrent = false;
    bool m_hasShown = false;
    // The image of the view of a layer painted at once of `kKeptFrom` shapes or more, current
    // while no `invalidate` came since it was drawn.
    Image m_atOnce;
    bool m_atOnceCurrent = false;
    // Gone with this object: a timer left behind updates no item.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace map
