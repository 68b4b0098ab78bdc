/*
 * Builds the small views that the shell's pages share and picks colours and logo assets by the
 * brand theme. The brand functions ask isNewBrandTheme() at each call, but a view reads them while
 * it is constructed, so an existing view keeps its look when the theme changes. InitPage combines
 * them: a coloured surface with the logo, wrapped in the version label overlay. The overlay's
 * touch area sends taps and long presses to the installed shell hooks.
 */
#include "shell/views/shell_views.h"

#include "meta/runtime/build_information.h"
#include "meta/runtime/clock.h"
#include "shell/views/miravolt_app.h"
#include "shell/views/shell_hooks.h"
#include "widgets/appbars/pseudo_app_bar_header.h"
#include "widgets/display/progress_circle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

// Catches presses on its whole area: a short one is a tap, one held longPressDuration a long
// press.
class TouchArea final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Starts the long-press timer and clears the flag of the previous press. With the 500 ms
    // limit, a press held for 600 ms opens the settings at 500 ms, while the button is still down,
    // and the release then does nothing more.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        m_long = false;
        m_timer = meta::runAfter(longPressDuration, this, [this] {
            m_long = true;
            ShellHooks::current().showSettings(this);
        });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The timer must stop before the tap is judged, or the settings would still open after a
        // short press. A release at 200 ms inside the area opens the log file; one outside it
        // opens nothing.
        if (m_timer)
            m_timer->cancel();
        m_timer.reset();
        if (!m_long && rect().contains(event->position().toPoint()))
            ShellHooks::current().showLogFile();
        m_long = false;
    }

private:
    meta::Timer m_timer;
    bool m_long = false;
};

constexpr int touchLeft = 50;
constexpr int touchBelow = 50;
constexpr int touchAbove = 25;
constexpr int touchRight = 25;
constexpr int labelTop = 10;

} // namespace

QColor primaryColour()
{
    return isNewBrandTheme() ? QColor(0xFF3366FF) : QColor(0xFF215389);
}

QString headerLogoAsset()
{
    return isNewBrandTheme() ? QStringLiteral("images/miravolt-logo-new.svg") : QStringLiteral("images/miravolt-logo-white.svg");
}

QString startLogoAsset()
{
    return isNewBrandTheme() ? QStringLiteral("images/miravolt_logo_new_blue.svg") : QStringLiteral("images/miravolt-logo.svg");
}

QWidget *makeLogo(const QString &asset, int height, QWidget *parent)
{
    auto *logo = new QSvgWidget(QStringLiteral(":/") + asset, parent);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setProperty("asset", asset);
    const QSize natural = logo->renderer()->defaultSize();
    // Multiplies before dividing, so integer division keeps the ratio: a 300 by 100 picture at
    // height 72 becomes 300 * 72 / 100 = 216 wide. A picture without a positive natural height
    // gets a square instead of a division by zero.
    const int width = natural.height() > 0 ? natural.width() * height / natural.height() : height;
    logo->setFixedSize(width, height);
    return logo;
}

// The label is made inside the touch area, so m_touchArea has to stay declared before m_label in
// the class. The child is reparented to the overlay, which owns it from then on.
WithVersionLabelOverlay::WithVersionLabelOverlay(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child), m_touchArea(new TouchArea(this)), m_label(new QLabel(m_touchArea))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    m_touchArea->setObjectName(QStringLiteral("versionLabelTouchArea"));
    m_label->setObjectName(QStringLiteral("versionLabel"));
    m_label->setText(meta::buildInformation().versionText());
    QFont f = m_label->font();
    f.setPixelSize(12);
    m_label->setFont(f);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, qRound(255 * 0.7)));
    m_label->setPalette(palette);
    // Lets presses on the text fall through to the touch area around it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The child joined the overlay after the touch area was made and would otherwise lie on top of
    // it and take its presses.
    m_touchArea->raise();
    place();
}

void WithVersionLabelOverlay::place()
{
    const QSize text = m_label->sizeHint();
    const QRect textRect(width() - text.width(), labelTop, text.width(), text.height());
    // For an overlay 400 wide and a text of 80 by 15, the text sits at (320, 10) and the area at
    // (270, -15) with a size of 155 by 90. The parts beyond the top and right edges are clipped by
    // the overlay.
    const QRect area = textRect.adjusted(-touchLeft, -touchAbove, touchRight, touchBelow);
    m_touchArea->setGeometry(area);
    // The label is a child of the touch area, so its position is relative to that area: always
    // (50, 25), whatever the width of the overlay.
    m_label->setGeometry(QRect(textRect.topLeft() - area.topLeft(), text));
}

void WithVersionLabelOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

InitPage::InitPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("initPage"));
    // Made without a parent, since the overlay built at the end adopts it.
    auto *surface = new QWidget();
    surface->setObjectName(QStringLiteral("initSurface"));
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, primaryColour());
    surface->setPalette(palette);
    auto *column = new QVBoxLayout(surface);
    column->addStretch();
    column->addWidget(makeLogo(startLogoAsset(), 96, surface), 0, Qt::AlignHCenter);
    column->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WithVersionLabelOverlay(surface, this));
}

BusyIndicator::BusyIndicator(const QString &label, const QString &detail, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("busyIndicator"));
    auto *column = new QVBoxLayout(this);
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    auto *circle = new widgets::ProgressCircle(10, 2, primaryColour(), this);
    circle->setObjectName(QStringLiteral("progressCircle"));
    circle->setFixedSize(10, 10);
    row->addWidget(circle);
    auto *text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("busyLabel"));
    row->addWidget(text);
    // Without a detail the row is centred and is the only content; with one, the stretch pushes
    // circle and label to the left and the wrapped detail goes below them.
    if (detail.isEmpty()) {
        row->setAlignment(Qt::AlignCenter);
        column->addLayout(row);
        return;
    }
    row->addStretch();
    column->addLayout(row);
    auto *more = new QLabel(detail, this);
    more->setObjectName(QStringLiteral("busyDetail"));
    more->setWordWrap(true);
    column->addWidget(more);
}

WithPseudoAppBar::WithPseudoAppBar(QWidget *child, bool showHeader, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("withPseudoAppBar"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showHeader) {
        m_header = new widgets::PseudoAppBarHeader({}, this);
        layout->addWidget(m_header);
    }
    layout->addWidget(child, 1);
}

} // namespace shell

#include "moc_shell_views.cpp"
