#pragma once

#include "form/text_editing_controller.h"
#include "form/text_formatters.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace form {

// The kind of keyboard a cell asks for; an e-mail keyboard keeps only address characters
// where the cell's user says so.
enum class KeyboardType { Default, Text, Multiline, Number, EmailAddress };

// Indent, nesting and weight of a grid cell.
struct TextCellIndentAndFontWeight {
    bool indentFirstCellInNestedRow = false;
    bool isInsideNestedRow = false;
    bool isBold = false;
};

struct TextFieldCellOptions {
    QString hintText;
    TextFormatters inputFormatters;
    bool isCenterAlign = false;
    bool isReadOnly = false;
    bool isRightAlign = false;
    // -1: no limit and no counter.
    int maxLength = -1;
    // None: the plain growing editor; a number: the auto-sizing mode with that many lines.
    std::optional<int> maxLines;
    bool showBorder = false;
    std::optional<TextCellIndentAndFontWeight> textCellAndFontWeight;
    bool useTabularFigure = false;
};

// The rules of the editable text cell of grids and compact editors: the text and caret, the
// owner's reports, alignment, padding and counter, and in the auto-sizing mode whether the
// cut label stands in for the editor.
class TextFieldCellModel final : public QObject {
    Q_OBJECT
public:
    using Setter = std::function<void(const QString &)>;
    using ChangeCallback = std::function<void(const QString &text, const Setter &setValue)>;

    // `controller`, when given, stays the caller's.
    TextFieldCellModel(QString initialText, TextFieldCellOptions options, ChangeCallback onChanged = {},
                       std::function<void()> onTap = {}, TextEditingController *controller = nullptr,
                       std::function<void()> onFocusChange = {}, QObject *parent = nullptr);

    TextEditingController &controller() { return *m_controller; }
    const TextFieldCellOptions &options() const { return m_options; }

    // Replaces the text when it differs; the caret goes to the end.
    void setValue(const QString &text);
    // The owner rebuilt the cell with a new text: the caret keeps its distance from the end.
    void setInitialText(const QString &text);
    // An edit made in the editor: formatted, limited, kept, and reported to the owner.
    void edit(const EditedText &edited);
    void tap();

    enum class Alignment { Left, Center, Right };
    Alignment alignment() const;
    int leftPadding() const;
    bool bold() const { return m_options.textCellAndFontWeight && m_options.textCellAndFontWeight->isBold; }
    bool counterVisible() const { return m_options.maxLength > 0; }
    QString counterText() const;

    bool autoSizing() const { return m_options.maxLines.has_value(); }
    // The label flag: the cut label may stand in for the editor while it is set.
    bool labelFlag() const { return m_labelFlag && !m_options.showBorder; }
    // Whether the cut label shows, given whether the text fits in maxLines lines.
    bool showsLabel(bool textFits) const { return autoSizing() && labelFlag() && !textFits; }
    // A tap on the cut label: unless read-only, the flag clears and the editor is to take
    // the focus (`focusRequested`).
    void tapLabel();
    // The cell's focus came or went.
    void focusChanged(bool focused);

Q_SIGNALS:
    void changed();
    void focusRequested();

private:
    TextFieldCellOptions m_options;
    ChangeCallback m_onChanged;
    std::function<void()> m_onTap;
    std::function<void()> m_onFocusChange;
    TextEditingController m_ownController;
    TextEditingController *m_controller;
    bool m_labelFlag = true;
};

} // namespace form
