#pragma once

// The cycle of a standard inspection: its number in the form's standard text input, a
// divider, and the unit of time beside it in the form's standard enumeration input, bound to
// the form's own field "InspectionCycleUnit".

#include "meta/metadata/field.h"
#include "meta/records/record_controller.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QFrame;

namespace form {
class EnumerationInput;
class TextInput;
} // namespace form

namespace meta {
class FieldState;
}

namespace custom_fields {

// The first form item whose attribute is named "InspectionCycleUnit"; none without one or
// while the form items are not built.
std::optional<meta::Field> inspectionCycleUnitField(const std::optional<std::vector<meta::FormFieldData>> &items);

class InspectionCycleUnits final : public QWidget {
    Q_OBJECT
public:
    static constexpr int unitWidth = 120;

    InspectionCycleUnits(meta::FieldState &cycle, std::shared_ptr<meta::RecordController> controller,
                         QWidget *parent = nullptr);
    ~InspectionCycleUnits() override;

    form::TextInput *numberInput() const { return m_number; }
    QFrame *divider() const { return m_divider; }
    // Null when the form has no unit field.
    form::EnumerationInput *unitInput() const { return m_unit; }
    meta::FieldState *unitState() const { return m_unitState.get(); }

private:
    form::TextInput *m_number;
    QFrame *m_divider;
    std::unique_ptr<meta::FieldState> m_unitState;
    form::EnumerationInput *m_unit = nullptr;
};

} // namespace custom_fields
