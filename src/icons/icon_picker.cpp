/*
 * Builds the icon picker, a type selector and a search box above a scrolling grid of glyphs, and
 * paints the grid. Choices and typed text go to the picker model; its signals update the row
 * model, whose own signals make the view recompute its scroll range and repaint. A click travels
 * back as a row number: the view emits tapped, and the picker asks its model for the icon at that
 * row and passes it to the callback. This works because a row means the same entry in both models.
 * The view stores no cell positions but derives the layout from the viewport width and row count
 * whenever it needs it.
 */
#include "icons/icon_picker.h"

#include "icons/font_awesome_glyph.h"
#include "icons/font_awesome_glyphs.h"
#include "icons/icon_palette_model.h"
#include "icons/icon_palette_rules.h"
#include "icons/icon_picker_model.h"
#include "icons/icon_type_selector.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_data.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace icons {

namespace {

constexpr int headerBoxHeight = 60;
constexpr int margin = 10;

// The look of the lists' plain scroll bar: 12 wide, a grey 400 thumb on a white track.
const char *scrollBarStyle = "QScrollBar:vertical { background: white; width: 12px; margin: 0; }"
                             "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 6px; min-height: 24px; }"
                             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: white; }";

QColor qColour(const meta::Color &colour)
{
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop.
    return QColor::fromRgba(colour.argb());
}

// One of the header's two boxes: filled with black at alpha 0x0A, a grey bottom border 2
// wide, top corners of radius 5.
class HeaderBox final : public QWidget {
public:
    explicit HeaderBox(QWidget *content, QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(headerBoxHeight);
        auto *layout = new QHBoxLayout(this);
        // The 2 at the bottom keeps the content clear of the border painted there.
        layout->setContentsMargins(8, 0, 8, 2);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QPainterPath path;
        path.moveTo(box.bottomLeft());
        path.lineTo(box.left(), box.top() + 5);
        // Arc angles are in degrees counter-clockwise from three o'clock, so starting at 180 with
        // a sweep of -90 runs clockwise from the left side to the top. The box of 10 by 10 gives
        // the radius of 5.
        path.arcTo(QRectF(box.left(), box.top(), 10, 10), 180, -90);
        path.lineTo(box.right() - 5, box.top());
        path.arcTo(QRectF(box.right() - 10, box.top(), 10, 10), 90, -90);
        path.lineTo(box.bottomRight());
        path.closeSubpath();
        // The top byte is the alpha: 0x0A is 10 of 255, about 4 % black.
        painter.fillPath(path, QColor::fromRgba(0x0A000000));
        painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), QColor::fromRgba(0xFF9E9E9E));
    }
};

// A fade over the palette from one edge: the dialog background at the edge, down to 0.1
// opacity at 2.5 % of the height, and 0.1 opacity over the rest. Clicks pass through.
class GradientOverlay final : public QWidget {
public:
    GradientOverlay(Qt::Edge edge, QWidget *parent) : QWidget(parent), m_edge(edge)
    {
        setObjectName(edge == Qt::TopEdge ? QStringLiteral("gradientOverlayTop")
                                          : QStringLiteral("gradientOverlayBottom"));
        // Each overlay covers the whole palette, so without this it would take the presses meant
        // for the cells and the scroll bar beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor edgeColour = widgets::MiravoltTheme::of(this).theme().dialog.background;
        QColor rest = edgeColour;
        // Scales the colour's own alpha, so a background that is already half transparent ends at
        // 0.05, not 0.1.
        rest.setAlphaF(float(edgeColour.alphaF() * paletteFadeRestOpacity));
        const double reach = paletteFadeExtent(height());
        const bool top = m_edge == Qt::TopEdge;
        // At height 400 the reach is 10: the top fade runs from 0 to 10 and the bottom one from
        // 400 up to 390. Beyond its end a gradient repeats its last colour by default, which fills
        // the rest of the palette.
        QLinearGradient fade(0, top ? 0 : height(), 0, top ? reach : height() - reach);
        fade.setColorAt(0, edgeColour);
        fade.setColorAt(1, rest);
        painter.fillRect(rect(), fade);
    }

private:
    Qt::Edge m_edge;
};

