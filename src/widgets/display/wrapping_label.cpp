#include "widgets/display/wrapping_label.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace widgets {

namespace {

WrappingLabel::Settings settingsOf(const QLabel &label)
{
    return {.text = label.text(),
            .indent = label.indent(),
            .margin = label.margin(),
            .alignment = int(label.alignment()),
            .textFormat = int(label.textFormat()),
            .maximumWidth = label.maximumWidth(),
            .wordWrap = label.wordWrap()};
}

// Everything of a plain word-wrapped label that its measures depend on.
struct MeasureKey {
    WrappingLabel::Settings settings;
    QFont font;
    QMargins margins;
    int frameWidth = 0;
    int dpi = 0;
    const void *style = nullptr;

    bool operator==(const MeasureKey &) const = default;
};

// By the text and the font's size: equal keys are told apart by all the rest.
struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey &key) const
    {
        return qHashMulti(0, key.settings.text, key.font.pixelSize(), key.font.pointSizeF(), key.font.weight());
    }
};

// Enough for the labels of many forms; the table starts again once full.
constexpr std::size_t maximumMeasures = 4096;

} // namespace

struct WrappingLabelMeasures {
    QSize sizeHint;
    QSize minimumSizeHint;
    // (width, height) pairs, the latest first; width -1 is a free place.
    std::array<std::pair<int, int>, 12> heights;
    // The least width seen to fit the text on one line.
    int oneLineFrom = QWIDGETSIZE_MAX;
};

namespace {

// The measures stay where they are made (the table's nodes do not move) until the table
// starts again, which makes a new generation.
std::unordered_map<MeasureKey, WrappingLabelMeasures, MeasureKeyHash> &table()
{
    static std::unordered_map<MeasureKey, WrappingLabelMeasures, MeasureKeyHash> measures;
    return measures;
}

unsigned g_generation = 1;

MeasureKey keyOf(const QLabel &label)
{
    // QLabel measures a polished label: the style (sheet) may set its font.
    label.ensurePolished();
    return MeasureKey{.settings = settingsOf(label),
                      .font = label.font(),
                      .margins = label.contentsMargins(),
                      .frameWidth = label.frameWidth(),
                      .dpi = label.logicalDpiY(),
                      .style = label.style()};
}

// The measures of the label's text and look as they stand, made when first asked.
WrappingLabelMeasures &measuresOf(const QLabel &label)
{
    MeasureKey key = keyOf(label);
    auto &measures = table();
    auto found = measures.find(key);
    if (found != measures.end())
        return found->second;
    WrappingLabelMeasures made;
    made.heights.fill({-1, 0});
    made.sizeHint = label.QLabel::sizeHint();
    made.minimumSizeHint = label.QLabel::minimumSizeHint();
    if (measures.size() >= maximumMeasures) {
        measures.clear();
        ++g_generation;
    }
    return measures.emplace(std::move(key), made).first->second;
}

// A label with a picture or a buddy's mnemonic is measured as QLabel does.
bool measuredAsText(const QLabel &label) { return label.pixmap().isNull() && !label.buddy(); }

// A text laid out for painting in a width, as QPainter::drawText lays out a word-wrapped,
// left-aligned text: line after line on whole pixels, the font's leading between them. For
// each line, the height and width of the text down to it: a rect of less height draws the
// lines down to the first that reaches its bottom.
struct PaintedText {
    QTextLayout layout;
    std::vector<std::pair<qreal, qreal>> heightAndWidth;
};

struct PaintedTextKey {
    QString text;
    QFont font;
    int dpi = 0;
    int width = 0;

    bool operator==(const PaintedTextKey &) const = default;
};

struct PaintedTextKeyHash {
    std::size_t operator()(const PaintedTextKey &key) const
    {
        return qHashMulti(0, key.text, key.width, key.font.pixelSize(), key.font.pointSizeF(), key.font.weight());
    }
};

// Enough for the labels of many forms; the table starts again once full.
constexpr std::size_t maximumPaintedTexts = 4096;

const PaintedText &paintedText(const QString &text, const QFont &font, int dpi, int width)
{
    static std::unordered_map<PaintedTextKey, std::unique_ptr<PaintedText>, PaintedTextKeyHash> table;
    PaintedTextKey key{text, font, dpi, width};
    if (auto found = table.find(key); found != table.end())
        return *found->second;
    auto made = std::make_unique<PaintedText>();
    QTextLayout &layout = made->layout;
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax<qreal>(0, width));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = qMax(widest, line.naturalTextWidth());
        made->heightAndWidth.emplace_back(height, widest);
    }
    layout.endLayout();
    if (table.size() >= maximumPaintedTexts)
        table.clear();
    return *table.emplace(std::move(key), std::move(made)).first->second;
}

} // namespace

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { setWordWrap(true); }

