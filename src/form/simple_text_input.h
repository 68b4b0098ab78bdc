#pragma once

#include "form/text_editing_controller.h"
#include "form/text_input_configuration.h"

#include <QMargins>
#include <QWidget>

#include <functional>

namespace form {

class SimpleTextEditingInput;

// A text input that owns its text and reports the whole text after every change of it or
// of its selection. The initial text is read once, when the input is made.
class SimpleTextInput final : public QWidget {
    Q_OBJECT
public:
    SimpleTextInput(const QString &initialText, std::function<void(const QString &)> onChanged,
                    TextInputConfiguration configuration, QMargins padding = QMargins(8, 0, 10, 5),
                    QWidget *parent = nullptr);

    TextEditingController &controller() { return m_controller; }
    SimpleTextEditingInput *editor() const { return m_editor; }

private:
    TextEditingController m_controller;
    SimpleTextEditingInput *m_editor;
};

} // namespace form
