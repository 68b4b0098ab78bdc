#include "form/growing_text_display.h"

#include "form/text_editing_controller.h"

#include <QLayout>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace form {

namespace {

// A plain-text document's default margin around its text.
constexpr int kDocumentMargin = 4;

// The paragraphs a plain-text document makes of a text: it breaks at line feeds, carriage
// returns (a CR LF pair once) and paragraph separators.
struct ParagraphKey {
    QString text;
    QFont font;
    QTextOption::WrapMode wrap = QTextOption::NoWrap;
    qreal available = 0;

    bool operator==(const ParagraphKey &other) const
    {
        return text == other.text && wrap == other.wrap && available == other.available && font == other.font;
    }
};

struct ParagraphKeyHash {
    std::size_t operator()(const ParagraphKey &key) const
    {
        return qHashMulti(0, key.text, key.available, key.font.pixelSize(), int(key.wrap));
    }
};

// Enough for the texts of many forms; the table starts again once full.
constexpr std::size_t maximumParagraphs = 1024;

// A paragraph laid out in `available` pixels: line under line, each with its leading, on the
// document's margin. Kept for every display of the same paragraph, font, wrapping and width:
// a form opened again shows the same values, and shaping a text costs more than drawing it.
std::shared_ptr<const QTextLayout> laidOutParagraph(const QString &paragraph, const QFont &font,
                                                    const QTextOption &option, qreal available)
{
    static std::unordered_map<ParagraphKey, std::shared_ptr<const QTextLayout>, ParagraphKeyHash> table;
    ParagraphKey key{paragraph, font, option.wrapMode(), available};
    if (auto found = table.find(key); found != table.end())
        return found->second;
    auto layout = std::make_shared<QTextLayout>(paragraph, font);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal height = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        line.setPosition(QPointF(kDocumentMargin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout->endLayout();
    if (table.size() >= maximumParagraphs)
        table.clear();
    table.emplace(std::move(key), layout);
    return layout;
}

QStringList paragraphsOf(const QString &text)
{
    QStringList paragraphs;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar(0xfdd0) || ch == QChar(0xfdd1)) {
            paragraphs.append(current);
            current.clear();
        } else {
            current.append(ch);
        }
    }
    paragraphs.append(current);
    return paragraphs;
}

} // namespace

GrowingTextDisplay::GrowingTextDisplay(const TextEditingController &controller, QWidget *host,
                                       std::function<void()> needsEditor, std::optional<QColor> textColour)
    : m_controller(controller), m_host(host), m_needsEditor(std::move(needsEditor)), m_textColour(std::move(textColour))
{
}

GrowingTextDisplay::~GrowingTextDisplay() = default;

bool GrowingTextDisplay::canShow(const EditedText &value, int maximumLines)
{
    if (value.base != value.extent)
        return false;
    return maximumLines <= 0 || paragraphsOf(value.text).size() <= maximumLines;
}

void GrowingTextDisplay::setLineRange(int minimumLines, int maximumLines)
{
    m_minimumLines = std::max(1, minimumLines);
    m_maximumLines = maximumLines;
    m_laidOut = false;
    sizeChanged();
}

void GrowingTextDisplay::setInnerMargins(const QMargins &margins)
{
    m_inner = margins;
    sizeChanged();
}

void GrowingTextDisplay::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    m_host->update(m_geometry);
}

QFont GrowingTextDisplay::font() const
{
    QFont font = m_host->font();
    font.setPixelSize(14);
    return font;
}

int GrowingTextDisplay::lineCount() const
{
    ensureLayout();
    return m_lines;
}

int GrowingTextDisplay::shownLines() const
{
    const int lines = std::max(lineCount(), m_minimumLines);
    return m_maximumLines > 0 ? std::min(lines, m_maximumLines) : lines;
}

