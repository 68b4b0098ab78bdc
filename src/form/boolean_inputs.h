#pragma once

#include "form/boolean_input_model.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QRadioButton;

namespace form {

// The check box of a boolean record field; a field of another type shows the error text.
class BooleanInput final : public QWidget {
    Q_OBJECT
public:
    explicit BooleanInput(meta::FieldState &fieldState, BooleanInputModel::ChangeCallback onChanged = {},
                          QWidget *parent = nullptr);
    ~BooleanInput() override;

    BooleanInputModel &model() { return *m_model; }
    // None when the field is not boolean.
    QCheckBox *checkBox() const { return m_box; }

private:
    void refresh();

    meta::FieldState &m_fieldState;
    BooleanInputModel *m_model;
    QCheckBox *m_box = nullptr;
    int m_fieldListener = -1;
};

// A bare, always enabled check box bound to a value and a callback; the owner passes the
// new value back.
class SimpleBooleanInput final : public QWidget {
    Q_OBJECT
public:
    SimpleBooleanInput(std::optional<bool> value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_box; }
    void setValue(std::optional<bool> value);

private:
    QCheckBox *m_box;
};

// The labelled group of radio buttons of the role choice, laid out as one form field.
class CustomFormRadioButtonField final : public QWidget {
    Q_OBJECT
public:
    explicit CustomFormRadioButtonField(const std::vector<QRadioButton *> &buttons, QWidget *parent = nullptr);
};

} // namespace form
