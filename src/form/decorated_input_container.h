#pragma once

#include <QMargins>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <optional>

namespace form {

// The shared input box: a bottom line of black 12 % on white.
struct InputBoxDecoration {
    QRgb background;
    QRgb bottomLine;
    static InputBoxDecoration defaultInputBorder();
};

// A tappable box around an input: a 48-pixel row of the child and, with the drop-down flag,
// a grey drop-down arrow.
class DecoratedInputContainer final : public QWidget {
    Q_OBJECT
public:
    DecoratedInputContainer(QWidget *child, std::function<void()> onTap = {}, bool dropDown = false,
                            QMargins padding = QMargins(),
                            std::optional<InputBoxDecoration> decoration = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    InputBoxDecoration m_decoration;
};

// A card in `colour` holding the label above the input.
class InputFieldCard final : public QWidget {
    Q_OBJECT
public:
    InputFieldCard(QWidget *label, QWidget *input, std::optional<QRgb> colour = std::nullopt,
                   QWidget *parent = nullptr);

    QRgb colour() const { return m_colour; }
    void setColour(QRgb colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb m_colour;
};

} // namespace form
