#pragma once

// The rules of the map style picker and its stylers, free of widgets: the working style the
// pages share, the slider scales, the colour palette and its mark, which tabs the picker
// shows, and what each styler writes, enables and previews.

#include "meta/values/color.h"
#include "meta/values/icon.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QObject>
#include <QPointF>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class FormAttribute;
}

namespace map {

// The one Style every page of a picker edits in place. `edited` tells the other pages.
class StyleHolder final : public QObject {
    Q_OBJECT
public:
    explicit StyleHolder(miravolt_api::Style style = {}) : m_style(std::move(style)) {}

    const miravolt_api::Style &style() const { return m_style; }
    // Changes the style in place and tells every page.
    void edit(const std::function<void(miravolt_api::Style &)> &change);

Q_SIGNALS:
    void edited();

private:
    miravolt_api::Style m_style;
};

// A slider of `divisions` steps from `minimum` to `maximum`, shown on an integer scale of
// `resolution` positions so that a stored value between two steps stands where it is. A value
// outside the range stands at the nearer end.
struct SliderScale {
    double minimum = 0;
    double maximum = 1;
    int divisions = 1;
    static constexpr int resolution = 900;

    int position(double value) const;
    // The step nearest to a slider position.
    double snapped(int position) const;
};

// The slider of a styler: its scale, its labels (bottom to top), its caption and breadth.
struct SliderSpec {
    SliderScale scale;
    QStringList labels;
    QString caption;
    int labelPixelSize = 14;
    bool enabled = true;
};
// 150 in the floating picker, 75 on a full page.
inline int verticalSliderBreadth(bool selectorDialog) { return selectorDialog ? 150 : 75; }
// "25", "50", "75", "100" in the floating picker, with "%" on a full page.
QStringList quarterLabels(bool selectorDialog);

// The 20 swatches of every colour page, in order.
const std::array<QRgb, 20> &colourPalette();
inline constexpr QRgb lightGreen = 0xFF8BC34A;
inline constexpr QRgb lime = 0xFFCDDC39;
// The selection blue of the map.
inline constexpr QRgb selectionBlue = 0xFF3366FF;

// The mark of a colour page: the colour given when it is first shown, then only the last one
// tapped. Colours compare by their ARGB value.
class ColourPickerModel {
public:
    ColourPickerModel(QRgb current, std::function<void(QRgb)> onColour)
        : m_current(current), m_onColour(std::move(onColour))
    {
    }

    QRgb current() const { return m_current; }
    bool isMarked(QRgb colour) const { return colour == m_current; }
    // Marks the colour, then hands it on (also when it was marked already).
    void changeColor(QRgb colour);
    // 4 columns in a 360 px box upright, 10 in a 200 px box in a window wider than tall.
    static int columns(bool landscape) { return landscape ? 10 : 4; }
    static int boxHeight(bool landscape) { return landscape ? 200 : 360; }

private:
    QRgb m_current;
    std::function<void(QRgb)> m_onColour;
};

// The polygon outline points of a dotted border: a disc every `step` along the closed path,
// the rest carried over each corner, and one more disc on the last point.
std::vector<QPointF> dottedDiscCentres(const std::vector<QPointF> &points, double step);

// The preview line: (190, 80) to (10, 80).
std::vector<QPointF> linePreviewPoints();
// The shape preview's 18 points: a square with a zigzag top.
std::vector<QPointF> shapePreviewPoints();
// The 8 points of a rectangle inset by a tenth of `width` x `height`.
std::vector<QPointF> sizedShapePoints(double width, double height);

// Which tabs the picker shows and which comes first.
struct PickerRules {
    enum class Tab { Line, Icons, Shape };
    // The paths of the icons of proposed, existing and disposed objects.
    static const std::array<std::string, 3> &statusValues();
    static bool isIconPicker(const meta::FormAttribute *attribute);
    static bool isCompletedIcon(const meta::FormAttribute *attribute);
    static std::vector<Tab> tabs(bool iconPicker);
    static QStringList tabTitles(bool iconPicker);
    // The tab shown first for the working style's type.
    static int initialTab(bool iconPicker, const std::string &styleType);
};

// The icon page. Showing it writes nothing; only the user's actions change the style.
class IconStylerModel {
public:
    IconStylerModel(StyleHolder &holder, const miravolt_api::Style &initialStyle, miravolt_api::ObjectType objectType,
                    bool completedIcon, bool selectorDialog);

    const miravolt_api::Style &style() const { return m_holder.style(); }
    const miravolt_api::Style &revertStyle() const { return m_revert; }
    miravolt_api::ObjectType objectType() const { return m_objectType; }
    bool completedIcon() const { return m_completed; }

    void changeFont(const meta::Icon &icon);
    void changeFontColour(const meta::Color &colour);
    void changeFontSize(double size);
    void clearFont();
    void revertIcon();

    // The complete icon of the working style; none shows the object type's icon at 26 px.
    std::optional<meta::Icon> icon() const;
    meta::Color fontColour() const;
    bool clearEnabled() const { return icon().has_value(); }
    bool revertEnabled() const;
    // The slider and the colour page take input only while the font style is valid.
    bool fontStyleValid() const;
    SliderSpec slider() const;
    double sliderValue() const;
    static QStringList tabTitles() { return {QStringLiteral("Icons"), QStringLiteral("Icon Colour")}; }

private:
    StyleHolder &m_holder;
    miravolt_api::Style m_revert;
    miravolt_api::ObjectType m_objectType;
    bool m_completed;
    bool m_selectorDialog;
};

// The line page.
class LineStylerModel {
public:
    LineStylerModel(StyleHolder &holder, const miravolt_api::Style &initialStyle, bool selectorDialog);

    const miravolt_api::Style &style() const { return m_holder.style(); }
    const miravolt_api::Style &revertStyle() const { return m_revert; }
    static QStringList lineStyles() { return {QStringLiteral("Solid"), QStringLiteral("Dotted")}; }

    // 1 for a dotted line style, else 0.
    int currentTypeIndex() const;
    // The entry shown selected: read from the style once, then only by selectedType.
    int selectedIndex() const;
    void selectedType(int index);
    void changeLineColour(const meta::Color &colour);
    void changeStrokeWidth(double width);
    void revertLine();

    bool revertEnabled() const;
    bool dotted() const { return style().linestyle().isdotted(); }
    QRgb strokeColour() const;
    double strokeWidth() const;
    SliderSpec slider() const;
    static QStringList tabTitles() { return {QStringLiteral("Line Colour")}; }

private:
    StyleHolder &m_holder;
    miravolt_api::Style m_revert;
    bool m_selectorDialog;
    mutable std::optional<int> m_index;
};

// The shape page.
class ShapeStylerModel {
public:
    ShapeStylerModel(StyleHolder &holder, const miravolt_api::Style &initialStyle, bool selectorDialog);

    const miravolt_api::Style &style() const { return m_holder.style(); }
    const miravolt_api::Style &revertStyle() const { return m_revert; }

    void changeShapeColour(const meta::Color &colour);
    void changeShapeOpacity(double opacity);
    void revertShape();

    bool revertEnabled() const;
    QRgb fillColour() const;
    double fillOpacity() const;
    SliderSpec slider() const;
    static QStringList tabTitles() { return {QStringLiteral("Shape Colour")}; }

private:
    StyleHolder &m_holder;
    miravolt_api::Style m_revert;
    bool m_selectorDialog;
};

// The fill of a shape style with its valid opacity.
QRgb shapeFill(const miravolt_api::ShapeStyle &shape);
QRgb lineColour(const miravolt_api::LineStyle &line);

} // namespace map
