#include "form/text_input.h"

#include "form/simple_text_editing_input.h"

#include <QVBoxLayout>

namespace form {

TextInput::TextInput(meta::FieldState &fieldState, std::optional<QString> suffix,
                     TextInputModel::ChangeCallback onChanged, QWidget *parent)
    : QWidget(parent), m_model(new TextInputModel(fieldState, std::move(suffix), std::move(onChanged), this))
{
    setObjectName(QStringLiteral("TextInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A form holds many text inputs and edits few: their editors are made when needed.
    SimpleTextEditingInput::Options options;
    options.deferEditor = true;
    m_editor = new SimpleTextEditingInput(m_model->controller(), m_model->configuration(), options, this);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    connect(m_editor, &SimpleTextEditingInput::focusChanged, this, [this](bool focused) {
        if (!focused)
            m_model->focusLost();
    });
}

} // namespace form

#include "moc_text_input.cpp"
