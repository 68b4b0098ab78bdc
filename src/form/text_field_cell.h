#pragma once

#include "form/text_field_cell_model.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace form {

class GrowingTextEdit;

// The editable text cell of grids and compact editors. Without `maxLines` it is a plain
// editor growing with its text; with it, the editor is capped at that many lines and, while
// the text does not fit and the cell is not being edited, a label cut with an ellipsis
// stands in for it.
class BuildTextFieldCell final : public QWidget {
    Q_OBJECT
public:
    BuildTextFieldCell(KeyboardType keyboardType, TextFieldCellModel::ChangeCallback onChanged,
                       std::function<void()> onTap, const QString &initialText, TextFieldCellOptions options = {},
                       TextEditingController *controller = nullptr, std::function<void()> onFocusChange = {},
                       QWidget *parent = nullptr);

    TextFieldCellModel &model() { return *m_model; }
    TextEditingController &textController() { return m_model->controller(); }
    // The owner rebuilt the cell with a new text.
    void setInitialText(const QString &text) { m_model->setInitialText(text); }

    GrowingTextEdit *editor() const { return m_editor; }
    QLabel *counter() const { return m_counter; }
    // The cut label of the auto-sizing mode; none in the plain mode.
    QWidget *cutLabel() const { return m_cutLabel; }
    bool showsCutLabel() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    bool textFits() const;

    TextFieldCellModel *m_model;
    GrowingTextEdit *m_editor = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_cutLabel = nullptr;
    QStackedLayout *m_stack = nullptr;
    QFont m_font;
};

// The style font of cells: 14 pixels, weight 600 when bold; with tabular figures the
// default font when its digits have equal advances, else the system's fixed font.
QFont textCellFont(bool bold, bool tabularFigures);
// Whether `text` fits in `maxLines` lines of `width` pixels in `font`.
bool textFitsLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace form
