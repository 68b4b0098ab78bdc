/*
 * Turns pointer gestures over the map into geometry. One widget watches the canvas viewport
 * through an event filter and, while the data source is in free-area mode, collects a stroke as
 * geographic points, paints it and appends it to the drawn shapes on release. The other widget
 * receives mouse and touch input itself, tracks a dragged rectangle in its own coordinates and
 * reports both corners through callbacks. A gesture runs press, moves, release, and its state sits
 * in a small widget-free helper from which the widget repaints.
 */
#include "map/view/map_interaction_delegate.h"

#include "map/canvas/core/map_controller.h"
#include "map/canvas/map_canvas.h"
#include "map/layers/map_data_source.h"
#include "map/layers/marker_faces.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace map {

void FreeHandStroke::down(const QPointF &offset, const MapCamera &camera)
{
    // The press becomes the first point of the stroke but not the last accepted offset, so the
    // first move after it is taken at whatever distance.
    m_lastAccepted.reset();
    m_current = { camera.screenToLatLng(offset) };
}

bool FreeHandStroke::move(const QPointF &offset, const MapCamera &camera)
{
    if (m_lastAccepted) {
        const QPointF delta = offset - *m_lastAccepted;
        // Compares squared lengths to spare a square root. After an accepted (100, 100), a move to
        // (103, 104) gives 9 + 16 = 25 and is dropped, while (106, 100) gives exactly 36 and is
        // taken.
        if (QPointF::dotProduct(delta, delta) < kMinimumSquaredStep)
            return false;
    }
    m_lastAccepted = offset;
    m_current.push_back(camera.screenToLatLng(offset));
    // Projects the whole stroke again, not just the new point, so that all its offsets belong to
    // the same camera. up() files the result as the finished trail.
    m_currentOffsets = offsetsOf(m_current, camera);
    return true;
}

std::optional<std::vector<meta::LatLng>> FreeHandStroke::up()
{
    m_lastAccepted.reset();
    std::optional<std::vector<meta::LatLng>> shape;
    // A press without an accepted move leaves a single point, which yields neither a shape nor a
    // trail. With two points or more, the last accepted move has already filled m_currentOffsets.
    if (m_current.size() >= 2) {
        shape = m_current;
        m_finished.push_back(m_currentOffsets);
    }
    m_current.clear();
    m_currentOffsets.clear();
    return shape;
}

void FreeHandStroke::clear()
{
    m_finished.clear();
    m_current.clear();
    m_currentOffsets.clear();
    m_lastAccepted.reset();
}

std::vector<QPointF> FreeHandStroke::offsetsOf(const std::vector<meta::LatLng> &points, const MapCamera &camera)
{
    std::vector<QPointF> offsets;
    offsets.reserve(points.size());
    for (const auto &point : points)
        offsets.push_back(camera.latLngToScreen(point));
    return offsets;
}

bool AreaSelection::press(const QPointF &offset, Qt::MouseButtons buttons, bool touch)
{
    // A mouse press counts only with the left button alone, so left and right held together are
    // refused. A refused press leaves a selection in progress untouched.
    if (!touch && buttons != Qt::LeftButton)
        return false;
    m_start = offset;
    // The end stays empty until the first move, so a click without a drag draws no rectangle.
    m_end.reset();
    m_selecting = true;
    return true;
}

void AreaSelection::move(const QPointF &offset)
{
    if (m_selecting)
        m_end = offset;
}

std::optional<QRectF> AreaSelection::rectangle() const
{
    if (!m_start || !m_end)
        return std::nullopt;
    // The drag may run in any direction: from (50, 80) to (20, 100) gives the origin (20, 80) and
    // the size 30 by 20.
    return QRectF(QPointF(std::min(m_start->x(), m_end->x()), std::min(m_start->y(), m_end->y())),
        QSizeF(std::abs(m_start->x() - m_end->x()), std::abs(m_start->y() - m_end->y())));
}

void AreaSelection::reset()
{
    m_start.reset();
    m_end.reset();
    m_selecting = false;
}

MapGeometryDrawLayer::MapGeometryDrawLayer(MapCanvas &canvas, MapDataSource &dataSource, QWidget *parent)
    : QWidget(parent ? parent : canvas.viewport()), m_canvas(&canvas), m_dataSource(&dataSource)
{
    setObjectName(QStringLiteral("MapGeometryDrawLayer"));
    // The widget lets the mouse through to what lies below, so the strokes reach it through the
    // event filter on the viewport and not through its own mouse handlers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    canvas.viewport()->installEventFilter(this);
    setGeometry(canvas.viewport()->rect());
    connect(&dataSource, &MapDataSource::drawingModeChanged, this, &MapGeometryDrawLayer::onDrawingModeChanged);
    // Called once by hand, because the signal reports later changes only and the layer must start
    // out shown or hidden to match the current mode.
    onDrawingModeChanged();
}

MapGeometryDrawLayer::~MapGeometryDrawLayer() = default;

void MapGeometryDrawLayer::onDrawingModeChanged()
{
    // Leaving free-area mode discards the trails on screen and also the shapes already handed to
    // the data source, so whoever needs them must read them before the mode changes.
    if (m_dataSource->drawingMode() != DrawingMode::freeArea) {
        m_stroke.clear();
        m_dataSource->drawnShapes().clear();
        hide();
        return;
    }
    show();
    raise();
    update();
}

