#pragma once

// Small display pieces many screens share: pills, status messages, the "No records found"
// panel and a handful of layout wrappers.

#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace widgets {

struct IconAndTextOptions {
    std::optional<int> pixelSize;
    std::optional<int> weight;
    std::optional<QColor> color;
    std::optional<int> maxLines;
    bool softWrap = true;
};

// A leading icon followed, 8 pixels on, by the text aligned centre-left.
class IconAndText final : public QWidget {
    Q_OBJECT
public:
    using TextOptions = IconAndTextOptions;
    IconAndText(QWidget *leadingIcon, const QString &text, TextOptions options = {}, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }

private:
    QLabel *m_label;
};

// A drop-down item text: the small title style, letter spacing 1, weight 700 when selected,
// else 400 at alpha 230; wraps over at most 3 lines.
class SimpleTextDropdownItem final : public QWidget {
    Q_OBJECT
public:
    SimpleTextDropdownItem(const QString &text, QWidget *icon, bool selected, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }

private:
    QLabel *m_label;
};

struct PillOptions {
    QColor backgroundColor = QColor::fromRgba(0x00000000);
    QWidget *leadingIcon = nullptr;
};
// A box of radius 5 filled and bordered by the background colour, the text in the medium
// title style and `color`.
QWidget *pill(const QString &text, const QColor &color, PillOptions options = {}, QWidget *parent = nullptr);

struct StatusMessageOptions {
    QColor backgroundColor = QColor::fromRgba(0x00000000);
    QColor color = QColor::fromRgba(0xFF000000);
    QWidget *leadingIcon = nullptr;
    std::function<void()> onTap;
    std::optional<QString> subtitle;
};
// A centred message with 20 pixels of padding, an optional icon and subtitle.
QWidget *statusMessage(const QString &text, StatusMessageOptions options = {}, QWidget *parent = nullptr);

// The rule of the ant: the text is "No records found" and the random draw below 1000 is 0.
bool shouldShowAnt(const QString &text, int draw);

// A random integer in [0, bound); tests inject their own.
using RandomSource = std::function<int(int bound)>;
RandomSource defaultRandomSource();

// The "No records found" panel on blue grey 100, now and then with the ant walking over it.
class NoRecords final : public QScrollArea {
    Q_OBJECT
public:
    explicit NoRecords(bool shrinkWrap = false, const RandomSource &random = defaultRandomSource(),
                       QWidget *parent = nullptr);
    bool showsAnt() const { return m_ant != nullptr; }

private:
    QLabel *m_ant = nullptr;
};

NoRecords *noRecords(bool shrinkWrap = false, QWidget *parent = nullptr);

// The text with a 4-pixel left border in the colour; padding 15 left, 5 above and below
// inside, and 15 left and right outside by default.
class BlockQuote final : public QWidget {
    Q_OBJECT
public:
    BlockQuote(QWidget *text, const QColor &color, std::optional<QMargins> outerPadding = std::nullopt,
               std::optional<QMargins> innerPadding = std::nullopt, QWidget *parent = nullptr);
};

// The child on the background, clipped to corners of radius 3 and framed by a 1.5-pixel
// border.
class BorderWrapper final : public QWidget {
    Q_OBJECT
public:
    BorderWrapper(QWidget *child, const QColor &borderColor, const QColor &backgroundColor, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor m_border;
    QColor m_background;
};

// The top padding a screen of `screen` gives the child: 25 pixels on a screen wider than
// high (0 with the desktop layout); none (the child as it is) otherwise.
std::optional<int> conditionalTopPadding(QSize screen, bool desktopLayout);

class ApplyConditionalPadding final : public QWidget {
    Q_OBJECT
public:
    explicit ApplyConditionalPadding(QWidget *child, QWidget *parent = nullptr);
    int topPadding() const;
};

// The style sheet of the default input decoration: white (black in dark brightness) with a
// 1-pixel bottom line in black at 12 % opacity.
QString defaultInputBorder(bool dark = false);

// An empty box of the height.
QWidget *AddSpacing(int height, QWidget *parent = nullptr);

} // namespace widgets
