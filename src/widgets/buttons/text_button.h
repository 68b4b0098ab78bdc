#pragma once

// The three text-button kinds. A button without a callback is disabled: it shows its kind's
// disabled look and ignores presses; an enabled one calls its callback once per press.

#include "widgets/buttons/button_look.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace widgets {

using Callback = std::function<void()>;

class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(ButtonType type, const QString &label, Callback onPressed, QWidget *parent = nullptr);

    ButtonType type() const { return m_type; }
    bool isDisabled() const { return !m_onPressed; }
    // The state the button is drawn in now.
    ButtonState state() const;
    ButtonLook look() const
    {
        ButtonLook l = buttonLook(m_type, state());
        if (m_labelColor && !isDisabled())
            l.label = *m_labelColor;
        return l;
    }
    // Draws the label of an enabled button in `color` (a warning action's red text).
    void setLabelColor(QColor color)
    {
        m_labelColor = color;
        update();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    ButtonType m_type;
    Callback m_onPressed;
    std::optional<QColor> m_labelColor;
};

class PrimaryButton final : public TextButton {
    Q_OBJECT
public:
    PrimaryButton(const QString &label, Callback onPressed, QWidget *parent = nullptr)
        : TextButton(ButtonType::primary, label, std::move(onPressed), parent)
    {
    }
};

class SecondaryButton final : public TextButton {
    Q_OBJECT
public:
    SecondaryButton(const QString &label, Callback onPressed, QWidget *parent = nullptr)
        : TextButton(ButtonType::secondary, label, std::move(onPressed), parent)
    {
    }
};

class TertiaryButton final : public TextButton {
    Q_OBJECT
public:
    TertiaryButton(const QString &label, Callback onPressed, QWidget *parent = nullptr)
        : TextButton(ButtonType::tertiary, label, std::move(onPressed), parent)
    {
    }
};

// The button of a kind with the callback (none: disabled) and the label.
TextButton *NewBuildButton(const QString &label, Callback onPressed, ButtonType buttonType = ButtonType::primary,
                           QWidget *parent = nullptr);

} // namespace widgets