// The palette with its two fades laid over it.
class PaletteArea final : public QWidget {
public:
    PaletteArea(IconPaletteView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        view->setParent(this);
        m_top = new GradientOverlay(Qt::TopEdge, this);
        m_bottom = new GradientOverlay(Qt::BottomEdge, this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // No layout manages these three, so they are sized here. Each raise() puts its widget on
        // top, so the loop's order leaves the view lowest and both fades above it.
        for (QWidget *child : {static_cast<QWidget *>(m_view), m_top, m_bottom}) {
            child->setGeometry(rect());
            child->raise();
        }
    }

private:
    QWidget *m_view;
    QWidget *m_top;
    QWidget *m_bottom;
};

} // namespace

// Draws one glyph centred in the cell with the painter's current pen, so the caller sets the
// colour first. The painter keeps the font set here.
void paintIconGlyph(QPainter &painter, const QRectF &cell, const meta::IconGlyph &glyph, double size)
{
    char32_t codePoint = char32_t(glyph.codePoint);
    QFont font;
    if (glyph.fontPackage == fontAwesomePackage) {
        // The Font Awesome glyphs draw through the client's own Font Awesome font.
        const widgets::Glyph drawn = drawnGlyph(glyph);
        // Code point and font are taken from the same result, since a code point has meaning only
        // together with its font.
        codePoint = drawn.codePoint;
        font.setFamily(widgets::iconFontFamily(drawn.font));
        // Size 24 gives int(20.64) = 20 pixels. The minimum of 1 is there because QFont rejects a
        // pixel size of zero or less.
        font.setPixelSize(std::max(1, int(size * 0.86)));
    } else {
        // Another family draws only from a font of that family: without one registered the
        // font engine draws its missing glyph, never a look-alike from another icon font.
        font.setFamily(QString::fromStdString(glyph.fontFamily.value_or(std::string())));
        font.setPixelSize(std::max(1, int(size)));
        font.setStyleStrategy(QFont::NoFontMerging);
    }
    painter.setFont(font);
    const QRectF square(cell.center().x() - size / 2, cell.center().y() - size / 2, size, size);
    // fromUcs4 writes a code point above U+FFFF as a surrogate pair, which a single QChar could
    // not hold.
    painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
}

IconPaletteView::IconPaletteView(IconPaletteModel &model, QWidget *parent) : QAbstractScrollArea(parent), m_model(model)
{
    setObjectName(QStringLiteral("iconPalette"));
    setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the viewport's width, and with it the column count, independent
    // of how many rows there are. A bar that came and went could change the layout that made it
    // appear.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setObjectName(QStringLiteral("verticalScrollbar"));
    verticalScrollBar()->setStyleSheet(QString::fromLatin1(scrollBarStyle));
    viewport()->setAutoFillBackground(false);
    // After any change a row number may stand for another entry, so a press in progress is
    // dropped; otherwise its release could select an icon the user never pressed.
    const auto changed = [this] {
        m_pressed = -1;
        relayout();
    };
    // The range is renewed first, then the view returns to the top. Inserted and removed rows skip
    // that return, so a search keeps the scroll position as far as the new range allows.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this, changed] {
        changed();
        verticalScrollBar()->setValue(0);
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, changed);
}

void IconPaletteView::setGlyphs(double glyphSize, QColor colour)
{
    m_glyphSize = glyphSize;
    m_colour = colour;
    // A repaint is enough: cell sizes come from the viewport's width, not from the glyph size.
    viewport()->update();
}

