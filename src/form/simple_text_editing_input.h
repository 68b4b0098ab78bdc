#pragma once

#include "form/text_input_configuration.h"

#include <QMargins>
#include <QRect>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <QBoxLayout>
#include <QLabel>
class QLineEdit;
class QPlainTextEdit;

namespace form {

class EditorBinding;
class GrowingTextDisplay;
class GrowingTextEdit;
class TextEditingController;

// The one text editor every text-like input draws: a selectable read-only display, a
// single-line editor (obscured for secrets) or an editor growing from 1 to 20 lines, with
// the prefix icon, the suffix, the formatters of the value type, and the length counter.
// Reads and writes only the given controller, which belongs to the caller.
// Puts `block` and the widgets inside it right after `anchor` in the focus chain, in their
// present order, as if they had been made where the anchor was (a widget made joins its
// window's chain at the end).
void placeAfterInFocusChain(QWidget *anchor, QWidget *block);

class SimpleTextEditingInput : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool obscure = false;
        std::optional<QMargins> padding;
        bool singleLine = false;
        QString hintText;
        // A multi-line editor is painted by the input until first needed (see
        // GrowingTextDisplay): the focus, a press on the text, a key, a dragged item, a
        // selection in the controller, a text taller than the editor's lines, an assistive
        // tool asking about the input, or a caller asking through `editor()` makes it. It is
        // made in the text's place in the layout and the focus chain, takes the focus the
        // input had, and receives the press that made it (and the moves and release of that
        // press).
        bool deferEditor = false;
    };

    SimpleTextEditingInput(TextEditingController &controller, TextInputConfiguration configuration,
                           Options options, QWidget *parent = nullptr);
    SimpleTextEditingInput(TextEditingController &controller, TextInputConfiguration configuration,
                           QWidget *parent = nullptr)
        : SimpleTextEditingInput(controller, std::move(configuration), Options{}, parent)
    {
    }

    ~SimpleTextEditingInput() override;

    void setConfiguration(TextInputConfiguration configuration);
    const TextEditorRules &rules() const { return m_rules; }

    // The editor widget: a QLineEdit, a GrowingTextEdit, or the read-only QLabel. A deferred
    // multi-line editor is made now if it was not yet.
    QWidget *editor() const;
    // The length counter; null for a field without a length limit.
    QLabel *counter() const { return m_counter; }
    bool editorHasFocus() const;
    // Whether the input paints its text while its editor is not yet made.
    bool showsPaintedText() const { return m_display != nullptr; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the painted text lies in the input (empty without one).
    QRect paintedTextRect() const;

Q_SIGNALS:
    void focusChanged(bool focused);
    // A deferred editor has taken the painted text's place.
    void editorMade(QWidget *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    void build();
    QMargins padding() const;
    // The painted text, in `row` (or placed by the input itself without one), after `anchor`
    // in the focus chain.
    void makeDisplay(QBoxLayout *row, QWidget *anchor, int inner);
    // The deferred editor, made now in the painted text's place if it was not yet.
    GrowingTextEdit *makeDeferredEditor(Qt::FocusReason reason);
    // A mouse event on the painted text (or during the press that made the editor) goes to
    // the editor's text area; false when the event is not the editor's.
    bool forwardMouse(QMouseEvent *event);
    void showPaintedText(bool shown);
    void rememberParts();
    GrowingTextEdit *makeGrowingEditor(bool late);
    void setLook(QWidget *view) const;
    void setUpEditor(QWidget *editor);
    void refreshFocusRules();
    void edit(const struct EditedText &edited);

    TextEditingController &m_controller;
    TextEditorRules m_rules;
    Options m_options;
    QPointer<QWidget> m_editor;
    // The painted text: an item of the input's layout, which owns it, or (the text alone)
    // placed by the input, which owns it then.
    GrowingTextDisplay *m_display = nullptr;
    std::unique_ptr<GrowingTextDisplay> m_ownDisplay;
    bool m_built = false;
    // The widget the painted text follows in the focus chain (the prefix icon, or the input).
    QPointer<QWidget> m_displayAnchor;
    // The row of the layout that holds the painted text.
    QPointer<QBoxLayout> m_displayRow;
    // The press that made the editor is still held (see makeDeferredEditor).
    bool m_handingOver = false;
    QPointer<QLabel> m_readOnlyText;
    QPointer<QLabel> m_counter;
    // The widgets the present configuration made.
    std::vector<QPointer<QWidget>> m_parts;
};

} // namespace form
