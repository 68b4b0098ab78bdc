#pragma once

#include "form/number_input_model.h"

#include <QWidget>

class QToolButton;

namespace form {

class BuildTextFieldCell;

// A small stepper for a whole number: a 50 × 25 box to type in, with an up and a down
// arrow beside it. It holds no number: the owner rebuilds it with the new one.
class NumberInputField final : public QWidget {
    Q_OBJECT
public:
    NumberInputField(NumberInputModel::Callbacks callbacks, int number, bool readOnly, QWidget *parent = nullptr);

    const NumberInputModel &model() const { return m_model; }
    BuildTextFieldCell *cell() const { return m_cell; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

private:
    NumberInputModel m_model;
    BuildTextFieldCell *m_cell;
    QToolButton *m_up;
    QToolButton *m_down;
};

} // namespace form