QRectF IconPaletteView::cellRect(int row) const
{
    const PaletteLayout layout = PaletteLayout::of(viewport()->width(), m_model.rowCount());
    // Content coordinates become viewport coordinates by taking off the scroll offset; rowAt()
    // adds it back for the opposite way.
    return layout.cellRect(row).translated(0, -verticalScrollBar()->value());
}

int IconPaletteView::rowAt(QPoint point) const
{
    const PaletteLayout layout = PaletteLayout::of(viewport()->width(), m_model.rowCount());
    return layout.cellAt(QPointF(point) + QPointF(0, verticalScrollBar()->value()));
}

void IconPaletteView::relayout()
{
    const PaletteLayout layout = PaletteLayout::of(viewport()->width(), m_model.rowCount());
    QScrollBar *bar = verticalScrollBar();
    // With a viewport 300 wide and 100 high, 12 entries make 3 rows of 44 with two gaps of 10, a
    // height of 152 and a range of 0 to 52. Rounding the height up keeps a last fraction of a
    // pixel reachable, and content shorter than the viewport gives 0.
    bar->setRange(0, std::max(0, int(std::ceil(layout.contentHeight())) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    // One step scrolls by about one row, cell and gap together.
    bar->setSingleStep(std::max(1, int(layout.rowPitch())));
    viewport()->update();
}

void IconPaletteView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The new width can change the column count and the new height the page, so the scroll range
    // is worked out again.
    relayout();
}

void IconPaletteView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaletteLayout layout = PaletteLayout::of(viewport()->width(), m_model.rowCount());
    const double top = verticalScrollBar()->value();
    // Counted afresh in each paint, so it tells how many cells the latest one drew.
    m_paintedCells = 0;
    const int lastRow = layout.lastRowIn(top, viewport()->height());
    // Visits only the rows the viewport touches, so the cost of a paint depends on the visible
    // area and not on the size of the set.
    for (int row = layout.firstRowIn(top); row <= lastRow; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            const int index = row * layout.columns + column;
            // The last row may be partly filled: 12 cells in 5 columns leave its last three places
            // empty.
            if (index >= layout.count)
                break;
            const QRectF cell = layout.cellRect(index).translated(0, -top);
            if (index == m_pressed)
                painter.fillRect(cell, widgets::MiravoltTheme::of(this).theme().splashColor);
            painter.setPen(m_colour);
            paintIconGlyph(painter, cell, *m_model.entry(index).glyph, m_glyphSize);
            ++m_paintedCells;
        }
    }
}

void IconPaletteView::mousePressEvent(QMouseEvent *event)
{
    // A press in a gap, past the last cell or with another button stores -1, which no release can
    // turn into a tap.
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    viewport()->update();
}

void IconPaletteView::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is cleared before the signal goes out, so a slot that changes the palette or opens
    // another window finds no press pending.
    const int pressed = std::exchange(m_pressed, -1);
    viewport()->update();
    // Only a release over the cell that was pressed counts: pressing row 7 and letting go over row
    // 8 emits nothing.
    if (pressed >= 0 && event->button() == Qt::LeftButton && rowAt(event->position().toPoint()) == pressed)
        Q_EMIT tapped(pressed);
}

