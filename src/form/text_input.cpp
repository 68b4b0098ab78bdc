#include "form/text_input.h"

namespace form {

namespace {

// A form holds many text inputs and edits few: their editors are made when needed.
SimpleTextEditingInput::Options deferredEditor()
{
    SimpleTextEditingInput::Options options;
    options.deferEditor = true;
    return options;
}

} // namespace

TextInput::TextInput(meta::FieldState &fieldState, std::optional<QString> suffix,
                     TextInputModel::ChangeCallback onChanged, QWidget *parent)
    : TextInput(new TextInputModel(fieldState, std::move(suffix), std::move(onChanged)), parent)
{
}

TextInput::TextInput(TextInputModel *model, QWidget *parent)
    : SimpleTextEditingInput(model->controller(), model->configuration(), deferredEditor(), parent), m_model(model)
{
    // Owned by the input, and a child made after the editor's views: it goes after them.
    m_model->setParent(this);
    setObjectName(QStringLiteral("TextInput"));
    connect(this, &SimpleTextEditingInput::focusChanged, this, [this](bool focused) {
        if (!focused)
            m_model->focusLost();
    });
}

} // namespace form

#include "moc_text_input.cpp"
