#include "widgets/display/wrapping_label.h"

#include <QEvent>
#include <QFont>
#include <QHash>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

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