// The initializer of m_rows reads *m_model, so m_model has to be declared before it in the class.
// Both models have the picker as their parent, which deletes them.
IconPicker::IconPicker(double glyphSize, OnIconSelected onIconSelected, meta::Color glyphColour, QWidget *parent)
    : QWidget(parent), m_model(new IconPickerModel(this)), m_rows(new IconPaletteModel(*m_model, this)),
      m_glyphSize(glyphSize), m_onIconSelected(std::move(onIconSelected)), m_glyphColour(glyphColour)
{
    setObjectName(QStringLiteral("iconPicker"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);

    IconTypeSelector selector = makeIconTypeSelector(
        {.types = IconPickerModel::iconTypes(),
         .value = m_model->selectedIconType(),
         .hint = QStringLiteral("Select Icon Type"),
         .onChanged =
             [this](std::optional<QString> type) {
                 m_model->chooseType(type);
                 // Shows the type the model now holds, which need not be the one asked for. The
                 // setter is stored only after the selector has been made, so a change reported
                 // earlier finds it empty and skips this.
                 if (m_showType)
                     m_showType(m_model->selectedIconType());
             }},
        nullptr);
    m_typeSelector = selector.widget;
    m_typeSelector->setObjectName(QStringLiteral("iconTypeSelector"));
    m_showType = std::move(selector.setValue);

    m_searchBox = new QLineEdit;
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    m_searchBox->setFrame(false);
    m_searchBox->setPlaceholderText(QStringLiteral("Find Icon"));
    m_searchBox->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QPalette colours = m_searchBox->palette();
    // A transparent base lets the tinted fill of the surrounding header box show through the line
    // edit.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, theme.focusedTextColor());
    colours.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFF9E9E9E));
    m_searchBox->setPalette(colours);
    m_searchBox->addAction(QIcon(widgets::glyphPixmap(drawnGlyph(font_awesome::search), 17, theme.focusedTextColor())),
                           QLineEdit::LeadingPosition);
    // The palette follows every change of the box's content, a mere move of the cursor too.
    const auto search = [this] { m_model->searchChanged(m_searchBox->text()); };
    // One keystroke can fire several of these signals. Each call passes the box's whole current
    // text, so a repeated call sends the same search again and not a partial one.
    connect(m_searchBox, &QLineEdit::textChanged, this, search);
    connect(m_searchBox, &QLineEdit::cursorPositionChanged, this, search);
    connect(m_searchBox, &QLineEdit::selectionChanged, this, search);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("iconPickerHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(margin, margin, margin, margin);
    headerRow->setSpacing(margin);
    // Equal stretch factors let the two boxes share the header's width. Each HeaderBox takes its
    // content as a child through its layout.
    headerRow->addWidget(new HeaderBox(m_typeSelector, header), 1);
    headerRow->addWidget(new HeaderBox(m_searchBox, header), 1);

    // Created without a parent; PaletteArea adopts it below, so it is deleted with the picker's
    // other widgets.
    m_palette = new IconPaletteView(*m_rows);
    m_palette->setGlyphs(m_glyphSize, qColour(m_glyphColour));
    connect(m_palette, &IconPaletteView::tapped, this, &IconPicker::tap);
    auto *paletteBox = new QWidget;
    auto *paletteMargins = new QVBoxLayout(paletteBox);
    // There is no bottom margin, so the palette and its lower fade reach the picker's bottom edge.
    paletteMargins->setContentsMargins(margin, margin, margin, 0);
    paletteMargins->addWidget(new PaletteArea(m_palette, paletteBox), 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header needs 80 in height, a box of 60 and margins of 10 above and below. The palette
    // has the only stretch in this column and takes what remains.
    column->addWidget(header);
    column->addWidget(paletteBox, 1);
}

IconPicker::~IconPicker() = default;

void IconPicker::reconfigure(double glyphSize, OnIconSelected onIconSelected, meta::Color glyphColour)
{
    // Only the glyph size, callback and colour change; the chosen type, search text and scroll
    // position stay. tap() reads these members at the time of the click, so the next tap already
    // uses the new values.
    m_glyphSize = glyphSize;
    m_onIconSelected = std::move(onIconSelected);
    m_glyphColour = glyphColour;
    m_palette->setGlyphs(m_glyphSize, qColour(m_glyphColour));
}

void IconPicker::tap(int row)
{
    // The negative test comes first, because a negative row cast to std::size_t would become a
    // huge number.
    if (row < 0 || std::size_t(row) >= m_model->shownCount())
        return;
    const meta::Icon icon = m_model->iconAt(std::size_t(row), m_glyphSize, m_glyphColour);
    // A picker without a callback ignores the tap.
    if (m_onIconSelected)
        m_onIconSelected(icon);
}

} // namespace icons

#include "moc_icon_picker.cpp"
