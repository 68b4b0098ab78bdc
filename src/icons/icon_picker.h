#pragma once

// The icon picker: a header with the type drop-down ("Select Icon Type") and the search box
// ("Find Icon"), over a palette of the chosen set's glyphs. A tap on a glyph hands the host an
// icon of that glyph at `glyphSize` in `glyphColour`; the picker marks nothing itself.

#include "meta/values/color.h"
#include "meta/values/icon.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPainter;

namespace icons {

class IconPaletteModel;
// Draws the glyph `size` pixels high in the middle of `cell` with the painter's pen: a Font
// Awesome glyph through the client's Font Awesome font, any other only from its own family.
void paintIconGlyph(QPainter &painter, const QRectF &cell, const meta::IconGlyph &glyph, double size);

class IconPickerModel;

// The palette: square cells painted only for the rows in view, under a scroll bar always shown.
class IconPaletteView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit IconPaletteView(IconPaletteModel &model, QWidget *parent = nullptr);

    void setGlyphs(double glyphSize, QColor colour);
    // The cell of row `row` in viewport coordinates, scrolled.
    QRectF cellRect(int row) const;
    // The row under `point` (viewport coordinates); -1 for none.
    int rowAt(QPoint point) const;
    // How many cells the last paint drew.
    int paintedCells() const { return m_paintedCells; }

Q_SIGNALS:
    void tapped(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();

    IconPaletteModel &m_model;
    double m_glyphSize = 40;
    QColor m_colour;
    int m_pressed = -1;
    int m_paintedCells = 0;
};

class IconPicker final : public QWidget {
    Q_OBJECT
public:
    using OnIconSelected = std::function<void(const meta::Icon &)>;

    IconPicker(double glyphSize, OnIconSelected onIconSelected, meta::Color glyphColour, QWidget *parent = nullptr);
    ~IconPicker() override;

    // The host's redraw: the new size, callback and colour; type, search text and the shown
    // entries stay.
    void reconfigure(double glyphSize, OnIconSelected onIconSelected, meta::Color glyphColour);

    const IconPickerModel &model() const { return *m_model; }
    QWidget *typeSelector() const { return m_typeSelector; }
    QLineEdit *searchBox() const { return m_searchBox; }
    IconPaletteView *palette() const { return m_palette; }

private:
    void tap(int row);

    IconPickerModel *m_model;
    IconPaletteModel *m_rows;
    double m_glyphSize;
    OnIconSelected m_onIconSelected;
    meta::Color m_glyphColour;
    QWidget *m_typeSelector = nullptr;
    std::function<void(const QString &)> m_showType;
    QLineEdit *m_searchBox = nullptr;
    IconPaletteView *m_palette = nullptr;
};

} // namespace icons
