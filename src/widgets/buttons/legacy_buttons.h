#pragma once

// The older text buttons: the framed BuildButton and the tall filled primaryButton.

#include "widgets/buttons/text_button.h"

#include <QAbstractButton>

#include <optional>

namespace widgets {

// A text button in the focused text colour; with the desktop layout framed (height 30, a
// 1.2-pixel border of radius 5, margins 0, 10, 10, 10). Without a callback it is disabled.
class BuildButton final : public QAbstractButton {
    Q_OBJECT
public:
    BuildButton(const QString &label, Callback onPressed, const QString &key = QString(), QWidget *parent = nullptr);

    bool framed() const { return m_framed; }
    // Whether a press does anything: a callback is given and the button is enabled.
    bool pressable() const;
    std::optional<QColor> border() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Callback m_onPressed;
    bool m_framed;
};

// A button 45 high, its caption centred in white at 1.3 times the label-large size, filled
// by primaryButtonBackground.
class FilledButton final : public QAbstractButton {
    Q_OBJECT
public:
    FilledButton(const QString &caption, Callback onPressed, std::optional<QColor> color, QWidget *parent = nullptr);

    QColor background() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Callback m_onPressed;
    std::optional<QColor> m_color;
};

FilledButton *primaryButton(const QString &caption, Callback onPressed, std::optional<QColor> color = std::nullopt,
                            QWidget *parent = nullptr);

} // namespace widgets
