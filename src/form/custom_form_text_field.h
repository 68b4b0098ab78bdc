#pragma once

#include "form/text_field_cell_model.h"

#include <QWidget>

#include <functional>

namespace form {

class BuildTextFieldCell;

// A labelled text field of free-standing forms (the account pages): a text cell in the
// standard frame, reporting every edit. The e-mail keyboard keeps only address characters.
class CustomFormTextField final : public QWidget {
    Q_OBJECT
public:
    CustomFormTextField(const QString &label, const QString &initialText, std::function<void(const QString &)> onChanged,
                        KeyboardType keyboardType = KeyboardType::Text, bool readOnly = false, QWidget *parent = nullptr);

    BuildTextFieldCell *cell() const { return m_cell; }

private:
    BuildTextFieldCell *m_cell;
};

} // namespace form
