#pragma once

// A word-wrapped label whose sizes are measured once for every label of the same text and look.
// The layouts ask a wrapped label for its sizes and its height for a few widths in turn, and
// QLabel lays its text out anew for each answer (several times for its size hints). A form
// shows hundreds of labels, and every record opened in the same form shows the same ones: the
// answers are kept in one table shared by all labels, by the text and everything of the label
// that its measures depend on. A text never takes more lines at a greater width, so once it fits
// on one line at some width, every greater width is answered without laying it out.
//
// A plain text is painted as QLabel paints it, from a laid-out text kept in a table shared by
// all labels (by the text, font and width): painting a form's labels laid each text out anew.

#include <QLabel>
#include <QString>

namespace widgets {

struct WrappingLabelMeasures;

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public:
    // The settings of a label that its measures depend on and that no event tells it of (its
    // font, style, margins and screen each send one).
    struct Settings {
        QString text;
        int indent = 0;
        int margin = 0;
        int alignment = 0;
        int textFormat = 0;
        int maximumWidth = 0;
        bool wordWrap = false;

        bool operator==(const Settings &) const = default;
    };

private:
    // The shared measures this label found last, and its settings then; an event of the others
    // makes it look again.
    struct Found {
        WrappingLabelMeasures *measures = nullptr;
        unsigned generation = 0;
        Settings settings;
    };
    WrappingLabelMeasures &measures() const;
    // Whether QLabel would paint the text as one plain, word-wrapped, left-aligned text with
    // the style's item text (no rich text, mnemonic, text control, style sheet rule or
    // disabled look): those labels are painted from the shared table.
    bool paintsPlainText() const;

    mutable Found m_found;
};

} // namespace widgets
