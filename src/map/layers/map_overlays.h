#pragma once
// What lies over a map's layers: the loading overlay (a progress bar and a pill while the
// view's objects load), the device position marker (a marker of its own, or, while the camera
// follows the device, a face centred over the map that lets every press through), and the
// cursor rule (a cross-hair while an area is drawn). The rules are widget-free; the widgets
// only show them.
#include "map/canvas/core/map_layers.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace widgets {
class ClockAnimation;
}

namespace map {

struct ProgressState;

// What the loading overlay shows.
struct LoadingOverlayView {
    // Nothing at all: ready and not busy.
    bool hidden = false;
    // The bar, with its value, when the value is above 0 and finite.
    std::optional<double> bar;
    // The pill's text, when one shows.
    std::optional<QString> pill;
    friend bool operator==(const LoadingOverlayView &, const LoadingOverlayView &) = default;
};

// Nothing once the first load has ended (`ready`) and the view is not busy (a map without a
// view data source is never busy). Before that, without a view data source, the pill
// "Loading layer ..."; otherwise by `ready`, the view's busy flag and its progress.
LoadingOverlayView loadingOverlayView(bool hasViewDataSource, bool ready, bool busy, const ProgressState &progress);

// The cross-hair while an area is drawn, the arrow otherwise.
Qt::CursorShape mapCursorShape(bool isDrawing);

// The device position as a marker layer of its own (90 × 90 px, keyed by the position); none
// without a position, and none while tracking (then CenterLocationOverlay shows it).
std::optional<MarkerLayer> centerLocationMarkerLayer(const std::optional<meta::LatLng> &position, bool tracking);

class LoadingOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget *parent = nullptr);
    void setView(LoadingOverlayView view);
    const LoadingOverlayView &view() const { return m_view; }
    // The text and bar width as painted, for tests.
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LoadingOverlayView m_view { true, std::nullopt, std::nullopt };
};

// The position marker while the map follows the device: centred over the map, transparent
// for the mouse, breathing on the run's clock for as long as it lives.
class CenterLocationOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit CenterLocationOverlay(QWidget *parent = nullptr);
    double animationValue() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void runLeg();
    widgets::ClockAnimation *m_animation;
    bool m_forward = true;
};

} // namespace map
