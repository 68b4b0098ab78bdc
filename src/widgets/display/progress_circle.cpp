/*
 * Draws a three-quarter arc that turns while the widget is shown. Showing starts a chain of
 * one-shot timers, each frame scheduling the next; hiding or destroying the circle cancels the
 * pending one. The angle is kept while hidden, so the arc goes on from where it stopped.
 */
#include "widgets/display/progress_circle.h"

#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QGridLayout>
#include <QPainter>

namespace widgets {

namespace {

constexpr meta::Duration progressFrameInterval{50};

} // namespace

ProgressCircle::ProgressCircle(int size, qreal strokeWidth, QColor color, QWidget *parent)
    : QWidget(parent), m_size(size), m_stroke(strokeWidth), m_color(color)
{
    setObjectName(QStringLiteral("progressCircle"));
    setFixedSize(size, size);
}

ProgressCircle::~ProgressCircle()
{
    if (m_frame)
        m_frame->cancel();
}

void ProgressCircle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pending frame means the chain already runs, so another show event starts no second one.
    if (!m_frame)
        scheduleFrame();
}

void ProgressCircle::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_frame)
        m_frame->cancel();
    m_frame.reset();
}

void ProgressCircle::scheduleFrame()
{
    m_frame = meta::runAfter(progressFrameInterval, this, [this] {
        // 330 wraps to 0, so a full turn takes 12 frames, or 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
        scheduleFrame();
    });
}

void ProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : MiravoltTheme::of(this).miravoltBlueColor();
    p.setPen(QPen(color, m_stroke, Qt::SolidLine, Qt::FlatCap));
    // Half the stroke lies outside the path: a stroke of 4 needs an inset of 2.
    const qreal inset = m_stroke / 2;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the negated start turns the arc
    // clockwise.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

QWidget *indicator(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("indicator"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#indicator { background: %1; }").arg(cssColor(QColor(255, 255, 255, 178))));
    auto *layout = new QGridLayout(box);
    layout->addWidget(new ProgressCircle(36, 4, QColor(), box), 0, 0, Qt::AlignCenter);
    return box;
}

} // namespace widgets

#include "moc_progress_circle.cpp"