WrappingLabelMeasures &WrappingLabel::measures() const
{
    Settings now = settingsOf(*this);
    if (!m_found.measures || m_found.generation != g_generation || !(m_found.settings == now)) {
        WrappingLabelMeasures *found = &measuresOf(*this);
        m_found = Found{.measures = found, .generation = g_generation, .settings = std::move(now)};
    }
    return *m_found.measures;
}

bool WrappingLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        m_found.measures = nullptr;
    return QLabel::event(event);
}

void WrappingLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_found.measures = nullptr;
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

bool WrappingLabel::paintsPlainText() const
{
    const QString &shown = text();
    if (shown.isEmpty() || !wordWrap() || buddy() || !isEnabled() || shown.isRightToLeft())
        return false;
    if (textFormat() != Qt::PlainText && (textFormat() != Qt::AutoText || Qt::mightBeRichText(shown)))
        return false;
    // A label that can take the focus or whose text can be selected paints through a text control.
    if (focusPolicy() != Qt::NoFocus ||
        (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)))
        return false;
    if (testAttribute(Qt::WA_StyleSheetTarget))
        return false;
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    if (align & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify))
        return false;
    // Characters QPainter::drawText replaces or reads as text variants.
    for (const QChar c : shown)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'\x9c')
            return false;
    return true;
}

void WrappingLabel::paintEvent(QPaintEvent *event)
{
    if (!paintsPlainText()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's paint: the frame, then the text in the contents less the margin and indent.
    QPainter painter(this);
    drawFrame(&painter);
    QRect cr = contentsRect();
    cr.adjust(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    int m = indent();
    if (m < 0 && frameWidth())
        m = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (m > 0) {
        if (align & Qt::AlignLeft)
            cr.setLeft(cr.left() + m);
        if (align & Qt::AlignTop)
            cr.setTop(cr.top() + m);
        if (align & Qt::AlignBottom)
            cr.setBottom(cr.bottom() - m);
    }
    if (cr.isEmpty())
        return;
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));

    const QRectF r(cr);
    const PaintedText &laidOut = paintedText(text(), painter.font(), painter.device()->logicalDpiY(), cr.width());
    std::size_t lines = 0;
    while (lines < laidOut.heightAndWidth.size()) {
        if (laidOut.heightAndWidth[lines++].first >= r.height())
            break;
    }
    const auto [height, width] = laidOut.heightAndWidth[lines - 1];
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    const bool clip = !r.contains(QRectF(r.x(), r.y() + yoff, width, height));
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < lines; ++i)
        laidOut.layout.lineAt(int(i)).draw(&painter, QPointF(r.x(), r.y() + yoff));
    if (clip)
        painter.restore();
}

QSize WrappingLabel::sizeHint() const
{
    return measuredAsText(*this) ? measures().sizeHint : QLabel::sizeHint();
}

QSize WrappingLabel::minimumSizeHint() const
{
    return measuredAsText(*this) ? measures().minimumSizeHint : QLabel::minimumSizeHint();
}

int WrappingLabel::heightForWidth(int width) const
{
    if (!measuredAsText(*this))
        return QLabel::heightForWidth(width);
    auto &known = measures();
    auto &heights = known.heights;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (heights[i].first == width) {
            const std::pair<int, int> found = heights[i];
            std::move_backward(heights.begin(), heights.begin() + i, heights.begin() + i + 1);
            heights[0] = found;
            return found.second;
        }
    }
    if (width >= known.oneLineFrom)
        return known.minimumSizeHint.height();
    const int oneLine = known.minimumSizeHint.height();
    const int height = QLabel::heightForWidth(width);
    // Found again: laying the text out may have measured other labels.
    auto &kept = measures();
    // QLabel's smallest height is that of its text laid out on one line.
    if (height <= oneLine)
        kept.oneLineFrom = std::min(kept.oneLineFrom, width);
    std::move_backward(kept.heights.begin(), kept.heights.end() - 1, kept.heights.end());
    kept.heights[0] = {width, height};
    return height;
}

} // namespace widgets

#include "moc_wrapping_label.cpp"
