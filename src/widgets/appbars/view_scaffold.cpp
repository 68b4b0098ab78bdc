/*
 * Builds a page frame as one column: the app bar, then the body, then an optional bottom bar, all
 * inside a page widget that a padding wrapper holds. With an error the bar is first wrapped in a
 * line widget, where a repeating timer starts an animation and a transparent overlay paints from
 * the animation's current value. The options are read once, in the constructor, so later changes
 * of mode or error do not rebuild the frame. One frame later the scaffold looks up the app
 * controller, whose changes can pop the navigator.
 */
#include "widgets/appbars/view_scaffold.h"

#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/appbars/bar_parts.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/display_panels.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace widgets {

namespace {

// One tick of the line. It animates on every second tick, so starts are 4 seconds apart, far
// longer than the 500 ms run.
constexpr meta::Duration blinkPeriod{2000};
const QColor dimmedLine = QColor::fromRgba(0xFFFFCDD2);

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Straight interpolation per channel: t = 0 gives `from`, t = 1 gives `to`. fromRgbF takes
    // channels from 0 to 1, so t has to stay in that range, which the easing curve below does.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Ease in-out: the cubic Bézier (0.42, 0) – (0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) by itself; the last point must be (1, 1) for the curve to cover
    // the whole run.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Draws the line of its indicator; lets every mouse event through to the bar.
class LinePainter final : public QWidget {
public:
    explicit LinePainter(IndicatorLine *indicator) : QWidget(indicator), m_indicator(indicator)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The widget stays 4 high while the fill shrinks to 2, so the bar shows through under a
        // narrowed line.
        painter.fillRect(QRectF(0, 0, width(), m_indicator->lineWidth()), m_indicator->lineColor());
    }

private:
    IndicatorLine *m_indicator;
};

bool desktopPlatform()
{
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

} // namespace

IndicatorLine::IndicatorLine(QWidget *bar, QColor color, QWidget *parent)
    : QWidget(parent), m_bar(bar), m_color(std::move(color)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("indicatorLine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    m_line = new LinePainter(this);
    // The line is a sibling of the bar and outside the layout, so only its place in the stacking
    // order keeps it visible.
    m_line->raise();
    m_animation->setDuration(500);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(easeInOut());
    // Nothing is copied from the animation: each new value asks for a repaint, and the painter
    // then reads width and colour afresh.
    connect(m_animation, &QVariantAnimation::valueChanged, m_line, qOverload<>(&QWidget::update));
    // The line jumps back to rest when the animation ends.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // A finished animation keeps its end value, which would leave the line thin and pale until
        // the next run. Time 0 brings back the value 0.0, that is 4 wide in m_color.
        m_animation->setCurrentTime(0);
        m_line->update();
    });
    schedule();
}

IndicatorLine::~IndicatorLine()
{
    // The pending tick captures `this`, so it must not outlive the widget.
    if (m_timer)
        m_timer->cancel();
}

qreal IndicatorLine::lineWidth() const
{
    const qreal t = m_animation->currentValue().toReal();
    // Value 0 gives 4, 0.5 gives 3 and 1 gives 2.
    return 4.0 + (2.0 - 4.0) * t;
}

QColor IndicatorLine::lineColor() const
{
    return mix(m_color, dimmedLine, m_animation->currentValue().toReal());
}

QSize IndicatorLine::sizeHint() const
{
    return m_bar->sizeHint();
}

void IndicatorLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout does not manage the line, so it is placed by hand here. The 4 is the largest
    // value lineWidth() returns; a wider line would be cut off.
    m_line->setGeometry(0, 0, width(), 4);
    m_line->raise();
}

void IndicatorLine::schedule()
{
    // Each tick arms the next one, and m_timer holds the latest, which is the one the destructor
    // cancels.
    m_timer = meta::runAfter(blinkPeriod, this, [this] { tick(); });
}

void IndicatorLine::tick()
{
    // The flag starts false, so the tick at 2 s only sets it. The tick at 4 s clears it and runs
    // the animation, and so does the one at 8 s.
    m_flag = !m_flag;
    if (!m_flag) {
        // start() does nothing on a running animation, so stop() comes first to make it begin
        // again.
        m_animation->stop();
        m_animation->start();
    }
    schedule();
}

