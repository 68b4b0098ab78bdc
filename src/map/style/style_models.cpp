/*
 * Holds the arithmetic and write rules behind the style picker: slider positions, preview
 * outlines, tab choice and the edits of the icon, line and shape pages. Each page model refers to
 * the shared StyleHolder, which must outlive it, and keeps a snapshot of one sub-style for
 * reverting. A change runs through StyleHolder::edit, which alters the style and then emits
 * edited, so listeners can read the finished state from the same holder. Displayed values mostly
 * pass through the valid... functions of the style extensions instead of being read raw.
 */
#include "map/style/style_models.h"

#include "meta/metadata/form_attribute.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/line_style_extensions.h"
#include "meta/values/shape_style_extensions.h"
#include "meta/values/style_extensions.h"
#include "meta/values/style_type.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cmath>

namespace map {

namespace {

// Field by field comparison. Callers pass sub-styles through their accessors, and an absent one
// reads as the empty default, so absent and present but empty count as the same.
bool sameMessage(const google::protobuf::Message &a, const google::protobuf::Message &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

// The opacity replaces the colour's own alpha; the two are not multiplied.
QRgb withOpacity(const meta::Color &colour, double opacity)
{
    meta::Color shown = colour;
    shown.alpha = opacity;
    return shown.argb();
}

} // namespace

// The signal is emitted on every call, even when the change left the style as it was. A directly
// connected slot runs before edit returns.
void StyleHolder::edit(const std::function<void(miravolt_api::Style &)> &change)
{
    change(m_style);
    Q_EMIT edited();
}

// On a scale from 10 to 40 the value 25 gives the fraction 0.5 and position 450; 50 is clamped to
// position 900. Unlike snapped, this keeps values that lie between two steps.
int SliderScale::position(double value) const
{
    // An empty or reversed range would divide by zero or turn the scale round, so it stands at 0.
    if (!(maximum > minimum))
        return 0;
    const double fraction = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    return int(std::lround(fraction * resolution));
}

// With 10 to 40 in 3 divisions, position 400 is 0.44 of the way, or 1.33 steps, which rounds to
// step 1 and returns 20. The divisions must be positive because the step is divided by them.
double SliderScale::snapped(int position) const
{
    const double fraction = std::clamp(double(position) / resolution, 0.0, 1.0);
    const double step = std::round(fraction * divisions);
    return minimum + step * (maximum - minimum) / divisions;
}

// The order is smallest first; VerticalSlider reverses it when it stacks the labels.
QStringList quarterLabels(bool selectorDialog)
{
    QStringList labels;
    for (const char *number : {"25", "50", "75", "100"})
        labels << (selectorDialog ? QString::fromLatin1(number) : QString::fromLatin1(number) + u'%');
    return labels;
}

const std::array<QRgb, 20> &colourPalette()
{
    static const std::array<QRgb, 20> colours{
        0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4,
        0xFF00BCD4, 0xFF009688, 0xFF4CAF50, lightGreen, lime,       0xFFFFEB3B, 0xFFFFC107,
        0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF9E9E9E, 0xFF607D8B, 0xFF000000,
    };
    return colours;
}

// The mark moves before the callback runs, so a callback that reads current() gets the new colour.
// The callback may be empty.
void ColourPickerModel::changeColor(QRgb colour)
{
    m_current = colour;
    if (m_onColour)
        m_onColour(colour);
}

// For the points (0, 0) and (10, 0) with step 4, the way out has discs at x = 0, 4 and 8 and
// leaves a carry of 2. The way back starts 2 in, giving x = 8 and 4, and the final disc goes on x
// = 10.
std::vector<QPointF> dottedDiscCentres(const std::vector<QPointF> &points, double step)
{
    std::vector<QPointF> centres;
    // A step of zero or less would never reach the end of an edge, and the last line needs at
    // least one point.
    if (points.empty() || !(step > 0))
        return centres;
    const std::size_t n = points.size();
    double carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = points[i];
        // The modulo makes the last edge run back to the first point. A single point thus forms an
        // edge of no length and ends up with one disc.
        const QPointF b = points[(i + 1) % n];
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length = std::sqrt(dx * dx + dy * dy);
        // A repeated point adds no length and passes the carry on.
        if (length == 0)
            continue;
        double t = carry;
        for (; t < length; t += step)
            centres.push_back(a + (b - a) * (t / length));
        // What the step overshoots is the offset into the next edge. An edge shorter than the
        // carry gets no disc and only reduces it: carry 3 on length 1 passes on 2.
        carry = t - length;
    }
    centres.push_back(points.back());
    return centres;
}

std::vector<QPointF> linePreviewPoints() { return {{190, 80}, {10, 80}}; }

// The square spans 67.5 to 192.5 across and 17.5 to 142.5 down, with teeth 20 deep. Corners appear
// twice because every edge is listed with both its ends; the repeated points have no length, so
// they do not disturb the spacing of a dotted border.
std::vector<QPointF> shapePreviewPoints()
{
    return {{67.5, 17.5},   {88.5, 37.5},   {88.5, 37.5},   {109.5, 17.5},  {109.5, 17.5}, {130.5, 37.5},
            {130.5, 37.5},  {151.5, 17.5},  {151.5, 17.5},  {172.5, 37.5},  {172.5, 37.5}, {192.5, 17.5},
            {192.5, 17.5},  {192.5, 142.5}, {192.5, 142.5}, {67.5, 142.5},  {67.5, 142.5}, {67.5, 17.5}};
}

// For 200 x 40 the corners lie at (20, 4) and (180, 36). The order runs down the left side, along
// the bottom, up the right and back, again with both ends of each edge.
std::vector<QPointF> sizedShapePoints(double w, double h)
{
    const QPointF topLeft(0.1 * w, 0.1 * h), bottomLeft(0.1 * w, 0.9 * h), bottomRight(0.9 * w, 0.9 * h),
        topRight(0.9 * w, 0.1 * h);
    return {topLeft, bottomLeft, bottomLeft, bottomRight, bottomRight, topRight, topRight, topLeft};
}

QRgb shapeFill(const miravolt_api::ShapeStyle &shape)
{
    return withOpacity(meta::ShapeStyleExtensions::validFillColor(shape), meta::ShapeStyleExtensions::validFillOpacity(shape));
}

QRgb lineColour(const miravolt_api::LineStyle &line) { return meta::LineStyleExtensions::validStrokeColor(line).argb(); }

// The picker's tabs.

const std::array<std::string, 3> &PickerRules::statusValues()
{
    static const std::array<std::string, 3> paths{"ProposedIconM4", "ExistingIconM4", "DisposedIconM4"};
    return paths;
}

// Either the input type or one of the three status paths is enough. The completed icon's path is
// not among them, so that attribute qualifies only by its input type. Null is no icon picker.
bool PickerRules::isIconPicker(const meta::FormAttribute *attribute)
{
    if (!attribute)
        return false;
    if (attribute->inputType() == std::string(meta::StyleType::iconStyle))
        return true;
    const auto &paths = statusValues();
    return std::find(paths.begin(), paths.end(), attribute->path()) != paths.end();
}

bool PickerRules::isCompletedIcon(const meta::FormAttribute *attribute)
{
    return attribute && attribute->path() == "CompletedIconM4";
}

// The order here must match tabTitles, and initialTab returns positions in it: 0 for Line, 1 for
// Icons, 2 for Shape.
std::vector<PickerRules::Tab> PickerRules::tabs(bool iconPicker)
{
    if (iconPicker)
        return {Tab::Icons};
    return {Tab::Line, Tab::Icons, Tab::Shape};
}

QStringList PickerRules::tabTitles(bool iconPicker)
{
    if (iconPicker)
        return {QStringLiteral("Icons")};
    return {QStringLiteral("Line"), QStringLiteral("Icons"), QStringLiteral("Shape")};
}

int PickerRules::initialTab(bool iconPicker, const std::string &styleType)
{
    if (iconPicker)
        return 0;
    if (styleType == meta::StyleType::iconStyle)
        return 1;
    if (styleType == meta::StyleType::shapeStyle)
        return 2;
    // Line styles, an empty type and unknown types all start on the first tab.
    return 0;
}

// The icon page.

namespace {

// The sub-styles by field number.
constexpr int fontStyleField = 1;
constexpr int shapeStyleField = 2;
constexpr int lineStyleField = 3;

// The numbers must stay those of the sub-style fields in the Style message; for a number without a
// field the lookup returns null, which reflection cannot work with.
const google::protobuf::FieldDescriptor *subStyle(int field)
{
    return miravolt_api::Style::descriptor()->FindFieldByNumber(field);
}

// Absence is copied as well: when the source lacks the sub-style, the target's is cleared. Without
// that, reverting to a style that had no icon would leave the new icon in place. CopyFrom replaces
// the old content and does not merge into it.
void copySubStyle(const miravolt_api::Style &from, miravolt_api::Style &to, int field)
{
    const auto *reflection = miravolt_api::Style::GetReflection();
    if (reflection->HasField(from, subStyle(field)))
        reflection->MutableMessage(&to, subStyle(field))->CopyFrom(reflection->GetMessage(from, subStyle(field)));
    else
        reflection->ClearField(&to, subStyle(field));
}

// The revert snapshot: the initial style's sub-style and its type.
miravolt_api::Style snapshot(const miravolt_api::Style &initial, int field)
{
    // Only one sub-style is kept, so a later restore leaves what the other pages edited alone.
    miravolt_api::Style revert;
    copySubStyle(initial, revert, field);
    if (initial.has_styletype())
        revert.set_styletype(initial.styletype());
    return revert;
}

// Restores the snapshot's sub-style and type.
void restore(miravolt_api::Style &style, const miravolt_api::Style &revert, int field)
{
    copySubStyle(revert, style, field);
    // The type is common to all pages, so reverting one page also takes back a type set by
    // another.
    if (revert.has_styletype())
        style.set_styletype(revert.styletype());
    else
        style.clear_styletype();
}

} // namespace

// The snapshot comes from the initial style passed in, not from the holder, whose style may
// already differ from it.
IconStylerModel::IconStylerModel(StyleHolder &holder, const miravolt_api::Style &initialStyle,
                                 miravolt_api::ObjectType objectType, bool completedIcon, bool selectorDialog)
    : m_holder(holder), m_revert(snapshot(initialStyle, fontStyleField)), m_objectType(objectType), m_completed(completedIcon),
      m_selectorDialog(selectorDialog)
{
}

void IconStylerModel::changeFont(const meta::Icon &icon)
{
    // Capturing by reference is enough here and in the other setters, because edit runs the change
    // before it returns.
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::font(style, icon); });
}

