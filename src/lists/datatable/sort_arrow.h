#pragma once

// The animated sort arrow of the generic table's headings: it fades in and out, and turns half
// a turn when the sort direction changes.

#include <QObject>
#include <QVariantAnimation>

#include <optional>

class QPainter;
class QRectF;

namespace lists::datatable {

class SortArrow final : public QObject {
    Q_OBJECT

public:
    static constexpr int size = 16;
    static constexpr double lift = 1.5;

    // `up`: an ascending sort. The remembered direction starts as the first one given.
    SortArrow(bool visible, std::optional<bool> up, int durationMs = 150, QObject *parent = nullptr);

    void update(bool visible, std::optional<bool> up);

    bool visible() const { return m_visible; }
    bool up() const { return m_up; }
    double opacity() const;
    // Radians: the base angle and the turn in progress (0 points up).
    double angle() const;
    const QVariantAnimation &opacityAnimation() const { return m_opacity; }
    const QVariantAnimation &turnAnimation() const { return m_turn; }

    // The upward arrow glyph rotated by `angle`, 1.5 higher, at the animated opacity.
    void paint(QPainter *painter, const QRectF &box, const QColor &color) const;

Q_SIGNALS:
    void changed();

private:
    bool m_visible;
    bool m_up;
    double m_base = 0;
    double m_opacityTarget;
    QVariantAnimation m_opacity;
    QVariantAnimation m_turn;
};

} // namespace lists::datatable
