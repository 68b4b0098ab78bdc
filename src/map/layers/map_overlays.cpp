/*
 * Turns load progress, drawing state and device position into what is shown over the map's layers.
 * Free functions decide the content from plain values, so the rules run without a widget; the
 * loading overlay stores such a result in setView and paints from it alone. The position marker
 * has two forms sharing one face: a map marker that moves with the map, and a fixed widget whose
 * animation restarts itself from its own finished signal.
 */
#include "map/layers/map_overlays.h"

#include "map/data/map_view_data_source.h"
#include "map/layers/marker_faces.h"
#include "widgets/display/clock_animation.h"
#include "widgets/theme/miravolt_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace map {

namespace {

// The first byte is alpha, 0x8A being 138 of 255 or about 54% black, so painting goes through
// QColor::fromRgba; the plain QRgb constructor would drop it.
constexpr QRgb kPillText = 0x8A000000;
constexpr QRgb kPillBackground = 0xFFEEEEEE;
constexpr QRgb kTrack = 0xFFE0E0E0;
constexpr int kBarHeight = 5;

} // namespace

LoadingOverlayView loadingOverlayView(bool hasViewDataSource, bool ready, bool busy, const ProgressState &progress)
{
    // A map without a view data source (a record's own map) has nothing to load once the
    // controller is ready: the pill must not outlive the first load.
    if (ready && !busy)
        return { true, std::nullopt, std::nullopt };
    if (!hasViewDataSource)
        return { false, std::nullopt, QStringLiteral("Loading layer ...") };
    LoadingOverlayView view;
    // The finite check stops an infinite ratio from showing as a full bar; NaN already fails the
    // first comparison.
    if (progress.value > 0 && std::isfinite(progress.value))
        view.bar = progress.value;
    // A reload after the first load shows at most the bar. Before it, a progress text "Roads"
    // becomes "Loading layer Roads", while one containing "Getting" stands unprefixed.
    if (!ready && busy) {
        const QString text = QString::fromStdString(progress.progressText);
        view.pill = text.contains(QLatin1String("Getting")) ? text : QStringLiteral("Loading layer ") + text;
    }
    return view;
}

Qt::CursorShape mapCursorShape(bool isDrawing)
{
    return isDrawing ? Qt::CrossCursor : Qt::ArrowCursor;
}

std::optional<MarkerLayer> centerLocationMarkerLayer(const std::optional<meta::LatLng> &position, bool tracking)
{
    if (!position || tracking)
        return std::nullopt;
    MarkerLayer layer;
    MapMarker marker;
    marker.point = *position;
    marker.size = QSizeF(90, 90);
    // 17 significant digits identify a double exactly, so two different positions never share a
    // key.
    marker.key = QStringLiteral("gps|%1_%2").arg(position->latitude, 0, 'g', 17).arg(position->longitude, 0, 'g', 17);
    marker.face = std::make_shared<SmoothGpsMarker>();
    layer.markers.push_back(std::move(marker));
    return layer;
}

LoadingOverlay::LoadingOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mapLoadingOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void LoadingOverlay::setView(LoadingOverlayView view)
{
    m_view = std::move(view);
    // When visibility stays the same, setVisible triggers no repaint, hence the update that
    // follows.
    setVisible(!m_view.hidden);
    update();
}

QRect LoadingOverlay::barRect() const
{
    if (!m_view.bar)
        return {};
    // A width of 400 with value 0.25 gives 100 px; values above 1 stop at the full width.
    return QRect(0, 0, int(std::lround(width() * std::clamp(*m_view.bar, 0.0, 1.0))), kBarHeight);
}

void LoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int top = 0;
    if (m_view.bar) {
        painter.fillRect(QRect(0, 0, width(), kBarHeight), QColor::fromRgba(kTrack));
        painter.fillRect(barRect(), widgets::MiravoltTheme::of(this).theme().primaryColor);
        top = kBarHeight;
    }
    if (m_view.pill) {
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QSize size(metrics.horizontalAdvance(*m_view.pill) + 32, metrics.height() + 16);
        // The pill is centred in the space left under the bar, or in the whole widget without one.
        const QRect area(0, top, width(), height() - top);
        const QRect pill(
            area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height());
        QPainterPath path;
        path.addRoundedRect(QRectF(pill), size.height() / 2.0, size.height() / 2.0);
        painter.fillPath(path, QColor::fromRgba(kPillBackground));
        painter.setPen(QColor::fromRgba(kPillText));
        painter.drawText(pill, Qt::AlignCenter, *m_view.pill);
    }
}

CenterLocationOverlay::CenterLocationOverlay(QWidget *parent)
    : QWidget(parent)
    , m_animation(new widgets::ClockAnimation(this))
{
    setObjectName(QStringLiteral("centerLocationMarker"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(90, 90);
    connect(m_animation, &widgets::ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Each finished leg reverses direction and starts the next, so the value runs 0 to 1 and back
    // without end.
    connect(m_animation, &widgets::ClockAnimation::finished, this, [this] {
        m_forward = !m_forward;
        runLeg();
    });
    runLeg();
}

double CenterLocationOverlay::animationValue() const
{
    return m_animation->value();
}

void CenterLocationOverlay::runLeg()
{
    m_animation->animateTo(
        m_forward ? 1 : 0, SmoothGpsMarker().animation().duration, QEasingCurve(QEasingCurve::Linear));
}

void CenterLocationOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FaceFrame frame;
    frame.animation = m_animation->value();
    SmoothGpsMarker().paint(painter, QRectF(rect()), frame);
}

} // namespace map

#include "moc_map_overlays.cpp"
