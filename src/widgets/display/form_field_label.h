#pragma once

// The label of a form field with its required mark and help text, and the card that holds a
// label above an input.

#include "widgets/display/wrapping_label.h"

#include "meta/runtime/clock.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace widgets {

// The text of a label: empty for a text of one blank, else the text and " *" when required.
QString formFieldLabelText(const QString &text, bool required);

// How a label shows its help text.
enum class HelpTextPlacement { None, UnderLabel, Icon };
HelpTextPlacement helpTextPlacement(const std::optional<QString> &helpText, bool showHelpTextSetting);

// The help icon: a tap shows the help text in the formatted text dialog.
class HelpTooltip final : public QWidget {
    Q_OBJECT
public:
    explicit HelpTooltip(QString helpText, QWidget *parent = nullptr);
    const QString &helpText() const { return m_helpText; }

private:
    QString m_helpText;
};

// A plain label (no help text) shows its text itself: one widget, as a form holds hundreds of
// them. Its action bar is a child placed at its right, vertically centred, the text's right
// margin widened by the bar's width: as a text in a label of its own laid out beside the bar
// (stretch 3, the bar aligned right and centred), without the second label and its layout. With
// help text the text is in a label of its own, laid out with them, and this label shows no text.
class FormFieldItemLabel final : public WrappingLabel {
    Q_OBJECT
public:
    struct Options {
        bool required = false;
        std::optional<QString> helpText;
        std::optional<QColor> color;
        // Owned by the label once given; left out (and deleted) in the compact view.
        QWidget *actionBar = nullptr;
        std::optional<QString> toolTip;
    };

    // Reads the compact-view and help-text settings once, when made.
    FormFieldItemLabel(const QString &text, Options options, QWidget *parent = nullptr);

    // The label with the text: this label itself when plain.
    QLabel *label() const { return m_label; }
    // The help text under the label; null unless it is shown there.
    QLabel *helpLabel() const { return m_helpLabel; }
    HelpTooltip *helpTooltip() const { return m_helpTooltip; }
    QWidget *actionBar() const { return m_actionBar; }
    // Shows `text` (with the required mark) in `color`, or in the theme's colour, in place.
    void restyle(const QString &text, bool required, const std::optional<QColor> &color);
    // Takes `actionBar` (owned) beside the text, laid out as in a label made with it. A label
    // that has a bar, or one of the compact view, deletes the new one.
    void setActionBar(QWidget *actionBar);

    // Sized by its own text when plain, else by the layout of its parts.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // A plain label takes the long press on its text itself (see watchLongPress), and follows
    // its bar's size.
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool plain() const { return m_label == this; }
    // A plain label's bar: a child of this label, placed by placeBar.
    void takeBar(QWidget *actionBar);
    // The room the bar takes beside a plain label's text: its size hint, none while it is
    // hidden and keeps no room (as a layout leaves out a hidden widget).
    QSize barRoom() const;
    // Widens the text's right margin by the bar's room and places the bar at the right,
    // vertically centred.
    void placeBar();
    // A long press on the text shows the tool tip in a snack bar: a plain label watches its own
    // presses (a form holds hundreds of labels, and a gesture object for each costs in making,
    // in every event the label gets, and in destroying it); a text in a label of its own gets a
    // press gesture.
    void watchLongPress();

    QLabel *m_label = nullptr;
    QLabel *m_helpLabel = nullptr;
    HelpTooltip *m_helpTooltip = nullptr;
    QWidget *m_actionBar = nullptr;
    QObject *m_longPress = nullptr;
    // The press held on a plain label, as the press gesture times it.
    meta::Timer m_hold;
    bool m_watchesOwnPresses = false;
    std::optional<QString> m_toolTip;
    QColor m_themeColour;
    bool m_compact = false;
    // A plain label's text measured with a text's own margins, for its size hint beside a bar.
    struct TextPartHint {
        QString text;
        QFont font;
        QSize hint;
    };
    mutable TextPartHint m_textPartHint;
};

// A card (elevation 1, 5 pixels below) with the label above the input.
class FormFieldItem final : public QWidget {
    Q_OBJECT
public:
    FormFieldItem(QWidget *label, QWidget *input, QWidget *parent = nullptr);
};

// A label of the text, not required.
FormFieldItemLabel *formCustomFieldLabel(const QString &text, QWidget *parent = nullptr);

} // namespace widgets