ViewScaffold::ViewScaffold(ViewScaffoldOptions options, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("viewScaffold"));
    const bool workstation = workstationMode().value();
    m_iconColor = QColor::fromRgba(workstation ? 0xFF000000 : 0xFFFFFFFF);

    // The page is placed first and filled in place: a widget moved to another parent is
    // polished again under the style sheet with all in it, and the body may be a whole form.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("scaffoldPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ApplyConditionalPadding(page, this));

    // In the error case the bar starts without a parent, because the indicator line's layout
    // adopts it further down.
    m_appBar = new QWidget(options.error ? nullptr : page);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setFixedHeight(56);
    if (options.appBarColor.isValid())
        fillBackground(m_appBar, options.appBarColor);
    // A plain title takes the bar's title colour.
    QPalette palette = m_appBar->palette();
    palette.setColor(QPalette::WindowText, MiravoltTheme::of(parent).theme().appBar.title.color);
    m_appBar->setPalette(palette);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(workstation ? 16 : 4, 0, 8, 0);
    bar->setSpacing(8);
    if (!workstation) {
        // The guard is tested after the pinned item is reset, so a scaffold deleted during that
        // call is not touched.
        QPointer<ViewScaffold> self(this);
        m_back = new IconButton(materialIcon(QStringLiteral("arrow_back")), m_iconColor, QStringLiteral("Back"), [self] {
            setActivePinnedItemInactive();
            if (!self)
                return;
            Navigator *navigator = Navigator::of(self);
            if (navigator->canPop())
                navigator->pop();
        }, 24, m_appBar);
        m_back->setObjectName(QStringLiteral("backButton"));
        bar->addWidget(m_back, 0, Qt::AlignVCenter);
    }
    // The title, or a stretch in its place, takes the spare width and pushes the actions to the
    // right end.
    if (options.title)
        bar->addWidget(options.title, 1, Qt::AlignVCenter);
    else
        bar->addStretch(1);
    // Called once, while the scaffold is still being built: the bar and back button exist, but
    // actionArea() and indicatorLine() are still null.
    const QList<QWidget *> actions = options.actions ? options.actions(this) : QList<QWidget *>();
    if (!actions.isEmpty()) {
        m_actionArea = new QWidget(m_appBar);
        m_actionArea->setObjectName(QStringLiteral("actions"));
        auto *row = new QHBoxLayout(m_actionArea);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (QWidget *action : actions)
            row->addWidget(action, 0, Qt::AlignVCenter);
        bar->addWidget(m_actionArea, 0, Qt::AlignVCenter);
    }

    if (options.error) {
        m_line = new IndicatorLine(m_appBar);
        column->addWidget(m_line);
    } else {
        column->addWidget(m_appBar);
    }
    // A given body wins and the builder is then not called. The builder runs when `page` already
    // sits in the scaffold, so what it makes needs no later move.
    if (!options.body && options.bodyBuilder)
        options.body = options.bodyBuilder(page);
    if (options.body)
        column->addWidget(options.body, 1);
    else
        column->addStretch(1);
    if (options.bottomBar)
        column->addWidget(options.bottomBar);
    // The lookup starts from this widget, so it waits a frame, which lets the caller finish
    // placing the scaffold first.
    meta::afterFrame(this, [this] { listenToAppController(); });
}

void ViewScaffold::listenToAppController()
{
    AppControllerBase *controller = meta::find<AppControllerBase>(this);
    // There is no second attempt: without a controller at this moment the page does not follow one
    // later.
    if (!controller)
        return;
    connect(controller, &AppControllerBase::changed, this, [this] {
        // Scaffolds that are hidden ignore the change, so pages out of sight do not each pop the
        // navigator as well.
        if (!isVisible() || !desktopPlatform())
            return;
        Navigator *navigator = Navigator::of(this);
        if (navigator->canPop())
            navigator->pop();
    });
}

} // namespace widgets

#include "moc_view_scaffold.cpp"
