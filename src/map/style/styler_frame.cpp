/*
 * Assembles the layout the styler pages have in common: previews and a slider in a centred row,
 * with a tab bar and its stacked pages below. A stored value enters the slider through present,
 * which moves the handle silently; a movement of the handle leaves through moveTo, which snaps it
 * and calls onMoved. PreviewBox positions its content and corner buttons by hand, without a
 * layout, whenever one is added or the box is resized.
 */
#include "map/style/styler_frame.h"

#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/apply_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace map {

namespace {

constexpr int sliderLength = 200;

const char *tabBarStyle =
    "QTabBar { background: transparent; }"
    "QTabBar::tab { color: black; padding: 10px; margin: 0; background: transparent;"
    "  border: 1px solid transparent; border-bottom: none; }"
    "QTabBar::tab:selected { background: #CDE8FF; border-color: rgba(158, 158, 158, 77); }"
    "QTabBar::tab:hover:!selected { background: #E5F3FF; }";

} // namespace

PolygonView::PolygonView(QSize size, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("polygonPreview"));
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An equal polygon is dropped without a repaint, so callers may set it after every edit. The
// painter's polygon is fixed at construction, so a different one needs a new painter.
void PolygonView::setPolygon(Polygon polygon)
{
    if (polygon == m_painter.polygon())
        return;
    m_painter = PolygonPainter(std::move(polygon));
    update();
}

void PolygonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(painter, size());
}

VerticalSlider::VerticalSlider(int breadth, std::function<void(double)> onMoved, QWidget *parent)
    : QWidget(parent), m_onMoved(std::move(onMoved)), m_slider(new QSlider(Qt::Vertical, this)),
      m_scale(new QWidget(this)), m_caption(new QLabel(this))
{
    setObjectName(QStringLiteral("verticalSlider"));
    setFixedSize(breadth, sliderLength);
    m_slider->setObjectName(QStringLiteral("styleSlider"));
    m_slider->setRange(0, SliderScale::resolution);
    // A third of the range is 300 positions, which is one step on a scale of 3 divisions and three
    // steps on one of 9.
    m_slider->setPageStep(SliderScale::resolution / 3);
    m_caption->setObjectName(QStringLiteral("sliderCaption"));
    m_caption->setWordWrap(true);
    // The slider and its labels are allotted 75 px. A breadth of 150 leaves 75 for the caption, a
    // breadth of 75 leaves none.
    m_caption->setMaximumWidth(std::max(0, breadth - 75));
    auto *scale = new QVBoxLayout(m_scale);
    scale->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_slider);
    row->addWidget(m_scale);
    row->addWidget(m_caption, 1);
    // valueChanged covers dragging, keys and the wheel alike, so they all get snapped in moveTo.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) { moveTo(position); });
}

void VerticalSlider::present(const SliderSpec &spec, double value, bool selectorDialog)
{
    // Must be compared before m_spec is overwritten. The label widgets are rebuilt only when the
    // texts differ, so labelPixelSize takes effect only then.
    const bool relabel = spec.labels != m_spec.labels;
    m_spec = spec;
    {
        // Without the blocker, showing a stored value would run moveTo, which would snap it and
        // report it as a user's change.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(spec.scale.position(value));
    }
    m_slider->setEnabled(spec.enabled);
    m_caption->setText(spec.caption);
    m_caption->setVisible(selectorDialog);
    if (relabel) {
        QLayout *scale = m_scale->layout();
        // takeAt passes the item to the caller, and deleting a layout item does not delete its
        // widget, so both go. For a stretch, widget() is null and the first delete does nothing.
        while (QLayoutItem *item = scale->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Top to bottom: the largest first.
        for (auto it = spec.labels.rbegin(); it != spec.labels.rend(); ++it) {
            auto *label = new QLabel(*it, m_scale);
            label->setObjectName(QStringLiteral("sliderLabel"));
            QFont font = label->font();
            font.setPixelSize(spec.labelPixelSize);
            label->setFont(font);
            // A stretch before every label but the first spreads them evenly, with the first at
            // the top and the last at the bottom.
            if (it != spec.labels.rbegin())
                static_cast<QVBoxLayout *>(scale)->addStretch(1);
            scale->addWidget(label);
        }
    }
}

QStringList VerticalSlider::labels() const { return m_spec.labels; }

// isVisibleTo answers for the caption's own state even while the window is not yet shown, when
// isVisible would be false.
QString VerticalSlider::caption() const { return m_caption->isVisibleTo(this) ? m_caption->text() : QString(); }

// On a scale from 10 to 40 in 3 divisions, a move to 400 snaps to the value 20, puts the handle at
// 300 and reports 20.
void VerticalSlider::moveTo(int position)
{
    if (!m_slider->isEnabled())
        return;
    const double value = m_spec.scale.snapped(position);
    {
        // Setting the handle would emit valueChanged and enter this method again.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(m_spec.scale.position(value));
    }
    // Called last, when the handle already stands on its step.
    if (m_onMoved)
        m_onMoved(value);
}

// The extra 20 px put a margin of 10 on each side of the border, whose outer edge has the
// requested size.
PreviewBox::PreviewBox(QSize size, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewBox"));
    setFixedSize(size + QSize(20, 20));
}

QToolButton *PreviewBox::addCornerButton(Qt::Corner corner, const QString &glyph, QRgb colour, const QString &tooltip)
{
    auto *button = new QToolButton(this);
    // The name comes from the tooltip: "Clear" would give "clearButton". Code or tests that find a
    // button by name depend on the tooltip text.
    button->setObjectName(tooltip.toLower() + QStringLiteral("Button"));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    QIcon icon;
    icon.addPixmap(widgets::glyphPixmap(widgets::materialIcon(glyph), 24, QColor::fromRgba(colour)), QIcon::Normal);
    icon.addPixmap(widgets::glyphPixmap(widgets::materialIcon(glyph), 24, QColor::fromRgba(0x61000000)), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    m_buttons.emplace_back(corner, button);
    place();
    return button;
}

// The box becomes the content's parent and thus its owner. Lowering it keeps the corner buttons on
// top.
void PreviewBox::setCentre(QWidget *content, Qt::Alignment alignment)
{
    m_content = content;
    m_alignment = alignment;
    content->setParent(this);
    content->lower();
    place();
}

void PreviewBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(11, 11, -11, -11), 10, 10);
}

