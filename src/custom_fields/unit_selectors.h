#pragma once

// The number-plus-unit inputs: a quantity or a standard rate beside a drop-down of the code
// list "Unit" that writes the form's "UOM" or "Unit" field, the asset type's unit drop-down,
// and a rate beside the drop-down of its unit of time.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace form {
class ComboBoxBase;
class EnumerationInput;
class TextInput;
} // namespace form

namespace miravolt_api {
class CodeList;
}

namespace custom_fields {

class UnitTypeSelection;

using RowController = std::shared_ptr<meta::RecordController> (*)(QWidget *row);
// Installs the inputs of the quantities, the asset type's unit and the rates.
void installUnitSelectorInputs(RowController controllerOfRow);

// The drop-down of units; it writes the first form field named "UOM" or "Unit".
class UnitTypeDropDown final : public QWidget {
    Q_OBJECT
public:
    UnitTypeDropDown(std::shared_ptr<meta::RecordController> controller, bool readOnly, QWidget *parent = nullptr);
    ~UnitTypeDropDown() override;

    UnitTypeSelection &selection() const { return *m_selection; }
    form::ComboBoxBase *comboBox() const { return m_combo; }

private:
    void redraw();

    std::shared_ptr<meta::RecordController> m_controller;
    std::unique_ptr<meta::FieldState> m_unitField;
    UnitTypeSelection *m_selection;
    form::ComboBoxBase *m_combo = nullptr;
    int m_subscription = -1;
};

// A quantity or standard rate with its unit drop-down beside it.
class UnitTypeSelectorView final : public QWidget {
    Q_OBJECT
public:
    UnitTypeSelectorView(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                         QWidget *parent = nullptr);

    form::TextInput *input() const { return m_input; }
    UnitTypeDropDown *dropDown() const { return m_dropDown; }

private:
    form::TextInput *m_input;
    UnitTypeDropDown *m_dropDown;
};

// The asset type's "Unit": the drop-down itself, framed as a record button.
class UnitTypeSelectorField final : public QWidget {
    Q_OBJECT
public:
    UnitTypeSelectorField(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                          QWidget *parent = nullptr);

    UnitTypeDropDown *dropDown() const { return m_dropDown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_readOnly;
    UnitTypeDropDown *m_dropDown;
};

// A rate, a divider and the drop-down of the rate's unit of time (its display-unit field).
class UnitOfTimeSelectorView final : public QWidget {
    Q_OBJECT
public:
    UnitOfTimeSelectorView(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                           QWidget *parent = nullptr);
    ~UnitOfTimeSelectorView() override;

    form::TextInput *input() const { return m_input; }
    // Null when the form has no display-unit field of the rate.
    form::EnumerationInput *unitOfTime() const { return m_unitOfTime; }
    const std::string &companion() const { return m_companion; }

private:
    std::string m_companion;
    std::unique_ptr<meta::FieldState> m_companionField;
    form::TextInput *m_input;
    form::EnumerationInput *m_unitOfTime = nullptr;
};

} // namespace custom_fields
