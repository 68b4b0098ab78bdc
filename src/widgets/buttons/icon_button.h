#pragma once

// Icon buttons: a glyph with a tool tip that calls its callback on press, and the small
// special-purpose buttons built on it.

#include "widgets/buttons/button_look.h"
#include "widgets/buttons/text_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/widget_hooks.h"

#include <QAbstractButton>
#include <QCoroTask>

#include <optional>

namespace widgets {

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(Glyph glyph, QColor color, const QString &toolTip, Callback onPressed, int iconSize = 20,
               QWidget *parent = nullptr);

    const Glyph &glyph() const { return m_glyph; }
    QColor iconColor() const { return m_color; }
    int iconSize() const { return m_iconSize; }
    void setGlyph(Glyph glyph);
    void setIconColor(QColor color);
    void setPadding(int padding);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The fill behind the icon, its colour and the shadow; the base draws none.
    virtual RoundButtonLook roundLook() const;

    Callback m_onPressed;

private:
    Glyph m_glyph;
    QColor m_color;
    int m_iconSize;
    int m_padding = 8;
};

// The eye that shows and hides a password: visibility_off while obscured, visibility
// otherwise, in black.
IconButton *obscureButton(bool obscured, Callback onPressed, QWidget *parent = nullptr);

// Copies the build, the connected server and the provided text to the clipboard; an empty
// provided text copies nothing.
class CopyButton final : public IconButton {
    Q_OBJECT
public:
    using TextProvider = std::function<QCoro::Task<QString>()>;
    explicit CopyButton(TextProvider provider, QWidget *parent = nullptr);

    // What a press does, for callers that await it.
    QCoro::Task<void> copy();

Q_SIGNALS:
    void copied();

private:
    TextProvider m_provider;
};

// The red question mark that opens the error dialog for `error`.
IconButton *questionMarkButton(meta::FailurePtr error, const QString &toolTip, DialogActions actions = {},
                               bool coalesce = true, QWidget *parent = nullptr);

// A tool-bar icon button; under the new brand round, filled while hovered unless muted. A
// muted button shows the forbidden cursor and still calls its callback.
class TertiaryCommonButton final : public IconButton {
    Q_OBJECT
public:
    struct Options {
        QString toolTip;
        Glyph icon;
        QColor iconColor;
        bool muted = false;
        std::optional<int> iconSize;
        std::optional<int> padding;
    };
    TertiaryCommonButton(Options options, Callback onPressed, QWidget *parent = nullptr);

    bool muted() const { return m_muted; }
    bool hovered() const { return m_hovered; }
    RoundButtonLook look() const { return roundLook(); }

protected:
    RoundButtonLook roundLook() const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_muted;
    bool m_hovered = false;
};

// An icon button that calls `onPressed` with the click cursor when enabled, and does nothing
// with the forbidden cursor otherwise.
class IconWithCursor final : public IconButton {
    Q_OBJECT
public:
    IconWithCursor(Glyph icon, Callback onPressed, const QString &toolTip, bool enabled, int size = 20,
                   QWidget *parent = nullptr);
};

} // namespace widgets