void PreviewBox::resizeEvent(QResizeEvent *) { place(); }

void PreviewBox::place()
{
    const QRect inner = rect().adjusted(12, 12, -12, -12);
    if (m_content) {
        // The content's present size is used, so it must be sized before it is handed over; a
        // later change of its size does not by itself centre it again.
        const QSize size = m_content->size();
        QPoint at = inner.topLeft();
        // QRect::center rounds down for even widths, and the added 1 makes up for it. In a box 120
        // wide the centre is 59, so content 40 wide goes to 40, with 40 px left on each side.
        if (m_alignment & Qt::AlignHCenter)
            at.setX(inner.center().x() - size.width() / 2 + 1);
        if (m_alignment & Qt::AlignVCenter)
            at.setY(inner.center().y() - size.height() / 2 + 1);
        m_content->move(at);
    }
    for (auto &[corner, button] : m_buttons) {
        const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
        button->move(right ? inner.right() - 36 : inner.left(), inner.top());
        button->raise();
    }
}

QTabBar *makeStyleTabBar(const QStringList &titles, QWidget *parent)
{
    auto *bar = new QTabBar(parent);
    bar->setObjectName(QStringLiteral("styleTabs"));
    // Tabs keep their natural width, and scroll buttons appear when they do not fit.
    bar->setExpanding(false);
    bar->setDrawBase(false);
    bar->setUsesScrollButtons(true);
    bar->setStyleSheet(QString::fromLatin1(tabBarStyle));
    for (const QString &title : titles)
        bar->addTab(title);
    return bar;
}

// Tabs and pages are matched by index alone, so both lists need the same order and length. Adding
// the widgets to the layouts makes the frame their parent.
StylerFrame::StylerFrame(const std::vector<QWidget *> &previews, VerticalSlider *slider, const QStringList &tabs,
                         const std::vector<QWidget *> &pages, QWidget *parent)
    : QWidget(parent), m_tabBar(nullptr), m_pages(new QStackedWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *panel = new QHBoxLayout;
    panel->addStretch(1);
    for (QWidget *preview : previews)
        panel->addWidget(preview, 0, Qt::AlignVCenter);
    panel->addWidget(slider, 0, Qt::AlignVCenter);
    panel->addStretch(1);
    column->addLayout(panel);

    m_tabBar = makeStyleTabBar(tabs, this);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(10, 0, 10, 0);
    tabRow->addWidget(m_tabBar);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    column->setSpacing(0);

    m_pages->setObjectName(QStringLiteral("stylerPages"));
    // The selector with the object name limits the line to the stack; a bare rule would also reach
    // the widgets inside the pages.
    m_pages->setStyleSheet(QStringLiteral("#stylerPages { border-top: 1px solid rgba(158, 158, 158, 77); }"));
    for (QWidget *page : pages)
        m_pages->addWidget(page);
    column->addWidget(m_pages, 1);
    // No first synchronisation is needed: the bar selects its first tab and the stack its first
    // page as they are added.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}

} // namespace map

#include "moc_styler_frame.cpp"
