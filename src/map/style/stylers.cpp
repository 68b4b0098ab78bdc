/*
 * Builds the icon, line and shape editing pages and keeps them in step with the working style.
 * Input goes one way: a button, slider, picker or tile calls a change, clear or revert method on
 * the page's model. Display comes back the other way: StyleHolder::edited triggers redraw, which
 * reads the model afresh and updates the preview, the slider and the enabled states. A constructor
 * calls redraw once at its end, because redraw uses the child widgets without null tests and needs
 * them built.
 */
#include "map/style/stylers.h"

#include "icons/icon_picker.h"
#include "lists/list_item_tile.h"
#include "map/style/colour_picker.h"
#include "map/style/style_previews.h"
#include "map/style/styler_frame.h"
#include "widgets/icons/object_type_icon.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace map {

namespace {

constexpr QRgb red = 0xFFF44336;
constexpr QRgb blue = 0xFF2196F3;

// Wraps a widget in a page without margins. The layout makes the child a child of the page, so the
// page owns it; the page itself has no parent yet and must be handed to a frame.
QWidget *single(QWidget *child)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return page;
}

// The glyph of the working style's icon at its size and colour.
class GlyphPreview final : public QWidget {
public:
    explicit GlyphPreview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("iconPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(60, 60);
    }
    // redraw passes the icon on every edit, also when only something else changed, so an equal
    // icon returns early and costs no repaint.
    void setIcon(std::optional<meta::Icon> icon)
    {
        if (icon == m_icon)
            return;
        m_icon = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_icon)
            return;
        QPainter painter(this);
        // An icon without a size is drawn at 40. The cap of 60 matches the widget's fixed side: a
        // size of 80 is drawn at 60, while 24 stays 24.
        paintStyleIcon(painter, rect(), *m_icon, std::min(60.0, m_icon->size.value_or(40)));
    }

private:
    std::optional<meta::Icon> m_icon;
};

meta::Color colourOf(QRgb argb) { return meta::Color::fromArgb(argb); }

} // namespace