void IconStylerModel::changeFontColour(const meta::Color &colour)
{
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::fontColour(style, colour); });
}

void IconStylerModel::changeFontSize(double size)
{
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::fontSize(style, size); });
}

// Removing the font and setting the type happen in one edit, so listeners are told once and never
// see half of it. The style stays an icon style although it has no icon, and initialTab would
// still open the icon tab.
void IconStylerModel::clearFont()
{
    m_holder.edit([](miravolt_api::Style &style) {
        style.clear_fontstyle();
        style.set_styletype(std::string(meta::StyleType::iconStyle));
    });
}

void IconStylerModel::revertIcon()
{
    m_holder.edit([this](miravolt_api::Style &style) { restore(style, m_revert, fontStyleField); });
}

// An incomplete font style counts as no icon, which also disables clearing. Completeness is a
// separate test from the validity that enables the slider.
std::optional<meta::Icon> IconStylerModel::icon() const
{
    if (!meta::FontStyleExtensions::isComplete(style().fontstyle()))
        return std::nullopt;
    return meta::StyleExtensions::font(style());
}

meta::Color IconStylerModel::fontColour() const { return meta::FontStyleExtensions::validFontColor(style().fontstyle()); }

// Looks at the font sub-style only; a changed type alone does not enable reverting.
bool IconStylerModel::revertEnabled() const { return !sameMessage(style().fontstyle(), m_revert.fontstyle()); }

