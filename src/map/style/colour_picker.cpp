/*
 * Shows the colour palette as a scrollable grid of round swatches and passes a tapped colour to
 * the model. The grid widget itself never moves: it paints shifted up by the scroll bar's value,
 * and hit testing adds the same value back, so the two must stay in step. The number of columns
 * depends on whether the window is wider than high, so a resize of the picker recomputes the box
 * height as well as the scroll range.
 */
#include "map/style/colour_picker.h"

#include "lists/with_scrollbar.h"
#include "widgets/icons/icon_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace map {

namespace {

constexpr int gap = 5;
// Inset of a disc within its cell. Neighbouring discs are thus 15 pixels apart: 5 inside each cell
// and a gap of 5 between them.
constexpr int margin = 5;

} // namespace

// The painted swatches, scrolled by the bar beside them.
class SwatchGrid final : public QWidget {
public:
    SwatchGrid(ColourPicker &picker, QScrollBar *bar) : m_picker(picker), m_bar(bar)
    {
        setObjectName(QStringLiteral("colourSwatches"));
        setCursor(Qt::PointingHandCursor);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }

    // Side of a square cell. With 5 columns in a width of 300 it is (300 - 20) / 5 = 56; any
    // remainder stays free at the right. The lower bound of 1 keeps the size positive while the
    // grid is still very narrow.
    int cell() const
    {
        const int columns = m_picker.columns();
        return std::max(1, (width() - gap * (columns - 1)) / columns);
    }
    // With 5 columns and cells of 56, index 7 falls in column 2 of row 1, at x = 122 and y = 61.
    QRect swatch(int index) const
    {
        const int columns = m_picker.columns();
        const int size = cell();
        return {(index % columns) * (size + gap), (index / columns) * (size + gap), size, size};
    }
    void relayout()
    {
        // Rounds up so that a partly filled last row counts: 18 colours in 5 columns give 22 / 5 =
        // 4 rows. With cells of 56 the content is 4 * 56 + 3 * 5 = 239 high, and a grid 150 high
        // can scroll by 89.
        const int rows = (int(colourPalette().size()) + m_picker.columns() - 1) / m_picker.columns();
        const int content = rows * cell() + (rows - 1) * gap;
        m_bar->setRange(0, std::max(0, content - height()));
        m_bar->setPageStep(height());
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, -m_bar->value());
        const auto &colours = colourPalette();
        for (int i = 0; i < int(colours.size()); ++i) {
            const QRectF disc = QRectF(swatch(i)).adjusted(margin, margin, -margin, -margin);
            // The shadow is the swatch's own colour at 80 percent of its opacity, one pixel larger
            // on each side and shifted by (1, 2). It is drawn first so that the disc lies on top.
            QColor shadow = QColor::fromRgba(colours[std::size_t(i)]);
            shadow.setAlphaF(shadow.alphaF() * 0.8f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            painter.drawEllipse(disc.translated(1, 2).adjusted(-1, -1, 1, 1));
            painter.setBrush(QColor::fromRgba(colours[std::size_t(i)]));
            painter.drawEllipse(disc);
            if (m_picker.model().isMarked(colours[std::size_t(i)])) {
                // The tick is half as wide as the disc: a cell of 56 has a disc of 46 and a tick
                // of 23.
                const int size = int(std::min(disc.width(), disc.height()) * 0.5);
                const QPixmap tick = widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("done")), size, Qt::white);
                painter.drawPixmap(QPointF(disc.center().x() - size / 2.0, disc.center().y() - size / 2.0), tick);
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint() + QPoint(0, m_bar->value());
        for (int i = 0; i < int(colourPalette().size()); ++i) {
            const QRectF disc = QRectF(swatch(i)).adjusted(margin, margin, -margin, -margin);
            // Testing the ellipse instead of the cell makes taps in the gaps and cell corners do
            // nothing.
            QPainterPath round;
            round.addEllipse(disc);
            if (round.contains(at)) {
                m_picker.tapSwatch(i);
                return;
            }
        }
    }

private:
    ColourPicker &m_picker;
    QScrollBar *m_bar;
};

ColourPicker::ColourPicker(QRgb current, std::function<void(QRgb)> onColour, QWidget *parent)
    : QWidget(parent), m_model(current, std::move(onColour))
{
    setObjectName(QStringLiteral("ColourPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    auto *scroll = new lists::WithScrollbar([this](QScrollBar *bar) {
        auto *grid = new SwatchGrid(*this, bar);
        m_grid = grid;
        return grid;
    });
    scroll->setMaximumWidth(1000);
    layout->addWidget(scroll, 0, Qt::AlignTop);
    // Starts with the height for portrait; resizeEvent() sets the one that suits the window.
    scroll->setFixedHeight(ColourPickerModel::boxHeight(false));
}

// Judges the window, not the picker, whose own shape says little about the screen. A square window
// counts as portrait.
bool ColourPicker::landscape() const
{
    const QWidget *top = window();
    return top && top->width() > top->height();
}

QRect ColourPicker::swatchRect(int index) const { return static_cast<SwatchGrid *>(m_grid)->swatch(index); }

// `index` is not checked and must lie within colourPalette(). The repaint moves the tick to the
// new colour.
void ColourPicker::tapSwatch(int index)
{
    m_model.changeColor(colourPalette()[std::size_t(index)]);
    m_grid->update();
}

void ColourPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (auto *scroll = findChild<lists::WithScrollbar *>())
        scroll->setFixedHeight(ColourPickerModel::boxHeight(landscape()));
    // A turn of the window can change the column count while the grid keeps its size, and then no
    // resize event reaches the grid. The scroll range is therefore recomputed here too.
    static_cast<SwatchGrid *>(m_grid)->relayout();
}

} // namespace map

#include "moc_colour_picker.cpp"
