#pragma once

#include "map/style/style_models.h"

#include <QWidget>

namespace map {

// The grid of round swatches on a styler's colour page; a tap marks the swatch with a check
// mark and hands its colour on. The mark is the colour given at first, then the last tapped.
class ColourPicker final : public QWidget {
    Q_OBJECT
public:
    ColourPicker(QRgb current, std::function<void(QRgb)> onColour, QWidget *parent = nullptr);

    const ColourPickerModel &model() const { return m_model; }
    bool landscape() const;
    int columns() const { return ColourPickerModel::columns(landscape()); }
    // The swatch of colour `index` in the grid's coordinates (unscrolled), and the grid.
    QRect swatchRect(int index) const;
    QWidget *grid() const { return m_grid; }
    void tapSwatch(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class SwatchGrid;
    ColourPickerModel m_model;
    QWidget *m_grid = nullptr;
};

} // namespace map