IconStyler::IconStyler(StyleHolder &holder, miravolt_api::ObjectType objectType, const miravolt_api::Style &initialStyle,
                       bool selectorDialog, bool completedIcon, QWidget *parent)
    : StylerPage(holder, selectorDialog, parent), m_model(holder, initialStyle, objectType, completedIcon, selectorDialog)
{
    setObjectName(QStringLiteral("IconStyler"));
    auto *box = new PreviewBox(QSize(160, 160));
    m_clear = box->addCornerButton(Qt::TopLeftCorner, QStringLiteral("delete"), red, QStringLiteral("Clear"));
    m_revert = box->addCornerButton(Qt::TopRightCorner, QStringLiteral("autorenew"), blue, QStringLiteral("Revert"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model.clearFont(); });
    connect(m_revert, &QToolButton::clicked, this, [this] { m_model.revertIcon(); });
    // The glyph and the type icon share this 60 x 60 area, and redraw shows one or the other. The
    // area ignores the mouse because it is for display.
    auto *centre = new QWidget;
    centre->setFixedSize(60, 60);
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glyph = new GlyphPreview(centre);
    // An asset type shows as an asset; light brightness on the preview.
    const miravolt_api::ObjectType shown =
        objectType == miravolt_api::ObjectType_AssetType ? miravolt_api::ObjectType_Asset : objectType;
    m_typeIcon = new widgets::ObjectTypeIcon(shown, {.size = 26, .dark = false, .completed = completedIcon}, centre);
    m_typeIcon->setObjectName(QStringLiteral("objectTypeIcon"));
    // Centres the 26 px icon in the 60 px area: (60 - 26) / 2 = 17.
    m_typeIcon->move(17, 17);
    box->setCentre(centre);

    m_slider = new VerticalSlider(verticalSliderBreadth(selectorDialog), [this](double size) { m_model.changeFontSize(size); });
    m_iconPicker = new icons::IconPicker(40, [this](const meta::Icon &icon) { m_model.changeFont(icon); }, m_model.fontColour());
    m_colours = new ColourPicker(m_model.fontColour().argb(), [this](QRgb colour) { m_model.changeFontColour(colourOf(colour)); });
    m_colourPage = single(m_colours);
    m_colourPage->setObjectName(QStringLiteral("iconColourPage"));
    // The page owns the effect. redraw casts graphicsEffect() back to this type without a check,
    // so another kind of effect must not replace it.
    m_colourPage->setGraphicsEffect(new QGraphicsOpacityEffect(m_colourPage));
    m_frame = new StylerFrame({box}, m_slider, IconStylerModel::tabTitles(), {m_iconPicker, m_colourPage}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The signal comes from the shared holder and not from this page's own controls, so a change
    // made elsewhere to the same style also refreshes this page.
    connect(&m_holder, &StyleHolder::edited, this, &IconStyler::redraw);
    redraw();
}

void IconStyler::redraw()
{
    const std::optional<meta::Icon> icon = m_model.icon();
    m_clear->setEnabled(icon.has_value());
    m_revert->setEnabled(m_model.revertEnabled());
    // The header holds the glyph as a plain QWidget, since its class is local to this source. The
    // cast holds because the constructor assigns a GlyphPreview and nothing replaces it.
    static_cast<GlyphPreview *>(m_glyph)->setIcon(icon);
    m_glyph->setVisible(icon.has_value());
    m_typeIcon->setVisible(!icon);
    m_slider->present(m_model.slider(), m_model.sliderValue(), m_selectorDialog);
    // Hands the picker the current font colour again, as the colour may have changed since the
    // last redraw.
    m_iconPicker->reconfigure(40, [this](const meta::Icon &chosen) { m_model.changeFont(chosen); }, m_model.fontColour());
    const bool valid = m_model.fontStyleValid();
    // Without a valid font style the page fades to 0.3 and lets mouse events pass by; disabling
    // the picker as well keeps keyboard input out.
    static_cast<QGraphicsOpacityEffect *>(m_colourPage->graphicsEffect())->setOpacity(valid ? 1.0 : 0.3);
    m_colourPage->setAttribute(Qt::WA_TransparentForMouseEvents, !valid);
    m_colours->setEnabled(valid);
}

LineStyler::LineStyler(StyleHolder &holder, bool selectorDialog, const miravolt_api::Style &initialStyle, QWidget *parent)
    : StylerPage(holder, selectorDialog, parent), m_model(holder, initialStyle, selectorDialog)
{
    setObjectName(QStringLiteral("LineStyler"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("lineStyles"));
    list->setFixedSize(120, 160);
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(5, 5, 5, 5);
    const QStringList names = LineStylerModel::lineStyles();
    // The position in lineStyles() is the type's index: a click sends it to selectedType, and
    // redraw compares it with selectedIndex. m_entries must therefore keep the same order as the
    // names.
    for (int i = 0; i < names.size(); ++i) {
        auto *tile = new lists::ListItemTile({.title = names[i]}, [this, i] { m_model.selectedType(i); });
        tile->setObjectName(names[i]);
        entries->addWidget(tile);
        m_entries.push_back(tile);
    }
    entries->addStretch(1);

    auto *box = new PreviewBox(QSize(260, 160));
    m_revert = box->addCornerButton(Qt::TopRightCorner, QStringLiteral("autorenew"), blue, QStringLiteral("Revert"));
    connect(m_revert, &QToolButton::clicked, this, [this] { m_model.revertLine(); });
    m_preview = new PolygonView(QSize(200, 200));
    m_preview->setObjectName(QStringLiteral("linePreview"));
    auto *clip = new QWidget;
    // The height is what a 160 px box leaves inside its 10 px margin and 2 px border on both
    // sides: 160 - 2 * 12 = 136.
    clip->setFixedSize(200, 136);
    clip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setParent(clip);
    // The 200 px high view is moved up by (200 - 136) / 2 = 32, so its middle strip shows and the
    // clip cuts off 32 px above and below. The move must follow setParent, which puts a widget
    // back at (0, 0).
    m_preview->move(0, -32);
    box->setCentre(clip);

    m_slider = new VerticalSlider(verticalSliderBreadth(selectorDialog), [this](double width) { m_model.changeStrokeWidth(width); });
    m_colours = new ColourPicker(m_model.strokeColour(), [this](QRgb colour) { m_model.changeLineColour(colourOf(colour)); });
    m_frame = new StylerFrame({list, box}, m_slider, LineStylerModel::tabTitles(), {single(m_colours)}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(&m_holder, &StyleHolder::edited, this, &LineStyler::redraw);
    redraw();
}

void LineStyler::redraw()
{
    const int selected = m_model.selectedIndex();
    for (int i = 0; i < int(m_entries.size()); ++i) {
        auto *tile = static_cast<lists::ListItemTile *>(m_entries[std::size_t(i)]);
        // Starts from the tile's present content, so that changing weight and colour leaves the
        // title and the other fields as they were.
        lists::ListItemTileContent content = tile->content();
        content.titleWeight = i == selected ? 700 : 400;
        content.titleColor = i == selected ? QColor::fromRgba(blue) : QColor(Qt::black);
        tile->setContent(content);
    }
    m_revert->setEnabled(m_model.revertEnabled());
    m_preview->setPolygon(styledPolygon(m_model.style(), linePreviewPoints(), false));
    m_slider->present(m_model.slider(), m_model.strokeWidth(), m_selectorDialog);
}

ShapeStyler::ShapeStyler(StyleHolder &holder, bool selectorDialog, const miravolt_api::Style &initialStyle, QWidget *parent)
    : StylerPage(holder, selectorDialog, parent), m_model(holder, initialStyle, selectorDialog)
{
    setObjectName(QStringLiteral("ShapeStyler"));
    auto *box = new PreviewBox(QSize(260, 160));
    m_revert = box->addCornerButton(Qt::TopRightCorner, QStringLiteral("autorenew"), blue, QStringLiteral("Revert"));
    connect(m_revert, &QToolButton::clicked, this, [this] { m_model.revertShape(); });
    m_preview = new PolygonView(QSize(200, 200));
    m_preview->setObjectName(QStringLiteral("shapePreview"));
    auto *clip = new QWidget;
    // Fills the box inside margin and border: 260 - 24 = 236 wide and 160 - 24 = 136 high.
    clip->setFixedSize(236, 136);
    clip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setParent(clip);
    // Shifts the view left by 10 and up by 8. The clip then shows the view from x = 10 to its
    // right edge, which ends at 190 of the 236 px, and 136 of its rows starting at y = 8.
    m_preview->move(-10, -8);
    box->setCentre(clip, Qt::AlignLeft | Qt::AlignTop);

    m_slider = new VerticalSlider(verticalSliderBreadth(selectorDialog), [this](double opacity) { m_model.changeShapeOpacity(opacity); });
    m_colours = new ColourPicker(m_model.fillColour(), [this](QRgb colour) { m_model.changeShapeColour(colourOf(colour)); });
    m_frame = new StylerFrame({box}, m_slider, ShapeStylerModel::tabTitles(), {single(m_colours)}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(&m_holder, &StyleHolder::edited, this, &ShapeStyler::redraw);
    redraw();
}

// Brings the Revert button, the preview and the slider in line with the model after an edit.
void ShapeStyler::redraw()
{
    m_revert->setEnabled(m_model.revertEnabled());
    m_preview->setPolygon(styledPolygon(m_model.style(), shapePreviewPoints(), true));
    m_slider->present(m_model.slider(), m_model.fillOpacity(), m_selectorDialog);
}

} // namespace map

#include "moc_stylers.cpp"