bool IconStylerModel::fontStyleValid() const { return meta::FontStyleExtensions::isValid(style().fontstyle()); }

// The four steps 10, 20, 30 and 40 are 25, 50, 75 and 100 percent of the maximum, in line with the
// labels.
SliderSpec IconStylerModel::slider() const
{
    return {{10, 40, 3}, quarterLabels(m_selectorDialog), QStringLiteral("Size (%)"), 14, fontStyleValid()};
}

double IconStylerModel::sliderValue() const { return meta::FontStyleExtensions::validFontSize(style().fontstyle()); }

// The line page.

LineStylerModel::LineStylerModel(StyleHolder &holder, const miravolt_api::Style &initialStyle, bool selectorDialog)
    : m_holder(holder), m_revert(snapshot(initialStyle, lineStyleField)), m_selectorDialog(selectorDialog)
{
}

int LineStylerModel::currentTypeIndex() const { return style().linestyle().isdotted() ? 1 : 0; }

// The first call fixes the entry, hence the mutable member in a const method. Later edits of the
// dotted flag made elsewhere do not move the selection; only selectedType does.
int LineStylerModel::selectedIndex() const
{
    if (!m_index)
        m_index = currentTypeIndex();
    return *m_index;
}

// The index is stored before the edit so that a listener calling selectedIndex gets the new entry.
// Any index other than 1 means solid.
void LineStylerModel::selectedType(int index)
{
    m_index = index;
    m_holder.edit([index](miravolt_api::Style &style) { meta::StyleExtensions::isDotted(style, index == 1); });
}

