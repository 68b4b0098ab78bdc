#pragma once

#include "form/text_input_model.h"

#include <QWidget>

namespace meta {
class FieldState;
}

namespace form {

class SimpleTextEditingInput;

// The default input of a record field: the field's value as text, every edit written back
// as a typed value, currency fields formatted when the editor loses focus.
class TextInput final : public QWidget {
    Q_OBJECT
public:
    explicit TextInput(meta::FieldState &fieldState, std::optional<QString> suffix = std::nullopt,
                       TextInputModel::ChangeCallback onChanged = {}, QWidget *parent = nullptr);

    TextInputModel &model() { return *m_model; }
    SimpleTextEditingInput *editor() const { return m_editor; }

private:
    TextInputModel *m_model;
    SimpleTextEditingInput *m_editor;
};

} // namespace form
