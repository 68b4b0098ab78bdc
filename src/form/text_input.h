#pragma once

#include "form/simple_text_editing_input.h"
#include "form/text_input_model.h"

namespace meta {
class FieldState;
}

namespace form {

// The default input of a record field: the field's value as text, every edit written back
// as a typed value, currency fields formatted when the editor loses focus. The input is its
// own text editor, so that a form's many text rows hold no wrapper widget around it.
class TextInput final : public SimpleTextEditingInput {
    Q_OBJECT
public:
    explicit TextInput(meta::FieldState &fieldState, std::optional<QString> suffix = std::nullopt,
                       TextInputModel::ChangeCallback onChanged = {}, QWidget *parent = nullptr);

    TextInputModel &model() { return *m_model; }

private:
    // The model is made first: the editor reads and writes its controller.
    TextInput(TextInputModel *model, QWidget *parent);

    TextInputModel *m_model;
};

} // namespace form