void LineStylerModel::changeLineColour(const meta::Color &colour)
{
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::strokeColor(style, colour); });
}

void LineStylerModel::changeStrokeWidth(double width)
{
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::strokeWidth(style, width); });
}

// The restore must come first because currentTypeIndex reads the restored style. Selecting it
// again also refreshes the remembered index, and edited is emitted twice in all.
void LineStylerModel::revertLine()
{
    m_holder.edit([this](miravolt_api::Style &style) { restore(style, m_revert, lineStyleField); });
    // Re-selecting the restored entry stores its valid copy as a line style.
    selectedType(currentTypeIndex());
}

bool LineStylerModel::revertEnabled() const { return !sameMessage(style().linestyle(), m_revert.linestyle()); }

QRgb LineStylerModel::strokeColour() const { return lineColour(style().linestyle()); }

double LineStylerModel::strokeWidth() const { return meta::LineStyleExtensions::validStrokeWidth(style().linestyle()); }

// Steps of 2.5, 5, 7.5 and 10, again quarters of the maximum. Unlike the icon slider it is always
// enabled.
SliderSpec LineStylerModel::slider() const
{
    return {{2.5, 10, 3}, quarterLabels(m_selectorDialog), QStringLiteral("Size (%)"), 14, true};
}

// The shape page.

ShapeStylerModel::ShapeStylerModel(StyleHolder &holder, const miravolt_api::Style &initialStyle, bool selectorDialog)
    : m_holder(holder), m_revert(snapshot(initialStyle, shapeStyleField)), m_selectorDialog(selectorDialog)
{
}

void ShapeStylerModel::changeShapeColour(const meta::Color &colour)
{
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::shapeFillColor(style, colour); });
}

void ShapeStylerModel::changeShapeOpacity(double opacity)
{
    m_holder.edit([&](miravolt_api::Style &style) { meta::StyleExtensions::shapeFillOpacity(style, opacity); });
}

void ShapeStylerModel::revertShape()
{
    m_holder.edit([this](miravolt_api::Style &style) { restore(style, m_revert, shapeStyleField); });
}

bool ShapeStylerModel::revertEnabled() const { return !sameMessage(style().shapestyle(), m_revert.shapestyle()); }

// The colour without the separate fill opacity; shapeFill combines the two for painting.
QRgb ShapeStylerModel::fillColour() const { return meta::ShapeStyleExtensions::validFillColor(style().shapestyle()).argb(); }

double ShapeStylerModel::fillOpacity() const { return meta::ShapeStyleExtensions::validFillOpacity(style().shapestyle()); }

SliderSpec ShapeStylerModel::slider() const
{
    QStringList labels;
    for (int i = 0; i <= 5; ++i)
        labels << QString::number(i * 20) + (m_selectorDialog ? QString() : QStringLiteral("%"));
    return {{0, 1, 9}, labels, QStringLiteral("Opacity (%)"), 12, true};
}

} // namespace map

#include "moc_style_models.cpp"
