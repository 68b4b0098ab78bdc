#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

namespace form {

class GrowingTextEdit;
class TextEditingController;
struct EditedText;

// What a `GrowingTextEdit` shows while nobody edits it, painted: the controller's text in the
// same font, colours, wrapped lines and height (the same rule of a smallest and a largest
// number of lines), or the placeholder. A form holds one per multi-line text input; a real
// editor costs about as much as a whole row besides.
//
// The first time the editor is needed (the focus, a mouse press, a key, a dragged item, a
// selection in the controller, a text taller than the editor's lines, an assistive tool asking
// about the display, or a caller asking through `editor()`), it is made by the given maker, takes this display's place in the layout and
// in the focus chain, gets the focus if the display had it, and receives the press that made
// it (and the moves and release of that press); the display then hides and goes.
class GrowingTextDisplay final : public QWidget {
    Q_OBJECT
public:
    // Makes the editor, a child of this display's parent, set up and bound to the controller.
    using EditorMaker = std::function<GrowingTextEdit *()>;

    GrowingTextDisplay(const TextEditingController &controller, EditorMaker makeEditor, QWidget *parent = nullptr);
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

    // The editor, made now if it was not yet.
    GrowingTextEdit *editor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The editor has taken the display's place (the display goes right after).
    void editorMade(QWidget *editor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;

private:
    GrowingTextEdit *makeEditor(Qt::FocusReason reason);
    void textChanged();
    void forwardMouse(QMouseEvent *event);
    void forwardToEditor(QEvent *event);
    // Lays the text out at the width of the last resize (none yet: one line per paragraph).
    void ensureLayout() const;
    int lineCount() const;
    // Whether the text has more lines than the editor shows.
    bool overflows() const;
    int heightForLines(int lines) const;

    const TextEditingController &m_controller;
    EditorMaker m_makeEditor;
    QPointer<GrowingTextEdit> m_editor;
    QString m_placeholder;
    QMargins m_inner;
    int m_minimumLines = 1;
    int m_maximumLines = 20;
    // The viewport width the editor lays its text out at; 0 before the first resize.
    int m_layoutWidth = 0;
    // The press that made the editor is still held (see makeEditor).
    bool m_handingOver = false;
    mutable bool m_laidOut = false;
    mutable int m_lines = 1;
    mutable std::vector<std::unique_ptr<QTextLayout>> m_paragraphs;
};

} // namespace form