void GrowingTextDisplay::ensureLayout() const
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    m_paragraphs.clear();
    // An empty text is one empty line (most of a form's fields are empty); nothing is drawn of it.
    if (m_controller.text().isEmpty()) {
        m_lines = 1;
        return;
    }
    m_lines = 0;
    QTextOption option;
    option.setWrapMode(m_maximumLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal available = (m_layoutWidth > 0 ? qreal(m_layoutWidth) : qreal(INT_MAX)) - 2 * kDocumentMargin;
    const QFont shownFont = font();
    for (const QString &paragraph : paragraphsOf(m_controller.text())) {
        std::shared_ptr<const QTextLayout> layout = laidOutParagraph(paragraph, shownFont, option, available);
        m_lines += std::max(1, layout->lineCount());
        m_paragraphs.push_back(std::move(layout));
    }
}

int GrowingTextDisplay::heightForLines(int lines) const
{
    if (m_lineSpacing == 0)
        m_lineSpacing = QFontMetrics(font()).lineSpacing();
    return lines * m_lineSpacing + 2 * kDocumentMargin + m_inner.top() + m_inner.bottom();
}

QSize GrowingTextDisplay::sizeHint() const { return QSize(256, heightForLines(shownLines())); }

QSize GrowingTextDisplay::minimumSize() const { return QSize(40, heightForLines(shownLines())); }

// As wide as the layout makes it, as high as its lines.
QSize GrowingTextDisplay::maximumSize() const { return QSize(QLAYOUTSIZE_MAX, heightForLines(shownLines())); }

void GrowingTextDisplay::sizeChanged()
{
    invalidate();
    hostSizeChanged();
    m_host->update(m_geometry);
}

void GrowingTextDisplay::hostSizeChanged()
{
    // In the host's layout, or placed by the host alone.
    if (QLayout *layout = m_host->layout())
        layout->invalidate();
    else
        m_host->updateGeometry();
}

bool GrowingTextDisplay::textChanged()
{
    const EditedText &value = m_controller.value();
    const int before = m_laidOut ? shownLines() : -1;
    m_laidOut = false;
    if (value.base != value.extent || overflows())
        return false;
    if (shownLines() != before)
        sizeChanged();
    else
        m_host->update(m_geometry);
    return true;
}

void GrowingTextDisplay::fontChanged()
{
    m_laidOut = false;
    m_lineSpacing = 0;
    sizeChanged();
}

bool GrowingTextDisplay::overflows() const { return m_maximumLines > 0 && lineCount() > m_maximumLines; }

void GrowingTextDisplay::paint(QPainter &painter) const
{
    painter.save();
    const QRect viewport = m_geometry.marginsRemoved(m_inner);
    painter.setClipRect(viewport);
    painter.translate(viewport.topLeft());
    const QPalette &palette = m_host->palette();
    if (m_controller.text().isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            painter.setFont(font());
            painter.setPen(palette.placeholderText().color());
            painter.drawText(QRectF(0, 0, viewport.width(), viewport.height()).adjusted(kDocumentMargin, kDocumentMargin, 0, 0),
                             Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
        }
        painter.restore();
        return;
    }
    ensureLayout();
    painter.setPen(m_textColour ? *m_textColour : palette.text().color());
    QPointF offset(0, kDocumentMargin);
    for (const auto &paragraph : m_paragraphs) {
        if (offset.y() > viewport.height())
            break;
        paragraph->draw(&painter, offset);
        offset.ry() += paragraph->boundingRect().bottom();
    }
    painter.restore();
}

void GrowingTextDisplay::setGeometry(const QRect &rect)
{
    // Placed as a widget of this size policy would be: as high as its lines, in the middle
    // of a taller place.
    const QSize size = rect.size().boundedTo(maximumSize());
    const QRect placed(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                       size.width(), size.height());
    if (placed != m_geometry) {
        m_host->update(m_geometry);
        m_host->update(placed);
    }
    m_geometry = placed;
    const int width = std::max(0, placed.marginsRemoved(m_inner).width());
    if (width == m_layoutWidth)
        return;
    const int before = shownLines();
    m_layoutWidth = width;
    m_laidOut = false;
    if (overflows()) {
        // Wrapped at this width the text is taller than the editor; it scrolls in the editor.
        m_needsEditor();
        return;
    }
    if (shownLines() != before) {
        invalidate();
        hostSizeChanged();
    }
}

} // namespace form
