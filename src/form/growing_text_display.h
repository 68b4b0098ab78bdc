#pragma once

#include <QColor>
#include <QLayoutItem>
#include <QMargins>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFont;
class QPainter;
class QTextLayout;
class QWidget;

namespace form {

class TextEditingController;
struct EditedText;

// What a `GrowingTextEdit` shows while nobody edits it: the controller's text in the same
// font, colours, wrapped lines and height (the same rule of a smallest and a largest number
// of lines), or the placeholder. It is a place in the layout of the widget that holds it (the
// host), which paints it and passes it its events: a form holds one per multi-line text input,
// and a widget of its own in each, shown, laid out, painted and destroyed, costs far more
// than a layout item (a real editor costs about as much as a whole row besides).
//
// The host makes the editor in the display's place the first time it is needed (see
// `SimpleTextEditingInput`); the display asks for it when its text, laid out at the width it
// is given, is taller than the editor's lines.
class GrowingTextDisplay final : public QLayoutItem {
public:
    // `needsEditor` is called (inside a layout pass, so the host makes the editor a turn later)
    // when the text at a new width overflows. `textColour`: in place of the host's text colour.
    GrowingTextDisplay(const TextEditingController &controller, QWidget *host, std::function<void()> needsEditor,
                       std::optional<QColor> textColour = std::nullopt);
    ~GrowingTextDisplay() override;

    // Whether the display can show `value` as the editor would: a selection, or a text with
    // more paragraphs than the editor shows lines (the editor scrolls it to the caret), needs
    // the editor.
    static bool canShow(const EditedText &value, int maximumLines);

    // maximumLines 0: no limit. With one line at most the text does not wrap.
    void setLineRange(int minimumLines, int maximumLines);
    void setInnerMargins(const QMargins &margins);
    void setPlaceholderText(const QString &text);

    // The lines the editor would show at the width it was last given.
    int shownLines() const;

    // The controller's value changed: false when the display cannot show it (the editor is
    // needed now); otherwise the display is laid out again and painted.
    bool textChanged();
    // The host's font changed.
    void fontChanged();
    void paint(QPainter &painter) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect &rect) override;
    QRect geometry() const override { return m_geometry; }
    bool isEmpty() const override { return false; }

private:
    // The host's font at the editor's size.
    QFont font() const;
    // Lays the text out at the width of the last geometry (none yet: one line per paragraph).
    void ensureLayout() const;
    int lineCount() const;
    // Whether the text has more lines than the editor shows.
    bool overflows() const;
    int heightForLines(int lines) const;
    // The host's layout takes the new height.
    void sizeChanged();
    void hostSizeChanged();

    const TextEditingController &m_controller;
    QWidget *m_host;
    std::function<void()> m_needsEditor;
    std::optional<QColor> m_textColour;
    QString m_placeholder;
    QMargins m_inner;
    QRect m_geometry;
    int m_minimumLines = 1;
    int m_maximumLines = 20;
    // The viewport width the editor lays its text out at; 0 before the first geometry.
    int m_layoutWidth = 0;
    mutable bool m_laidOut = false;
    mutable int m_lines = 1;
    // The font's line spacing; 0 until asked.
    mutable int m_lineSpacing = 0;
    // Shared with every display of the same paragraph, font, wrapping and width.
    mutable std::vector<std::shared_ptr<const QTextLayout>> m_paragraphs;
};

} // namespace form
