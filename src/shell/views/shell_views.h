#pragma once

// The small views the shell's pages share: the version label overlay, the start page, the
// busy row, the header wrapper and the colours of the brand.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <chrono>

namespace meta {
class TimerHandle;
}

namespace shell {

// The primary colour of the brand in force.
QColor primaryColour();
// The logo asset path under the brand in force: the white one for coloured bars, else the
// one for white surfaces.
QString headerLogoAsset();
QString startLogoAsset();

// A picture asset (SVG) at its natural aspect ratio, `height` pixels high.
QWidget *makeLogo(const QString &asset, int height, QWidget *parent);

// How long a press on the version label lasts before it counts as a long press.
inline constexpr std::chrono::milliseconds longPressDuration{500};

// The child with, over its top-right corner, the build version; a tap opens the log file,
// a long press the settings.
class WithVersionLabelOverlay : public QWidget {
    Q_OBJECT

public:
    explicit WithVersionLabelOverlay(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The touch area: the text with 50 pixels left and below, 25 above and right.
    QWidget *touchArea() const { return m_touchArea; }
    QLabel *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_child;
    QWidget *m_touchArea;
    QLabel *m_label;
};

// The start page while the session status is unknown: the logo over the primary colour.
class InitPage : public QWidget {
    Q_OBJECT

public:
    explicit InitPage(QWidget *parent = nullptr);
};

// A row of a small progress circle (10 by 10, stroke 2) and the label; centred without detail.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    BusyIndicator(const QString &label, const QString &detail = {}, QWidget *parent = nullptr);
};

// A white surface holding, when `showHeader` is set, the pseudo app bar header at its natural
// height and below it the child filling the rest.
class WithPseudoAppBar : public QWidget {
    Q_OBJECT

public:
    WithPseudoAppBar(QWidget *child, bool showHeader, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Null without the header.
    QWidget *header() const { return m_header; }

private:
    QWidget *m_child;
    QWidget *m_header = nullptr;
};

} // namespace shell
