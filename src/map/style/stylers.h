#pragma once

// The three pages of the style picker. Each edits the one working Style of its StyleHolder and
// redraws when any page changes it.

#include "map/style/style_models.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace icons {
class IconPicker;
}

namespace map {

class ColourPicker;
class PolygonView;
class StylerFrame;
class VerticalSlider;

// What every page shows in its frame: the Revert button, the slider and the colour page.
class StylerPage : public QWidget {
    Q_OBJECT
public:
    StylerPage(StyleHolder &holder, bool selectorDialog, QWidget *parent)
        : QWidget(parent), m_holder(holder), m_selectorDialog(selectorDialog)
    {
    }

    StylerFrame *frame() const { return m_frame; }
    QToolButton *revertButton() const { return m_revert; }
    VerticalSlider *slider() const { return m_slider; }
    ColourPicker *colourPicker() const { return m_colours; }

protected:
    StyleHolder &m_holder;
    bool m_selectorDialog;
    StylerFrame *m_frame = nullptr;
    QToolButton *m_revert = nullptr;
    VerticalSlider *m_slider = nullptr;
    ColourPicker *m_colours = nullptr;
};

// The icon, its colour and its size.
class IconStyler final : public StylerPage {
    Q_OBJECT
public:
    IconStyler(StyleHolder &holder, miravolt_api::ObjectType objectType, const miravolt_api::Style &initialStyle,
               bool selectorDialog, bool completedIcon, QWidget *parent = nullptr);

    IconStylerModel &model() { return m_model; }
    QToolButton *clearButton() const { return m_clear; }
    icons::IconPicker *iconPicker() const { return m_iconPicker; }
    // The colour page as shown: dimmed and closed to input without a valid font style.
    QWidget *colourPage() const { return m_colourPage; }
    // The object type's icon, shown while there is no complete icon.
    QWidget *objectTypeIcon() const { return m_typeIcon; }
    QWidget *iconPreview() const { return m_glyph; }

private:
    void redraw();

    IconStylerModel m_model;
    QToolButton *m_clear = nullptr;
    icons::IconPicker *m_iconPicker = nullptr;
    QWidget *m_colourPage = nullptr;
    QWidget *m_typeIcon = nullptr;
    QWidget *m_glyph = nullptr;
};

// Solid or dotted, the colour and the width of the line.
class LineStyler final : public StylerPage {
    Q_OBJECT
public:
    LineStyler(StyleHolder &holder, bool selectorDialog, const miravolt_api::Style &initialStyle, QWidget *parent = nullptr);

    LineStylerModel &model() { return m_model; }
    PolygonView *preview() const { return m_preview; }
    // The entries "Solid" and "Dotted".
    const std::vector<QWidget *> &lineStyleEntries() const { return m_entries; }

private:
    void redraw();

    LineStylerModel m_model;
    PolygonView *m_preview = nullptr;
    std::vector<QWidget *> m_entries;
};

// The fill colour and opacity of an area.
class ShapeStyler final : public StylerPage {
    Q_OBJECT
public:
    ShapeStyler(StyleHolder &holder, bool selectorDialog, const miravolt_api::Style &initialStyle, QWidget *parent = nullptr);

    ShapeStylerModel &model() { return m_model; }
    PolygonView *preview() const { return m_preview; }

private:
    void redraw();

    ShapeStylerModel m_model;
    PolygonView *m_preview = nullptr;
};

} // namespace map
