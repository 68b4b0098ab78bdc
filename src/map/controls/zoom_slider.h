#pragma once

// The zoom slider at the bottom left of a map: one step per whole zoom level of the current
// base layer, the round thumb carrying the zoom number (ZoomThumbShape), and a drag that
// moves the camera only when it reaches another whole level.

#include <QProxyStyle>
#include <QSlider>

namespace map {

// Draws the slider's thumb: a blue circle of radius 12 with the label in white bold 11 pt,
// scaled down to 19.2 px when wider.
class ZoomThumbShape final : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;
    // The scale the label was last drawn at (for tests).
    double lastLabelScale() const { return m_lastScale; }

private:
    mutable double m_lastScale = 1.0;
};

class ZoomSlider final : public QSlider {
    Q_OBJECT
public:
    explicit ZoomSlider(QWidget *parent = nullptr);
    ~ZoomSlider() override;
    ZoomThumbShape &thumb() const { return *m_thumb; }
    // The range of the base layer; the value the camera's zoom.
    void show(double minZoom, double maxZoom, double cameraZoom);
    QString label() const { return m_label; }

private:
    ZoomThumbShape *m_thumb;
    QString m_label;
};

} // namespace map