bool MapGeometryDrawLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_canvas || watched != m_canvas->viewport())
        return false;
    // Runs before the mode check so that the layer keeps covering the viewport while hidden. The
    // resize itself still goes on to the viewport, as the final return covers pointer events
    // alone.
    if (event->type() == QEvent::Resize)
        setGeometry(m_canvas->viewport()->rect());
    if (m_dataSource->drawingMode() != DrawingMode::freeArea)
        return false;
    const MapCamera &camera = m_canvas->controller().currentCamera();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_stroke.down(static_cast<QMouseEvent *>(event)->position(), camera);
        update();
        break;
    case QEvent::MouseMove:
        // Moves without a button held are hovering and must not extend the stroke.
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton
            && m_stroke.move(static_cast<QMouseEvent *>(event)->position(), camera))
            update();
        break;
    case QEvent::MouseButtonRelease:
        if (auto shape = m_stroke.up())
            m_dataSource->drawnShapes().push_back(std::move(*shape));
        update();
        break;
    default:
        break;
    }
    // While a free area is drawn the stroke keeps the pointer: a map that panned under the
    // finger would leave the stroke away from its trail.
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
        || event->type() == QEvent::MouseButtonRelease;
}

void MapGeometryDrawLayer::paintEvent(QPaintEvent *)
{
    if (!m_canvas)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Finished trails are painted at their stored screen offsets, while the current stroke is
    // projected anew from its geographic points on each paint.
    MultiShapePainter strokes { m_stroke.finished(),
        FreeHandStroke::offsetsOf(m_stroke.current(), m_canvas->controller().currentCamera()) };
    strokes.paint(painter);
}

MapAreaSelectionLayer::MapAreaSelectionLayer(OnSelection onSelection, OnSelecting onSelecting, QWidget *parent)
    : QWidget(parent), m_onSelection(std::move(onSelection)), m_onSelecting(std::move(onSelecting))
{
    setObjectName(QStringLiteral("MapAreaSelectionLayer"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
}

void MapAreaSelectionLayer::press(const QPointF &offset, Qt::MouseButtons buttons, bool touch)
{
    // A refused press must not announce a selection, so the callback runs only once the state has
    // accepted it.
    if (!m_selection.press(offset, buttons, touch))
        return;
    update();
    if (m_onSelecting)
        m_onSelecting(true);
}

void MapAreaSelectionLayer::move(const QPointF &offset)
{
    if (!m_selection.selecting())
        return;
    m_selection.move(offset);
    update();
}

void MapAreaSelectionLayer::release()
{
    if (!m_selection.selecting())
        return;
    // Copies, not references: the callback below receives values that outlast a change to
    // m_selection or the end of this widget.
    const auto start = m_selection.start();
    const auto end = m_selection.end();
    // The callback may delete this layer. The guarded pointer detects that, and no member is
    // touched afterwards if it happened.
    QPointer<MapAreaSelectionLayer> self(this);
    if (m_onSelection)
        m_onSelection(start, end);
    if (!self)
        return;
    // Reset comes before m_onSelecting(false), so a listener that looks at selection() then finds
    // it already empty.
    m_selection.reset();
    update();
    if (m_onSelecting)
        m_onSelecting(false);
}

bool MapAreaSelectionLayer::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty())
            return true;
        // The first point drives the rectangle; further fingers are ignored.
        const QPointF offset = touch->points().front().position();
        // A touch carries no mouse buttons, so the touch flag is what lets this press pass the
        // button check.
        if (event->type() == QEvent::TouchBegin)
            press(offset, Qt::NoButton, true);
        else if (event->type() == QEvent::TouchUpdate)
            move(offset);
        else
            release();
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void MapAreaSelectionLayer::mousePressEvent(QMouseEvent *event)
{
    // A touch also arrives as a synthesized mouse press; the touch events handle it.
    if (event->source() != Qt::MouseEventNotSynthesized)
        return event->accept();
    press(event->position(), event->buttons(), false);
    event->accept();
}

void MapAreaSelectionLayer::mouseMoveEvent(QMouseEvent *event)
{
    // Moves synthesized from a touch are swallowed here, since the touch branch of event() has
    // already applied them.
    if (event->source() == Qt::MouseEventNotSynthesized)
        move(event->position());
    event->accept();
}

void MapAreaSelectionLayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->source() == Qt::MouseEventNotSynthesized)
        release();
    event->accept();
}

void MapAreaSelectionLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Transparent over the whole map.
    const auto rectangle = m_selection.rectangle();
    if (!rectangle)
        return;
    const QColor blue = QColor::fromRgba(kAreaSelectionColour);
    QColor fill = blue;
    // Only the copy used for the fill becomes translucent; the outline below keeps the full blue.
    fill.setAlphaF(kAreaSelectionFillOpacity);
    painter.fillRect(*rectangle, fill);
    QPen outline(blue);
    outline.setWidthF(kAreaSelectionOutlineWidth);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*rectangle);
}

} // namespace map

#include "moc_map_interaction_delegate.cpp"
