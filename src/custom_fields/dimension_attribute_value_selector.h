#pragma once

// The asset type's "DimValBy": a drop-down of the dimension attributes of the type's attribute
// set; picking one stores its number, and "Unit" then takes the dimension's unit.

#include <QWidget>

#include <memory>

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace form {
class ComboBoxBase;
}

namespace custom_fields {

class DimensionSelection;

class DimensionAttributeValueSelectorView final : public QWidget {
    Q_OBJECT
public:
    DimensionAttributeValueSelectorView(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                                        QWidget *parent = nullptr);
    ~DimensionAttributeValueSelectorView() override;

    DimensionSelection &selection() const { return *m_selection; }
    form::ComboBoxBase *comboBox() const { return m_combo; }

private:
    void redraw();

    meta::FieldState &m_fieldState;
    std::shared_ptr<meta::RecordController> m_controller;
    DimensionSelection *m_selection;
    form::ComboBoxBase *m_combo = nullptr;
    int m_subscription = -1;
};

} // namespace custom_fields
